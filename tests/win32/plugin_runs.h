// Running plughost on pictures made by the tests, for the end-to-end tests
// of every plug-in.
#pragma once

#include <string>

#include "host/common/bmp.h"
#include "tests/common/test_image.h"
#include "tests/win32/test_support.h"

// Writes the picture as a 32-bit BMP.
void WriteBmp(const std::string& path, TestImage& picture);

// Reads a BMP that plughost wrote; false if it is not a readable BMP.
bool ReadBmp(const std::string& path, ImageBlock* block);

// Runs "plughost.exe <arguments>" from the binary folder.
ProcessResult RunPlughost(const std::string& arguments);

// A picture of 24 x 12 whose pixels lie near each of `colours` (some within
// 10, 26, 40 or 60 of it, some just outside), so that a filter that picks
// colours keeps some pixels, blends some and changes the rest.
TestImage NearColoursPicture(const uint32_t* colours, int count, uint32_t seed);

// Quotes a path for a command line.
std::string Quoted(const std::string& path);

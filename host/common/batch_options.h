// What the two batch commands (plughost on Windows, imagefilters natively)
// share of their command lines and runs: numbers and rectangles as typed,
// the output formats by extension, the name a picture's result gets in an
// output folder, and the check of a rectangle against a picture, each with
// the same words on both. Portable.
#pragma once

#include <cstdint>
#include <string>

#include "host/common/image_block.h"
#include "host/common/picture.h"

// A whole decimal number within low..high, nothing else around it.
bool ParseWholeInt(const char* text, long long low, long long high, int32_t* value);

// L,T,R,B: four whole numbers within 32 bits.
bool ParseRect(const char* text, int32_t rect[4]);

// The writable type whose file extension is `name` ("png", "jpg", "tif", "bmp", "webp").
const PictureType* WritableTypeNamed(const std::string& name);

// "bmp, png, jpg or tif", for a message.
std::string WritableTypeList();

// The name an input's result gets in the output folder: the input's own
// where its extension is one that is written, unless `type` names another;
// else its stem with the extension of the type (PNG by default).
std::string OutputName(const std::string& input, const PictureType* type);

// The rectangle for a picture: `given` (when not null), which must lie
// inside it, or the whole picture. False with the reason otherwise.
bool PictureRect(const int32_t* given, const ImageBlock& block, int32_t rect[4], std::string* error);

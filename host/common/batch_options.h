// What the two batch commands (plughost on Windows, imagefilters natively)
// share of their command lines and runs: numbers and rectangles as typed,
// the output formats by extension, the name a picture's result gets in an
// output folder, the plan of a run's outputs and the check of a rectangle
// against a picture, each with the same words on both. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/common/file_identity.h"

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

// "png|jpg|bmp|tif|webp", for a usage line.
std::string WritableTypeAlternatives();

// The name an input's result gets in the output folder: the input's own
// where its extension is one that is written, unless `type` names another;
// else its stem with the extension of the type (PNG by default).
std::string OutputName(const std::string& input, const PictureType* type);

// The rectangle for a picture: `given` (when not null), which must lie
// inside it, or the whole picture. False with the reason otherwise.
bool PictureRect(const int32_t* given, const ImageBlock& block, int32_t rect[4], std::string* error);
// The same for a picture of width x height not yet decoded.
bool PictureRectOfSize(const int32_t* given, int32_t width, int32_t height, int32_t rect[4], std::string* error);

// One picture of a run: read from `input`, the result written to `output`.
struct PictureJob {
    std::string input;
    std::string output;
};

// How the system names files, for the plan of a run: a name's key (its full
// path as the system compares names, which judges an output that is not
// there yet), a file's identity (false when nothing is there) and the
// separator of folders in a path.
struct FileNaming {
    std::string (*key)(const std::string& path);
    bool (*identify)(const char* path, FileIdentity* identity);
    char separator;
};

// Every picture of a run with its output: IN OUT (`files`) when `outDir` is
// null, else each of `files` into `outDir` under its OutputName. False, with
// the message of a usage error, before any work when an output would be an
// input (the same name, or for an output that exists already the same file
// by another name), when two inputs would be written to one file, or when
// OUT's extension is not one that is written.
bool PlanPictures(const std::vector<const char*>& files, const char* outDir, const PictureType* outType,
                  const FileNaming& naming, std::vector<PictureJob>* jobs, std::string* error);

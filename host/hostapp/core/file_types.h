// Which picture file hostapp's Save writes and Save As proposes: the
// picture's own format where that format can hold it, and a file name whose
// extension agrees with the type chosen in the dialog. Portable; tested
// natively.
#pragma once

#include <string>

#include "host/common/picture.h"

// False where writing the picture in that format would lose something or
// cannot be done: a format that is only read (GIF), or JPEG for a picture
// whose fourth byte is not 255 everywhere (JPEG keeps no alpha).
bool FormatHoldsPicture(PictureFormat format, const ImageBuffer* image);

// The type a Save As dialog starts with for a picture of that format: its
// own where it is written, else PNG. An index into WritablePictureTypes.
size_t SaveTypeFor(PictureFormat format);

// The name typed in a Save As dialog with the type chosen there: kept as it
// is when its extension names a type that is written (the file is then of
// that type), else the chosen type's extension is added.
std::string PathForSaveType(const std::string& typed, size_t typeIndex);

// The name Save As proposes: the file's own name with the extension of the type.
std::string ProposedSavePath(const std::string& path, size_t typeIndex);

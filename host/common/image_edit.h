// Edits of a whole image block that the hosts make themselves (the plug-ins
// change the image in place; cutting it down needs a new block).
#pragma once

#include <cstdint>
#include <string>

#include "host/common/image_block.h"

// Copies the rectangle left..right, top..bottom (picture coordinates, row 0
// at the top, bounds inclusive) of `source` into a new block. False, with a
// message, when the rectangle is not inside the picture or memory is short.
bool CropImageBlock(const ImageBlock& source, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    ImageBlock* cropped, std::string* error);

// After a plug-in has run: true while the header still describes the block's
// pixels. A plug-in may rewrite the size (a quarter turn swaps it) but not
// the number of pixels the block holds.
bool HeaderFitsBlock(const ImageBlock& block);

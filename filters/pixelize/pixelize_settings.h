// Pixelize's setting in one row: the dialog's table, the library and the
// command read its default, range and labels from here. Portable.
#pragma once

#include <cstddef>

#include "filters/pixelize/pixelize.h"
#include "library/imagefilters.h"

inline constexpr imagefilters_setting kPixelizeGrainRow = {
    .name = "grain", .label = "Grain:", .kind = IMAGEFILTERS_NUMBER, .low = 2, .high = 32, .step = 1,
    .default_value = 16, .defaults = nullptr, .count = 0, .low_label = "Fine", .high_label = "Coarse",
    .store_key = "GRAIN", .offset = offsetof(imagefilters_pixelize_settings, grain), .store_bits = 16};

inline constexpr imagefilters_setting kPixelizeSettingRows[] = {kPixelizeGrainRow};

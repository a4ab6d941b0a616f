// Posterize's setting in one row: the dialog's table, the library and the
// command read its default, range and labels from here. Portable.
#pragma once

#include <cstddef>

#include "filters/posterize/posterize.h"
#include "library/imagefilters.h"

inline constexpr imagefilters_setting kPosterizeColorsRow = {
    .name = "colors", .label = "Colors:", .kind = IMAGEFILTERS_NUMBER, .low = 2, .high = 16, .step = 1,
    .default_value = 16, .defaults = nullptr, .count = 0, .low_label = "2", .high_label = "16",
    .store_key = "COLORS", .offset = offsetof(imagefilters_posterize_settings, colors), .store_bits = 16};

inline constexpr imagefilters_setting kPosterizeSettingRows[] = {kPosterizeColorsRow};

// Contrast's settings, each in one row: the dialog's table, the library and
// the command read their defaults, ranges and labels from here. Portable.
#pragma once

#include <cstddef>

#include "filters/contrast/contrast.h"
#include "library/imagefilters.h"

inline constexpr imagefilters_setting kContrastStretchRow = {
    .name = "stretch", .label = "Stretch:", .kind = IMAGEFILTERS_NUMBER, .low = 50, .high = 200, .step = 1,
    .default_value = 100, .defaults = nullptr, .count = 0, .low_label = "50%", .high_label = "200%",
    .store_key = "STRETCH", .offset = offsetof(imagefilters_contrast_settings, stretch), .store_bits = 32};
inline constexpr imagefilters_setting kContrastShiftRow = {
    .name = "shift", .label = "Shift:", .kind = IMAGEFILTERS_NUMBER, .low = -100, .high = 100, .step = 1,
    .default_value = 0, .defaults = nullptr, .count = 0, .low_label = "-100%", .high_label = "100%",
    .store_key = "SHIFT", .offset = offsetof(imagefilters_contrast_settings, shift), .store_bits = 32};

inline constexpr imagefilters_setting kContrastSettingRows[] = {kContrastStretchRow, kContrastShiftRow};

// Flip's settings, each in one row: the dialog's table, the library and the
// command read their defaults, ranges and labels from here. Portable.
#pragma once

#include <cstddef>

#include "filters/flip/flip.h"
#include "library/imagefilters.h"

inline constexpr imagefilters_setting kFlipTopBottomRow = {
    .name = "top-to-bottom", .label = "Top to Bottom", .kind = IMAGEFILTERS_SWITCH, .low = 0, .high = 1,
    .step = 1, .default_value = 0, .defaults = nullptr, .count = 0, .low_label = nullptr,
    .high_label = nullptr, .store_key = "TOPBOTTOM", .offset = offsetof(imagefilters_flip_settings, top_bottom),
    .store_bits = 16};
inline constexpr imagefilters_setting kFlipLeftRightRow = {
    .name = "left-to-right", .label = "Left to Right", .kind = IMAGEFILTERS_SWITCH, .low = 0, .high = 1,
    .step = 1, .default_value = 0, .defaults = nullptr, .count = 0, .low_label = nullptr,
    .high_label = nullptr, .store_key = "LEFTRIGHT", .offset = offsetof(imagefilters_flip_settings, left_right),
    .store_bits = 16};
// The dialog starts every opening at 0 degrees, whatever the store holds.
inline constexpr imagefilters_setting kFlipRotateRow = {
    .name = "rotate", .label = "Rotate", .kind = IMAGEFILTERS_NUMBER, .low = 0, .high = 270, .step = 90,
    .default_value = 0, .defaults = nullptr, .count = 0, .low_label = nullptr, .high_label = nullptr,
    .store_key = "FLIPDEG", .offset = offsetof(imagefilters_flip_settings, degrees), .store_bits = 16};

inline constexpr imagefilters_setting kFlipSettingRows[] = {kFlipTopBottomRow, kFlipLeftRightRow, kFlipRotateRow};

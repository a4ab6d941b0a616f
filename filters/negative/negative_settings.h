// Negative's settings, each in one row: the dialog's table, the library and
// the command read their defaults, ranges and labels from here. Portable.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filters/negative/negative.h"
#include "library/imagefilters.h"

// The chips' colours, colour 0 first.
inline constexpr uint32_t kNegativeDefaultColours[8] = {0xFFFFFF, 0x000000, 0x0000FF, 0x00FF00,
                                                        0xFF0000, 0xFFFF00, 0xFF00FF, 0x00FFFF};

inline constexpr imagefilters_setting kNegativeColorsRow = {
    .name = "colors", .label = "Colors:", .kind = IMAGEFILTERS_CHIPS, .low = 0, .high = 255, .step = 1,
    .default_value = 0, .defaults = nullptr, .count = 8, .low_label = nullptr, .high_label = nullptr,
    .store_key = "COLORS", .offset = offsetof(imagefilters_negative_settings, colors), .store_bits = 32};
inline constexpr imagefilters_setting kNegativeRampRow = {
    .name = "ramp", .label = "Ramp", .kind = IMAGEFILTERS_SWITCH, .low = 0, .high = 1, .step = 1,
    .default_value = 0, .defaults = nullptr, .count = 0, .low_label = nullptr, .high_label = nullptr,
    .store_key = "RAMP", .offset = offsetof(imagefilters_negative_settings, ramp), .store_bits = 32};
inline constexpr imagefilters_setting kNegativeDistanceRow = {
    .name = "distance", .label = "Distance:", .kind = IMAGEFILTERS_NUMBER, .low = 0,
    .high = kNegativeMostDistance, .step = 1, .default_value = 25, .defaults = nullptr, .count = 0,
    .low_label = nullptr, .high_label = nullptr, .store_key = "DISTANCE",
    .offset = offsetof(imagefilters_negative_settings, distance), .store_bits = 32};
inline constexpr imagefilters_setting kNegativeColorRow = {
    .name = "color", .label = "Colors:", .kind = IMAGEFILTERS_COLOUR, .low = 0, .high = 0xFFFFFF, .step = 1,
    .default_value = 0, .defaults = kNegativeDefaultColours, .count = 8, .low_label = nullptr,
    .high_label = nullptr, .store_key = "COLOR",
    .offset = offsetof(imagefilters_negative_settings, color_table), .store_bits = 32};

inline constexpr imagefilters_setting kNegativeSettingRows[] = {kNegativeColorsRow, kNegativeRampRow,
                                                                kNegativeDistanceRow, kNegativeColorRow};

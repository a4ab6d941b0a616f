// Emboss's settings, each in one row: the dialog's table, the library and
// the command read their defaults, ranges and labels from here. Portable.
#pragma once

#include <cstddef>

#include "filters/emboss/emboss.h"
#include "library/imagefilters.h"

inline constexpr imagefilters_setting kEmbossDepthRow = {
    .name = "depth", .label = "Depth:", .kind = IMAGEFILTERS_NUMBER, .low = 1, .high = 20, .step = 1,
    .default_value = 2, .defaults = nullptr, .count = 0, .low_label = "Neg", .high_label = "Pos",
    .store_key = "DEPTH", .offset = offsetof(imagefilters_emboss_settings, depth), .store_bits = 32};
inline constexpr imagefilters_setting kEmbossStoneRow = {
    .name = "stone", .label = "Stone:", .kind = IMAGEFILTERS_NUMBER, .low = 0, .high = kEmbossDensestStone,
    .step = 1, .default_value = 0, .defaults = nullptr, .count = 0, .low_label = "None", .high_label = "Full",
    .store_key = "STONE", .offset = offsetof(imagefilters_emboss_settings, stone), .store_bits = 32};
inline constexpr imagefilters_setting kEmbossAngleRow = {
    .name = "angle", .label = "Angle:", .kind = IMAGEFILTERS_NUMBER, .low = 0, .high = 360, .step = 1,
    .default_value = 45, .defaults = nullptr, .count = 0, .low_label = "0", .high_label = "360",
    .store_key = "ANGLE", .offset = offsetof(imagefilters_emboss_settings, angle), .store_bits = 32};
inline constexpr imagefilters_setting kEmbossUseColorRow = {
    .name = "use-color", .label = "Use ", .kind = IMAGEFILTERS_SWITCH, .low = 0, .high = 1, .step = 1,
    .default_value = 1, .defaults = nullptr, .count = 0, .low_label = nullptr, .high_label = nullptr,
    .store_key = "USECOLOR", .offset = offsetof(imagefilters_emboss_settings, use_color), .store_bits = 32};
inline constexpr imagefilters_setting kEmbossColorRow = {
    .name = "color", .label = "Emboss Color", .kind = IMAGEFILTERS_COLOUR, .low = 0, .high = 0xFFFFFF,
    .step = 1, .default_value = 0x7F7F7F, .defaults = nullptr, .count = 0, .low_label = nullptr,
    .high_label = nullptr, .store_key = "COLOR", .offset = offsetof(imagefilters_emboss_settings, color),
    .store_bits = 32};

inline constexpr imagefilters_setting kEmbossSettingRows[] = {kEmbossDepthRow, kEmbossStoneRow, kEmbossAngleRow,
                                                              kEmbossUseColorRow, kEmbossColorRow};

// Monochrome's settings, each in one row: the dialog's table, the library
// and the command read their defaults, ranges and labels from here. Portable.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filters/monochrome/monochrome.h"
#include "library/imagefilters.h"

// The chips' colours and which of them are preserved, colour 0 first.
inline constexpr uint32_t kMonochromeDefaultColours[8] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00,
                                                          0x0000FF, 0x00FFFF, 0xFF00FF, 0xFFFF00};
inline constexpr uint32_t kMonochromeDefaultPreserved[8] = {1, 0, 0, 0, 0, 0, 0, 0};

inline constexpr imagefilters_setting kMonochromeRangeRow = {
    .name = "range", .label = "Range:", .kind = IMAGEFILTERS_NUMBER, .low = kMonochromeLeastRange,
    .high = kMonochromeMostRange, .step = 1, .default_value = 10, .defaults = nullptr, .count = 0,
    .low_label = "Close", .high_label = "Far", .store_key = "RANGE",
    .offset = offsetof(imagefilters_monochrome_settings, range), .store_bits = 32};
inline constexpr imagefilters_setting kMonochromeRampRow = {
    .name = "ramp", .label = "Ramp", .kind = IMAGEFILTERS_SWITCH, .low = 0, .high = 1, .step = 1,
    .default_value = 0, .defaults = nullptr, .count = 0, .low_label = nullptr, .high_label = nullptr,
    .store_key = "RAMP", .offset = offsetof(imagefilters_monochrome_settings, ramp), .store_bits = 32};
inline constexpr imagefilters_setting kMonochromePreserveRow = {
    .name = "preserve", .label = "Preserve Color:", .kind = IMAGEFILTERS_SWITCH, .low = 0, .high = 1,
    .step = 1, .default_value = 0, .defaults = kMonochromeDefaultPreserved, .count = 8, .low_label = nullptr,
    .high_label = nullptr, .store_key = "ENABLE",
    .offset = offsetof(imagefilters_monochrome_settings, preserve), .store_bits = 32};
inline constexpr imagefilters_setting kMonochromeColorRow = {
    .name = "color", .label = "Preserve Color:", .kind = IMAGEFILTERS_COLOUR, .low = 0, .high = 0xFFFFFF,
    .step = 1, .default_value = 0, .defaults = kMonochromeDefaultColours, .count = 8, .low_label = nullptr,
    .high_label = nullptr, .store_key = "COLOR", .offset = offsetof(imagefilters_monochrome_settings, colors),
    .store_bits = 32};

inline constexpr imagefilters_setting kMonochromeSettingRows[] = {kMonochromeRangeRow, kMonochromeRampRow,
                                                                  kMonochromePreserveRow, kMonochromeColorRow};

// Selections and pictures shared by the tests of the filters that walk a
// selection rectangle.
#pragma once

#include <climits>
#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include "tests/common/test_image.h"

// A selection as the host passes it: picture coordinates, bounds inclusive.
struct Selection {
    int32_t left, top, right, bottom;
};

inline std::ostream& operator<<(std::ostream& out, const Selection& s) {
    return out << s.left << "," << s.top << "," << s.right << "," << s.bottom;
}

// Selections around a width x height picture: inside, over each corner, far
// past every edge, wholly outside on each side, and empty ones.
inline std::vector<Selection> SelectionsAround(int32_t width, int32_t height) {
    return {
        {2, 3, width - 3, height - 2},                   // inside
        {-5, -5, width / 2, height / 2},                 // over the top-left corner
        {width / 2, height / 2, width + 50, height + 50},  // over the bottom-right corner
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},    // everything and more
        {0, 0, width - 1, 0},                            // the top row
        {width, 0, width + 8, height - 1},               // right of the picture
        {-9, 0, -1, height - 1},                         // left of it
        {0, height, width - 1, height + 8},              // below it
        {0, -10, width - 1, -1},                         // above it
        {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN},    // empty
        {width / 2, 1, width / 2 - 1, height - 1},       // right < left
        {1, height / 2, width - 1, height / 2 - 1},      // bottom < top
    };
}

// A random selection that may reach a little past any edge of the picture.
inline Selection RandomSelection(std::mt19937& random, int32_t width, int32_t height) {
    Selection s;
    s.left = int32_t(random() % uint32_t(width + 4)) - 2;
    s.top = int32_t(random() % uint32_t(height + 4)) - 2;
    s.right = s.left + int32_t(random() % uint32_t(width + 2));
    s.bottom = s.top + int32_t(random() % uint32_t(height + 2));
    return s;
}

// A 256 x 1 picture whose pixel i holds i in blue, green and red and 255 - i
// in the fourth byte: one run of a table filter over it reads back the whole
// table, for the colours and for the fourth byte.
inline TestImage ByteRamp() {
    TestImage picture(256, 1);
    for (int i = 0; i < 256; ++i) {
        uint8_t* pixel = picture.at(i, 0);
        pixel[kBlue] = pixel[kGreen] = pixel[kRed] = uint8_t(i);
        pixel[kFourth] = uint8_t(255 - i);
    }
    return picture;
}

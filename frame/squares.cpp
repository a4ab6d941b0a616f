/*
 * The table is filled once, on the first call, and later calls return the same array.
 */
#include "frame/squares.h"

namespace {

struct Squares {
    int32_t entries[256];
    Squares() {
        for (int32_t i = 0; i < 256; ++i) entries[i] = i * i;
    }
};

}  // namespace

const int32_t* SquaresTable() {
    static const Squares squares;
    return squares.entries;
}

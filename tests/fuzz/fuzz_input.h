// Reads a fuzz input as a stream of settings: every call takes the next
// bytes, and an exhausted input answers 0, so any input is a valid run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

struct FuzzInput {
    const uint8_t* data;
    size_t size;

    uint8_t Byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    uint16_t U16() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
    uint32_t U32() { return static_cast<uint32_t>(U16()) | static_cast<uint32_t>(U16()) << 16; }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    bool Flag() { return (Byte() & 1) != 0; }

    // Mostly a value in low..high, the range a dialog keeps; one time in
    // four any 32-bit value, as a store may hold.
    int32_t Setting32(int32_t low, int32_t high) {
        if ((Byte() & 3) == 0) return I32();
        return static_cast<int32_t>(low + static_cast<int64_t>(U16()) % (int64_t{high} - low + 1));
    }

    // The same for the settings read with 16 bits: any value 0 to 65535.
    int32_t Setting16(int32_t low, int32_t high) {
        if ((Byte() & 3) == 0) return U16();
        return low + U16() % (high - low + 1);
    }
};

// A broken invariant: say which, and abort so that libFuzzer keeps the input
// and the corpus replay fails.
#define FUZZ_CHECK(condition, ...)                                               \
    do {                                                                         \
        if (!(condition)) {                                                      \
            std::fprintf(stderr, "%s:%d: check failed: %s: ", __FILE__, __LINE__, \
                         #condition);                                            \
            std::fprintf(stderr, __VA_ARGS__);                                   \
            std::fprintf(stderr, "\n");                                          \
            std::abort();                                                        \
        }                                                                        \
    } while (0)

// The bicubic resize, on stb's image resizer (Debian's libstb-dev): its
// Catmull-Rom filter interpolates, so an enlarged picture is smooth between
// its pixels and keeps each one's colour where it falls. Debian 13 ships the
// resizer's second version, Debian 12 its first; both are called the same way
// here: 4 channels of 8 bits in linear light, the fourth as alpha (colours
// weighted by it), the picture's edge pixels repeated outwards.
#include "host/hostapp/core/smooth_resize.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#if __has_include(<stb_image_resize2.h>)
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb_image_resize2.h>
#define HOSTAPP_STB_RESIZE_2 1
#else
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb_image_resize.h>
#endif
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

bool ResizeBicubic(const ImageBuffer* source, ImageBuffer* resized) {
    // The rows are stored bottom-up in both; the filter is the same either way up.
    const uint8_t* from = ImagePixels(source);
    uint8_t* to = ImagePixels(resized);
    const int fromStride = source->width * kBytesPerPixel, toStride = resized->width * kBytesPerPixel;
#ifdef HOSTAPP_STB_RESIZE_2
    return stbir_resize(from, source->width, source->height, fromStride, to, resized->width, resized->height, toStride,
                        STBIR_BGRA, STBIR_TYPE_UINT8, STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM) != nullptr;
#else
    return stbir_resize_uint8_generic(from, source->width, source->height, fromStride, to, resized->width,
                                      resized->height, toStride, kBytesPerPixel, 3, 0, STBIR_EDGE_CLAMP,
                                      STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr) != 0;
#endif
}

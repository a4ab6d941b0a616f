// samplegen OUT [WIDTH HEIGHT]: draws the sample picture that the main
// job runs every plug-in on: a sky gradient, a sun, hills with a fine
// texture, and a row of swatches in the pure colours the colour-picking
// filters offer by default. OUT's extension names the format (.png, .bmp,
// .jpg, .tif).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/common/picture.h"

namespace {

void Put(ImageBuffer* image, int x, int y, int red, int green, int blue) {
    uint8_t* pixel = ImagePixel(image, x, StorageRow(image, y));
    pixel[kBlue] = static_cast<uint8_t>(blue);
    pixel[kGreen] = static_cast<uint8_t>(green);
    pixel[kRed] = static_cast<uint8_t>(red);
    pixel[kFourth] = 255;
}

int Clamp(double value) { return value < 0 ? 0 : value > 255 ? 255 : static_cast<int>(value); }

void Draw(ImageBuffer* image) {
    const int width = image->width, height = image->height;
    const double sunX = width * 0.72, sunY = height * 0.28, sunRadius = height * 0.12;
    unsigned noise = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const double grain = static_cast<int>((noise >> 16) % 41) - 20;
            const double fx = static_cast<double>(x) / width, fy = static_cast<double>(y) / height;
            const double hill = 0.62 + 0.08 * std::sin(fx * 9.0) + 0.05 * std::sin(fx * 23.0 + 1.0);
            double red, green, blue;
            if (fy > hill) {   // hills, darker towards the bottom, with texture
                const double shade = 1.0 - (fy - hill) * 1.2;
                red = (60 + 40 * std::sin(fx * 40)) * shade + grain;
                green = (150 + 30 * std::sin(fy * 60)) * shade + grain;
                blue = 50 * shade + grain / 2;
            } else {           // sky
                red = 90 + 120 * fy;
                green = 150 + 80 * fy;
                blue = 235 - 20 * fy;
            }
            const double dx = x - sunX, dy = y - sunY, distance = std::sqrt(dx * dx + dy * dy);
            if (distance < sunRadius) red = 255, green = 220 - distance / sunRadius * 40, blue = 60;
            Put(image, x, y, Clamp(red), Clamp(green), Clamp(blue));
        }
    }
    // Swatches: white, black, red, green, blue, cyan, magenta, yellow.
    const int swatches[8][3] = {{255, 255, 255}, {0, 0, 0},     {255, 0, 0},   {0, 255, 0},
                                {0, 0, 255},     {0, 255, 255}, {255, 0, 255}, {255, 255, 0}};
    const int size = height / 10, gap = size / 4, top = height / 12;
    for (int k = 0; k < 8; ++k) {
        const int left = gap + k * (size + gap);
        for (int y = top; y < top + size && y < height; ++y)
            for (int x = left; x < left + size && x < width; ++x)
                Put(image, x, y, swatches[k][0], swatches[k][1], swatches[k][2]);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: samplegen OUT [WIDTH HEIGHT]\n");
        return 1;
    }
    const int width = argc == 4 ? std::atoi(argv[2]) : 640, height = argc == 4 ? std::atoi(argv[3]) : 480;
    ImageBlock block;
    std::string error;
    if (!MakeImageBlock(width, height, &block, &error)) {
        std::fprintf(stderr, "samplegen: %s\n", error.c_str());
        return 2;
    }
    Draw(block.image());
    if (!WritePictureFile(argv[1], block.image(), PictureWriteOptions(), &error)) {
        std::fprintf(stderr, "samplegen: cannot write %s: %s\n", argv[1], error.c_str());
        return 2;
    }
    return 0;
}

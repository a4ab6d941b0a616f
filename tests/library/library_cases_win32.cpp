// The case table through the plug-in DLLs' filter exports, under Wine: one
// digest line a case, for the comparison with the library. Emboss runs as
// its plug-in runs it: the stone texture first when the density is above 0,
// then the relief.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "filters/contrast/contrast.h"
#include "filters/emboss/emboss.h"
#include "filters/flip/flip.h"
#include "filters/monochrome/monochrome.h"
#include "filters/negative/negative.h"
#include "filters/pixelize/pixelize.h"
#include "filters/posterize/posterize.h"
#include "filters/soften/soften.h"
#include "tests/common/library_cases.h"

namespace {

FARPROC Export(const char* filter, const char* name) {
    HMODULE module = GetModuleHandleA((std::string(filter) + ".dll").c_str());
    if (!module) module = LoadLibraryA((std::string(filter) + ".dll").c_str());
    FARPROC function = module ? GetProcAddress(module, name) : nullptr;
    if (!function) {
        std::fprintf(stderr, "no %s in %s.dll\n", name, filter);
        std::exit(2);
    }
    return function;
}

template <typename Function>
Function* Take(const char* filter, const char* name) {
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(Export(filter, name)));
}

void RunThroughDll(const LibraryCase& c, ImageBuffer* image) {
    const std::string filter = c.filter;
    const Selection& r = c.selection;
    const CaseSettings& s = c.settings;
    if (filter == "emboss") {
        const imagefilters_emboss_settings& e = s.emboss;
        if (e.stone > 0)
            Take<decltype(EmbossStoneBitmap)>("emboss", "EmbossStoneBitmap")(
                image, r.left, r.top, r.right, r.bottom, e.depth, e.stone, e.angle, e.use_color, e.color);
        Take<decltype(EmbossBitmap)>("emboss", "EmbossBitmap")(image, r.left, r.top, r.right, r.bottom, e.depth,
                                                              e.stone, e.angle, e.use_color, e.color);
    } else if (filter == "monochrome") {
        Take<decltype(MonochromeBitmap)>("monochrome", "MonochromeBitmap")(
            image, r.left, r.top, r.right, r.bottom, s.monochrome.colors, s.monochrome.preserve, s.monochrome.range,
            s.monochrome.ramp);
    } else if (filter == "negative") {
        Take<decltype(NegativeBitmap)>("negative", "NegativeBitmap")(image, r.left, r.top, r.right, r.bottom,
                                                                    s.negative.colors, s.negative.color_table,
                                                                    s.negative.ramp, s.negative.distance);
    } else if (filter == "contrast") {
        Take<decltype(ContrastBitmap)>("contrast", "ContrastBitmap")(image, r.left, r.top, r.right, r.bottom,
                                                                    s.contrast.stretch, s.contrast.shift);
    } else if (filter == "pixelize") {
        Take<decltype(PixelizeBitmap)>("pixelize", "PixelizeBitmap")(image, r.left, r.top, r.right, r.bottom,
                                                                    s.pixelize.grain);
    } else if (filter == "posterize") {
        Take<decltype(PosterizeBitmap)>("posterize", "PosterizeBitmap")(image, r.left, r.top, r.right, r.bottom,
                                                                       s.posterize.colors);
    } else if (filter == "flip") {
        Take<decltype(FlipBitmap)>("flip", "FlipBitmap")(image, s.flip.top_bottom, s.flip.left_right,
                                                         s.flip.degrees);
    } else if (filter == "soften") {
        Take<decltype(SoftenBitmap)>("soften", "SoftenBitmap")(image, r.left, r.top, r.right, r.bottom);
    }
}

}  // namespace

int main() {
    SetEnvironmentVariableA("PLUGIN_CLOCK_SECONDS", std::to_string(kCaseClockSeconds).c_str());
    const std::vector<LibraryCase> cases = LibraryCases();
    for (size_t i = 0; i < cases.size(); ++i) {
        TestImage picture = MakeCasePicture(cases[i].picture, CaseColours(cases[i]));
        RunThroughDll(cases[i], picture.image());
        PrintCaseDigest(i, cases[i], PictureDigest(picture));
    }
    return 0;
}

// The plug-ins as the tests know them, one row each, in the order of
// PLUGINS. The test tables that go over every plug-in (or every one with a
// dialog) read their rows from here, so a new plug-in is one row more here
// and nothing more in them; what is only one plug-in's own (its dialog's
// controls, its reference filter) stays in that plug-in's tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "filters/flip/flip_ids.h"

// A filter export and the arguments of a harmless call of it on the image
// block at `image` (a 32-bit address): a small selection, default settings.
struct PluginFilterCall {
    const char* exportName;
    std::vector<uint32_t> (*arguments)(uint32_t image);
};

struct PluginFacts {
    const char* name;      // its folder under filters/ and its DLL's stem
    const char* dll;
    const char* label;     // GetMenuLabel's answer
    const char* section;   // its section in the store; null: it keeps no settings
    // Its dialog: the template's name, which is also the dialog procedure's
    // export, and the template's caption; null: no dialog.
    const char* dialog;
    const char* dialogCaption;
    std::vector<PluginFilterCall> filters;
    // The captions of the progress windows its kernels open (the first is
    // the one a run with the defaults shows), and how many DoImageProcess
    // opens with the defaults.
    std::vector<const char*> progressCaptions;
    int progressWindows;
    // A store of values other than the defaults, and a control clicked before
    // OK with it (0: none): runs that must show the settings at work.
    const char* store;
    int click;
    // The store and click that give what that run gives when scratch memory
    // is refused (Emboss without its texture, Flip without its turn); null:
    // the same as the run itself.
    const char* storeWithoutScratch;
    int clickWithoutScratch;
    // "General Failure" boxes a run on `store` shows when the progress
    // window is refused.
    size_t refusedProgressBoxes;
};

// Test names and messages show the DLL's name, not the record's bytes.
inline void PrintTo(const PluginFacts& plugin, std::ostream* stream) { *stream << plugin.dll; }

// The address of a static array as a 32-bit argument word.
inline uint32_t ArgumentWord(const void* pointer) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

inline const std::vector<PluginFacts>& Plugins() {
    static const std::vector<PluginFacts> plugins = {
        {.name = "soften", .dll = "soften.dll", .label = "Soften", .section = nullptr,
         .dialog = nullptr, .dialogCaption = nullptr,
         .filters = {{"SoftenBitmap", [](uint32_t image) { return std::vector<uint32_t>{image, 3, 3, 1, 1}; }}},
         .progressCaptions = {"Soften"}, .progressWindows = 1,
         .store = nullptr, .click = 0, .storeWithoutScratch = nullptr, .clickWithoutScratch = 0,
         .refusedProgressBoxes = 0},
        {.name = "negative", .dll = "negative.dll", .label = "Negative...", .section = "NEGATIVE",
         .dialog = "NegativeProcess", .dialogCaption = "Negative",
         .filters = {{"NegativeBitmap",
                      [](uint32_t image) {
                          static const uint32_t colours[8] = {0xFFFFFF, 0x000000};
                          return std::vector<uint32_t>{image, 3, 3, 1, 1, 3, ArgumentWord(colours), 1, 25};
                      }}},
         .progressCaptions = {"Negative"}, .progressWindows = 1,
         .store = "[NEGATIVE]\nCOLORS=1\nRAMP=1\nDISTANCE=60\nRCOLOR0=128\nGCOLOR0=128\nBCOLOR0=128\n", .click = 0,
         .storeWithoutScratch = nullptr, .clickWithoutScratch = 0, .refusedProgressBoxes = 0},
        {.name = "emboss", .dll = "emboss.dll", .label = "Emboss...", .section = "EMBOSS",
         .dialog = "EmbossProcess", .dialogCaption = "Emboss",
         .filters = {{"EmbossBitmap",
                      [](uint32_t image) { return std::vector<uint32_t>{image, 3, 3, 2, 2, 2, 0, 45, 1, 0x7F7F7F}; }},
                     {"EmbossStoneBitmap",
                      [](uint32_t image) { return std::vector<uint32_t>{image, 3, 3, 2, 2, 2, 1, 45, 1, 0x7F7F7F}; }}},
         .progressCaptions = {"Emboss", "Emboss - Stone Effect"}, .progressWindows = 1,
         .store = "[EMBOSS]\nSTONE=3\nDEPTH=4\nANGLE=120\n", .click = 0,
         .storeWithoutScratch = "[EMBOSS]\nSTONE=0\nDEPTH=4\nANGLE=120\n", .clickWithoutScratch = 0,
         // The texture's window and the relief's.
         .refusedProgressBoxes = 2},
        {.name = "monochrome", .dll = "monochrome.dll", .label = "Monochrome...", .section = "MONOCHROME",
         .dialog = "MonochromeProcess", .dialogCaption = "Monochrome",
         .filters = {{"MonochromeBitmap",
                      [](uint32_t image) {
                          static const uint32_t colours[8] = {0x000000, 0xFFFFFF};
                          static const int32_t enable[8] = {1, 1};
                          return std::vector<uint32_t>{image, 3, 3, 1, 1, ArgumentWord(colours), ArgumentWord(enable),
                                                       10, 1};
                      }}},
         .progressCaptions = {"MonoChrome"}, .progressWindows = 1,
         .store = "[MONOCHROME]\nRANGE=40\nRAMP=1\nENABLE0=1\nRCOLOR0=200\n", .click = 0,
         .storeWithoutScratch = nullptr, .clickWithoutScratch = 0, .refusedProgressBoxes = 1},
        {.name = "contrast", .dll = "contrast.dll", .label = "Contrast...", .section = "CONTRAST",
         .dialog = "ContrastProcess", .dialogCaption = "Contrast",
         .filters = {{"ContrastBitmap",
                      [](uint32_t image) { return std::vector<uint32_t>{image, 3, 3, 1, 1, 100, 0}; }}},
         .progressCaptions = {"Contrast"}, .progressWindows = 1,
         .store = "[CONTRAST]\nSTRETCH=150\nSHIFT=-20\n", .click = 0,
         .storeWithoutScratch = nullptr, .clickWithoutScratch = 0, .refusedProgressBoxes = 0},
        {.name = "pixelize", .dll = "pixelize.dll", .label = "Pixelize...", .section = "PIXELIZE",
         .dialog = "PixelizeProcess", .dialogCaption = "Pixelize",
         .filters = {{"PixelizeBitmap", [](uint32_t image) { return std::vector<uint32_t>{image, 4, 4, 3, 3, 16}; }}},
         .progressCaptions = {"Pixelize"}, .progressWindows = 1,
         .store = "[PIXELIZE]\nGRAIN=5\n", .click = 0,
         .storeWithoutScratch = nullptr, .clickWithoutScratch = 0, .refusedProgressBoxes = 0},
        {.name = "posterize", .dll = "posterize.dll", .label = "Posterize...", .section = "POSTERIZE",
         .dialog = "PosterizeProcess", .dialogCaption = "Posterize",
         .filters = {{"PosterizeBitmap",
                      [](uint32_t image) { return std::vector<uint32_t>{image, 3, 3, 1, 1, 16}; }}},
         .progressCaptions = {"Posterize"}, .progressWindows = 1,
         .store = "[POSTERIZE]\nCOLORS=3\n", .click = 0,
         .storeWithoutScratch = nullptr, .clickWithoutScratch = 0, .refusedProgressBoxes = 0},
        // Flip opens no progress window.
        {.name = "flip", .dll = "flip.dll", .label = "Flip...", .section = "FLIP",
         .dialog = "FlipProcess", .dialogCaption = "Flip",
         .filters = {{"FlipBitmap", [](uint32_t image) { return std::vector<uint32_t>{image, 0, 0, 0}; }}},
         .progressCaptions = {}, .progressWindows = 0,
         .store = "[FLIP]\nTOPBOTTOM=1\nLEFTRIGHT=1\n", .click = IDC_FLIP_DEGREES_90,
         .storeWithoutScratch = "[FLIP]\nTOPBOTTOM=1\nLEFTRIGHT=1\n", .clickWithoutScratch = 0,
         .refusedProgressBoxes = 0},
    };
    return plugins;
}

// The row of the plug-in whose DLL is `dll` ("posterize.dll"); a name that
// has no row is a fault of the test and stops it at once.
inline const PluginFacts& PluginOf(const char* dll) {
    for (const PluginFacts& plugin : Plugins())
        if (std::strcmp(plugin.dll, dll) == 0) return plugin;
    std::fprintf(stderr, "tests/common/plugins.h has no row for %s\n", dll);
    std::abort();
}

// The rows of the plug-ins that have a dialog.
inline std::vector<PluginFacts> PluginsWithADialog() {
    std::vector<PluginFacts> with;
    for (const PluginFacts& plugin : Plugins())
        if (plugin.dialog) with.push_back(plugin);
    return with;
}

// The plug-ins on an image block above 2 GB. This program, like the hosts,
// is linked large-address-aware; once every address below 2 GB is taken, the
// image block, the plug-ins' scratch blocks and everything else the run
// allocates lie above it, where a pointer cast to a signed int or a byte
// offset held in one goes negative. Every plug-in must give exactly the
// picture it gives on a block below 2 GB.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/common/plugins.h"
#include "tests/common/test_image.h"
#include "tests/win32/dialog_harness.h"

namespace {

constexpr uintptr_t kTwoGigabytes = 0x80000000u;

// Takes every free range of the address space below 2 GB while it lives.
struct LowAddressesTaken {
    std::vector<void*> reserved;
    LowAddressesTaken() {
        for (SIZE_T size = SIZE_T{1} << 30; size >= 64 * 1024; size /= 2) {
            for (;;) {
                void* at = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
                if (!at) break;
                if (reinterpret_cast<uintptr_t>(at) >= kTwoGigabytes) {
                    VirtualFree(at, 0, MEM_RELEASE);
                    break;
                }
                reserved.push_back(at);
            }
        }
    }
    ~LowAddressesTaken() {
        for (void* at : reserved) VirtualFree(at, 0, MEM_RELEASE);
    }
    LowAddressesTaken(const LowAddressesTaken&) = delete;
    LowAddressesTaken& operator=(const LowAddressesTaken&) = delete;
};

// An image block in pages of its own, where `flags` put it.
struct PlacedImage {
    uint8_t* bytes = nullptr;
    PlacedImage(const std::vector<uint8_t>& from, DWORD flags) {
        bytes = static_cast<uint8_t*>(VirtualAlloc(nullptr, from.size(), MEM_RESERVE | MEM_COMMIT | flags,
                                                   PAGE_READWRITE));
        if (bytes) std::memcpy(bytes, from.data(), from.size());
    }
    ~PlacedImage() {
        if (bytes) VirtualFree(bytes, 0, MEM_RELEASE);
    }
    PlacedImage(const PlacedImage&) = delete;
    PlacedImage& operator=(const PlacedImage&) = delete;
    ImageBuffer* image() { return reinterpret_cast<ImageBuffer*>(bytes); }
};

}  // namespace

TEST(HighAddresses, EveryPlugInGivesTheSamePictureOnAnImageAboveTwoGigabytes) {
    ScopedEnvironment stopped("PLUGIN_CLOCK_SECONDS", "4242");   // the stone texture follows the clock
    TestImage original(263, 131);
    original.FillRandom(23);
    ImageJob job = {};
    job.left = 3, job.top = 5, job.right = 250, job.bottom = 120;

    // Each plug-in's settings from its dialog, and its picture below 2 GB.
    std::vector<std::unique_ptr<PluginDll>> dlls;
    std::vector<TestImage> expected;
    for (const PluginFacts& c : Plugins()) {
        SCOPED_TRACE(c.dll);
        dlls.push_back(std::make_unique<PluginDll>(c.dll));
        PluginDll& dll = *dlls.back();
        ASSERT_NE(dll.module, nullptr);
        if (c.store) {
            SettingsStore store(c.store);
            DialogRun run = RunDialog(dll, [&](HWND dialog) {
                if (c.click) PressButton(dialog, c.click);
                PressButton(dialog, IDOK);
            });
            ASSERT_EQ(run.result, 1);
        }
        expected.push_back(original);
        ASSERT_LT(reinterpret_cast<uintptr_t>(expected.back().bytes.data()), kTwoGigabytes);
        job.image = expected.back().image();
        ASSERT_EQ(dll.doImageProcess(&job), 1);
    }

    struct Placement {
        const char* what;
        DWORD flags;
    };
    const Placement placements[] = {{"just above 2 GB", 0}, {"at the top of the address space", MEM_TOP_DOWN}};
    for (const Placement& placement : placements) {
        for (size_t i = 0; i < dlls.size(); ++i) {
            SCOPED_TRACE(std::string(Plugins()[i].dll) + " " + placement.what);
            // Taken again for each run: the run before may have given low
            // memory back to the system (under Wine 10 it does), where the
            // block would land otherwise.
            LowAddressesTaken taken;
            ASSERT_FALSE(taken.reserved.empty());
            PlacedImage placed(original.bytes, placement.flags);
            ASSERT_NE(placed.bytes, nullptr);
            ASSERT_GE(reinterpret_cast<uintptr_t>(placed.bytes), kTwoGigabytes);
            job.image = placed.image();
            ASSERT_EQ(dlls[i]->doImageProcess(&job), 1);
            EXPECT_EQ(placed.image()->width, expected[i].width());
            EXPECT_EQ(placed.image()->height, expected[i].height());
            EXPECT_EQ(std::memcmp(placed.bytes, expected[i].bytes.data(), expected[i].bytes.size()), 0);
        }
    }
}

// The hosts, like this program, are marked in their headers as able to use
// addresses above 2 GB.
TEST(HighAddresses, TheHostsAreLargeAddressAware) {
    for (const char* program : {"plughost.exe", "hostapp.exe", "hostapp_remote.exe", "high_address_test.exe"}) {
        SCOPED_TRACE(program);
        const std::string file = ReadFileText(InBinaryFolder(program));
        ASSERT_GT(file.size(), 0x200u);
        uint32_t header = 0;
        std::memcpy(&header, file.data() + 0x3C, 4);
        ASSERT_LT(header + 24u, file.size());
        ASSERT_EQ(file.compare(header, 4, std::string("PE\0\0", 4)), 0);
        uint16_t characteristics = 0;
        std::memcpy(&characteristics, file.data() + header + 22, 2);
        EXPECT_TRUE(characteristics & IMAGE_FILE_LARGE_ADDRESS_AWARE);
    }
}

// Every plug-in DLL against the host contract: its export table, the calling
// convention of each export, GetMenuLabel's copying and DoImageProcess's
// cursor and defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "frame/image.h"
#include "host/common/dialog_driver.h"
#include "host/common/module_exports.h"
#include "host/common/plugin_module.h"
#include "tests/common/plugins.h"
#include "tests/common/test_image.h"
#include "tests/win32/stack_probe.h"
#include "tests/win32/test_support.h"

namespace {

uint32_t Word(const void* pointer) { return ArgumentWord(pointer); }

class Contract : public ::testing::TestWithParam<PluginFacts> {
protected:
    void SetUp() override {
        module = LoadLibraryA(InBinaryFolder(GetParam().dll).c_str());
        ASSERT_NE(module, nullptr) << GetParam().dll;
    }
    void TearDown() override {
        if (module) FreeLibrary(module);
    }
    const void* Export(const char* name) { return reinterpret_cast<const void*>(GetProcAddress(module, name)); }

    // Calls `name` and checks that the callee removed `removed` bytes.
    uint32_t Call(const char* name, const std::vector<uint32_t>& arguments, uint32_t removed) {
        const void* function = Export(name);
        EXPECT_NE(function, nullptr) << name;
        if (!function) return 0;
        uint32_t bytes = 0xDEAD;
        uint32_t result = CallMeasuringStack(function, arguments.data(), static_cast<int>(arguments.size()), &bytes);
        EXPECT_EQ(bytes, removed) << name << " with " << arguments.size() << " arguments";
        return result;
    }

    HMODULE module = nullptr;
};

}  // namespace

TEST_P(Contract, ExportsExactlyTheContract) {
    std::vector<std::string> expected = {"DllMain", "GetMenuLabel", "ImageProcessDialog", "DoImageProcess"};
    if (GetParam().dialog) expected.push_back(GetParam().dialog);
    for (const PluginFilterCall& filter : GetParam().filters) expected.push_back(filter.exportName);
    std::vector<std::string> actual = ExportNames(module);
    std::sort(expected.begin(), expected.end());
    std::sort(actual.begin(), actual.end());
    EXPECT_EQ(actual, expected);
}

TEST_P(Contract, ContractExportsUseTheWindowsConventionAndFiltersTheC) {
    char label[64];
    EXPECT_EQ(Call("GetMenuLabel", {Word(label), sizeof label}, 8), 1u);
    EXPECT_STREQ(label, GetParam().label);
    EXPECT_EQ(Call("DllMain", {Word(module), DLL_THREAD_ATTACH, 0}, 12), 1u);

    TestImage picture(4, 4);
    picture.FillRandom(1);
    ImageJob job = {};
    job.left = 0, job.top = 0, job.right = 3, job.bottom = 3;
    job.image = picture.image();
    EXPECT_EQ(Call("DoImageProcess", {Word(&job)}, 4), 1u);

    for (const PluginFilterCall& filter : GetParam().filters)
        Call(filter.exportName, filter.arguments(Word(picture.image())), 0);

    if (GetParam().dialog) {
        DriveNextDialog({}, IDCANCEL);
        EXPECT_EQ(Call("ImageProcessDialog", {0}, 4), 0u);
        StopDrivingDialogs();
        // The dialog procedure is an ordinary one: four arguments, removed by the callee.
        Call(GetParam().dialog, {0, WM_NULL, 0, 0}, 16);
    } else {
        EXPECT_EQ(Call("ImageProcessDialog", {0}, 4), 1u);
    }
}

TEST_P(Contract, GetMenuLabelCopiesLikeStrncpy) {
    auto getMenuLabel = ExportOf<GetMenuLabelFn>(module, "GetMenuLabel");
    const std::string label = GetParam().label;
    const int length = static_cast<int>(label.size());
    struct Case { int length; std::string expected; };
    const Case cases[] = {
        {0, std::string(20, '#')},
        {-1, std::string(20, '#')},
        {length - 1, label.substr(0, label.size() - 1) + std::string(20 - length + 1, '#')},
        {length, label + std::string(20 - length, '#')},      // no terminator
        {length + 4, label + std::string(4, '\0') + std::string(20 - length - 4, '#')},   // padded
    };
    for (const Case& c : cases) {
        char buffer[20];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(getMenuLabel(buffer, c.length), 1);
        EXPECT_EQ(std::string(buffer, sizeof buffer), c.expected) << "length " << c.length;
    }
}

TEST_P(Contract, DoImageProcessRestoresTheCursorAndRunsWithoutAnOwner) {
    TraceCapture trace;
    HCURSOR cross = LoadCursorA(nullptr, IDC_CROSS);
    SetCursor(cross);
    TestImage picture(8, 8);
    picture.FillRandom(2);
    ImageJob job = {};
    job.left = 1, job.top = 1, job.right = 6, job.bottom = 6;
    job.image = picture.image();
    auto doImageProcess = ExportOf<DoImageProcessFn>(module, "DoImageProcess");
    EXPECT_EQ(doImageProcess(&job), 1);
    EXPECT_EQ(GetCursor(), cross);
    const std::vector<std::string> opened = trace.Lines("hostctls CreateTimerDialog");
    EXPECT_EQ(opened.size(), static_cast<size_t>(GetParam().progressWindows));
    for (const std::string& line : opened) {
        EXPECT_NE(line.find("owner 00000000"), std::string::npos) << line;
        ASSERT_FALSE(GetParam().progressCaptions.empty());
        EXPECT_EQ(line.find("hostctls CreateTimerDialog " + std::string(GetParam().progressCaptions[0]) + "|"), 0u)
            << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Plugins, Contract, ::testing::ValuesIn(Plugins()),
                         [](const ::testing::TestParamInfo<PluginFacts>& info) { return std::string(info.param.name); });

// The tests' table of the plug-ins has a row for every plug-in the build
// makes, in the order of PLUGINS, so none is left out of the tables that
// read it.
TEST(PluginTable, HasARowForEveryPluginOfTheBuild) {
    std::string names;
    for (const PluginFacts& plugin : Plugins()) {
        names += (names.empty() ? "" : " ") + std::string(plugin.name);
        EXPECT_EQ(std::string(plugin.name) + ".dll", plugin.dll);
    }
    EXPECT_EQ(names, PLUGIN_NAMES);
}

// The scene runner driven directly: a command that fails leaves the plug-in as it was.
#include "scene/runner.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "plugin_library.h"
#include "test_support.h"

namespace {

class Runner : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(library.open(ROK_PLUGIN_PATH, error)) << error;
        dir = makeTempDir("rok_runner_");
        ASSERT_FALSE(dir.empty());
        transcript = std::fopen((dir + "/transcript.txt").c_str(), "w");
        ASSERT_NE(transcript, nullptr);
    }
    void TearDown() override {
        std::fclose(transcript);
        removeTree(dir);
    }
    bool run(SceneRunner& runner, const std::string& text, std::string& error) {
        std::istringstream scene(text);
        return runner.run(scene, "test.scene", error);
    }
    // The class's settings as its own autosave shows them.
    std::string settings(SceneRunner& runner) {
        std::string error;
        EXPECT_TRUE(run(runner, "save " + dir + "/check.txt\n", error)) << error;
        return readFile(dir + "/check.txt");
    }
    PluginLibrary library;
    std::string dir;
    std::FILE* transcript = nullptr;
};

TEST_F(Runner, FailedCommandsWriteNothingIntoTheClass) {
    SceneRunner runner(library.factory(), transcript, RunOptions{});
    std::string error;
    ASSERT_TRUE(run(runner, "class\nsetup a a.txt m\n", error)) << error;
    const std::string before = settings(runner);

    std::ofstream(dir + "/bad.txt")
        << "// *** Module autosave ***\nmodule = changed\nradius = 1.00000\n"
           "color = 1 2 3 4\nheight = tall\n";
    EXPECT_FALSE(run(runner, "apply " + dir + "/bad.txt\n", error));
    EXPECT_NE(error.find("bad.txt:5: parameter 'height'"), std::string::npos) << error;
    EXPECT_EQ(settings(runner), before);

    for (const char* command : {"set color 1 2 x\n", "set color 1 2 3 256\n", "set radius\n",
                                "set duration 99999999999\n"}) {
        EXPECT_FALSE(run(runner, command, error)) << command;
        EXPECT_EQ(settings(runner), before) << command;
    }
    EXPECT_TRUE(runner.finish());
}

TEST_F(Runner, ApplySetsEveryParameterTheFileNames) {
    SceneRunner runner(library.factory(), transcript, RunOptions{});
    std::string error;
    std::ofstream(dir + "/good.txt")
        << "// *** Module autosave ***\nmodule = lamps\nradius = 2.50000\n"
           "//height = \ncolor = 1 2 3 4\n";
    ASSERT_TRUE(run(runner, "class\napply " + dir + "/good.txt\n", error)) << error;
    EXPECT_EQ(
        settings(runner),
        withLineBreaks(
            "// *** Module autosave ***\nmodule = lamps\nradius = 2.50000\nheight = -1.00000\n"
            "duration = 1000\nfade = 500\ncolor = 1 2 3 4\nreplicate = 1\nnon_local = 0"));
    EXPECT_TRUE(runner.finish());
}

TEST_F(Runner, ResultCodesShowByName) {
    const struct {
        int32_t code;
        const char* shown;
    } cases[] = {
        {0, "S_OK"},
        {1, "S_FALSE (0x00000001)"},
        {static_cast<int32_t>(0x80004005u), "E_FAIL (0x80004005)"},
        {static_cast<int32_t>(0x80004001u), "E_NOTIMPL (0x80004001)"},
        {static_cast<int32_t>(0x8007000Eu), "E_OUTOFMEMORY (0x8007000E)"},
        {7, "0x00000007 (7)"},
        {-5, "0xFFFFFFFB (-5)"},
        {static_cast<int32_t>(0x80004006u), "0x80004006 (-2147467258)"},
    };
    std::string expected;
    {
        Transcript shown(transcript, false);
        for (const auto& row : cases) {
            shown.line() << "result " << resultCode(row.code);
            expected += std::string("result ") + row.shown + "\n";
        }
    }
    std::fflush(transcript);
    EXPECT_EQ(readFile(dir + "/transcript.txt"), withLineBreaks(expected));
}

#if !defined(_WIN32)
extern "C" void markingHandler(int) {}

void (*segvHandler())(int) {
    struct sigaction now = {};
    sigaction(SIGSEGV, nullptr, &now);
    return now.sa_handler;
}

TEST_F(Runner, CrashHandlersAreTheHostsOnlyWhileItsRunnerLives) {
    // As a fuzzer installs its own before it runs the target.
    struct sigaction own = {};
    own.sa_handler = markingHandler;
    sigemptyset(&own.sa_mask);
    struct sigaction before = {};
    ASSERT_EQ(sigaction(SIGSEGV, &own, &before), 0);
    {
        RunOptions withoutReport;
        withoutReport.crashReport = false;
        SceneRunner runner(library.factory(), transcript, withoutReport);
        EXPECT_EQ(segvHandler(), &markingHandler) << "a runner without a crash report leaves it";
    }
    {
        SceneRunner runner(library.factory(), transcript, RunOptions{});
        EXPECT_NE(segvHandler(), &markingHandler);
    }
    EXPECT_EQ(segvHandler(), &markingHandler) << "the handler there before comes back";
    sigaction(SIGSEGV, &before, nullptr);
}
#endif

}  // namespace

// The scene runner driven directly: a command that fails leaves the plug-in as it was.
#include "scene/runner.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "plugin_library.h"
#include "test_support.h"

namespace {

// Gives each test a freshly opened plug-in, a temporary directory and a transcript file inside
// that directory.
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
        // The file must be closed before its directory is removed, because Windows does not delete
        // a file that is still open.
        std::fclose(transcript);
        removeTree(dir);
    }
    // Runs a piece of scene text. The runner keeps its state between calls, so a class made in one
    // call is there for the next.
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
    // The state that every failed command below is compared with.
    const std::string before = settings(runner);

    std::ofstream(dir + "/bad.txt")
        << "// *** Module autosave ***\nmodule = changed\nradius = 1.00000\n"
           "color = 1 2 3 4\nheight = tall\n";
    EXPECT_FALSE(run(runner, "apply " + dir + "/bad.txt\n", error));
    EXPECT_NE(error.find("bad.txt:5: parameter 'height'"), std::string::npos) << error;
    EXPECT_EQ(settings(runner), before);

    // These fail in different ways: a part that is not a number, a colour part above 255, no value
    // at all, and a number beyond 32 bits.
    for (const char* command : {"set color 1 2 x\n", "set color 1 2 3 256\n", "set radius\n",
                                "set duration 99999999999\n"}) {
        EXPECT_FALSE(run(runner, command, error)) << command;
        EXPECT_EQ(settings(runner), before) << command;
    }
    // Failed commands do not spoil the runner: it still finishes successfully.
    EXPECT_TRUE(runner.finish());
}

TEST_F(Runner, ApplySetsEveryParameterTheFileNames) {
    SceneRunner runner(library.factory(), transcript, RunOptions{});
    std::string error;
    // The line for height is commented out and duration is not mentioned, so both keep their
    // starting values, -1.00000 and 1000.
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

}  // namespace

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
    // Wraps the text in a new stream on each call; "test.scene" is only the name handed to the
    // runner, and no such file is opened.
    bool run(SceneRunner& runner, const std::string& text, std::string& error) {
        std::istringstream scene(text);
        return runner.run(scene, "test.scene", error);
    }
    // The class's settings as its own autosave shows them.
    std::string settings(SceneRunner& runner) {
        // An error text of its own, so that looking at the settings does not overwrite the message
        // the caller holds.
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

    // Both color commands start with good numbers and fail on a later one, so a half-written color
    // would show. 99999999999 is above 2147483647, the largest 32-bit signed value.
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
    // The height line is commented out, so height must keep its -1.00000, as must the other
    // parameters the file does not name; radius and color take the file's values.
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
    // Known codes show a name and, except for S_OK, the hexadecimal form; the others show
    // hexadecimal, then signed decimal. For -5 the 32 bits read as unsigned are 4294967291, which
    // is 0xFFFFFFFB.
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
    // The transcript is read back through its path, so text still in the stream's buffer would be
    // missed without this.
    std::fflush(transcript);
    EXPECT_EQ(readFile(dir + "/transcript.txt"), withLineBreaks(expected));
}

#if !defined(_WIN32)
// Does nothing; the test only compares its address.
extern "C" void markingHandler(int) {}

void (*segvHandler())(int) {
    struct sigaction now = {};
    // With a null new action, sigaction only reports the current one and changes nothing.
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
    // Puts back the handler the process had before the test, so later tests do not inherit the
    // marking one.
    sigaction(SIGSEGV, &before, nullptr);
}
#endif
// The stand-in's memory does not grow with the work: the handles of deleted classes go back
// to the variable table, and a long console is held in a file, not in memory.
TEST_F(Runner, ClassesMadeAndDeletedOneAtATimeLeaveTheVariableTableFlat) {
    // This fixture does not reset the host itself, and the handle numbers below count from 1.
    resetHost();
    SceneRunner runner(library.factory(), transcript, RunOptions{});
    std::string scene;
    for (int i = 0; i < 1000; ++i) scene += "class\ndelete-class\n";
    std::string error;
    ASSERT_TRUE(run(runner, scene, error)) << error;
    // The last class's three handles are kept, the latest of their variables; none is reused.
    EXPECT_EQ(qvObj_TableSize(), 3);
    // Each class takes three handles, so 1000 classes take 1 to 3000 and the last one holds 2998
    // to 3000, with n_LocalOnly first.
    EXPECT_EQ(qvObj_Handle("n_LocalOnly"), 2998);
    EXPECT_EQ(qvObj_Peek(1), 0);  // given back: unknown
    EXPECT_TRUE(runner.finish());
}

TEST_F(Runner, HandlesGivenBackWhileLatestStillServeTheClassesLeft) {
    resetHost();
    SceneRunner runner(library.factory(), transcript, RunOptions{});
    std::string error;
    // The kept class uses the handles of the latest construction, whose class is gone.
    ASSERT_TRUE(run(runner, "class\nsetup keep k.txt k\nclass\ndelete-class\nuse keep\n", error))
        << error;
    // The kept class was made first and took handles 1 to 3; the deleted one took 4 to 6. Looking
    // up by name gives the latest handle, 4, and the spawn must read the 1 stored there.
    qvObj_Poke(qvObj_Handle("n_LocalOnly"), 1);
    ASSERT_TRUE(run(runner, "spawn-at 0 0 0\n", error)) << error;
    EXPECT_EQ(qvObj_Handle("n_LocalOnly"), 4);
    EXPECT_EQ(qvObj_Peek(4), 1);
    // The transcript below shows this variable set to 1, so a 0 here means it was set back by the
    // end of the spawn.
    EXPECT_EQ(qvObj_Peek(qvObj_Handle("n_CusReateClassID")), 0);
    EXPECT_TRUE(runner.finish());
    std::fflush(transcript);
    const std::string shown = readFile(dir + "/transcript.txt");
    EXPECT_NE(shown.find("variable n_CusReateClassID set to 1"), std::string::npos) << shown;
    EXPECT_NE(shown.find("variable n_LocalOnly read: 1"), std::string::npos) << shown;
}

TEST_F(Runner, LongConsoleIsHeldOutOfMemoryAndShownWhole) {
    resetHost();
    SceneRunner runner(library.factory(), transcript, RunOptions{});
    std::string scene = "class\n", expected;
    const std::string listing =
        "\n 1: radius = 20.00000\n 2: height = -1.00000\n 3: duration = 1000\n 4: fade = "
        "500\n 5: color = 255 255 255 255\n 6: replicate = 1\n 7: non_local = 0";
    // One listing is 143 bytes, so 5000 of them make 715000 bytes, well over the 262144 allowed in
    // memory below.
    for (int i = 0; i < 5000; ++i) {
        scene += "params\n";
        expected += listing;
    }
    std::string error;
    ASSERT_TRUE(run(runner, scene, error)) << error;
    EXPECT_LT(qvKernel_ConsoleMemory(), std::size_t{256} * 1024);  // of 800 KB printed
    std::string read;
    // The reader hands over the console in pieces, which are joined in order; the lambda captures
    // nothing and reaches the string through the last argument.
    qvKernel_ReadConsole([](const char* bytes, std::size_t count,
                            void* into) { static_cast<std::string*>(into)->append(bytes, count); },
                         &read);
    // Compared as a plain condition, so a mismatch does not print both long texts.
    EXPECT_TRUE(read == expected);
    EXPECT_TRUE(std::string(qvKernel_ConsoleText()) == expected);
    EXPECT_TRUE(runner.finish());
    std::fflush(transcript);
    const std::string shown = readFile(dir + "/transcript.txt");
    // The transcript is a text file: its line breaks are the system's.
    const std::string header = withLineBreaks("== console\n");
    // Each listing starts with a line break and ends without one, so the transcript's closing
    // break is added here.
    const std::string body = withLineBreaks(expected + "\n");
    const std::size_t console = shown.find(header);
    ASSERT_NE(console, std::string::npos);
    EXPECT_TRUE(shown.compare(console + header.size(), body.size(), body) == 0);
    qvKernel_ClearConsole();
    EXPECT_STREQ(qvKernel_ConsoleText(), "");
}

}  // namespace

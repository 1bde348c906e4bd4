// The reference host as its users run it: whole scenes, transcripts, exit statuses, and the
// autosave round trip through the host.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened reads as an empty text, so a test that compares two files must also
// check that they are not empty. Binary mode keeps carriage returns and zero bytes as the host
// wrote them.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What one run left behind: the status as shellStatus gives it, and the whole of standard output
// and standard error.
struct HostResult {
    int status;
    std::string out, err;
};

// Runs the host in a fresh folder that holds the scene (and any other files given).
class HostRun : public ::testing::Test {
public:
    // GoogleTest makes a new fixture for each test, so each test has its own folder. Several runs
    // within one test share it, and a later run sees the files of an earlier one. mkdtemp writes
    // the final name into pattern, which therefore has to be an array that can be changed.
    void SetUp() override {
        char pattern[] = "/tmp/rok_host_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    // The negation makes use of the result, since a cast to void alone does not quiet the warning
    // for a function whose result must be used.
    void TearDown() override { (void)!std::system(("rm -rf '" + dir + "'").c_str()); }
    // The stream is a temporary that closes at the end of the statement, so the whole text is on
    // disk before the host starts. A file of the same name is replaced, and binary mode keeps the
    // bytes as given.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
    }
    // Runs the host through the shell and waits for it. The shell parses args, so callers must
    // quote paths in them, and environment is pasted right before the program, so it must end in a
    // space. With withScene false no scene is written or named, for runs without a scene or with
    // one named in args.
    HostResult run(const std::string& args, const std::string& sceneText = "",
                   bool withScene = true, const std::string& environment = "") {
        std::string sceneArg;
        if (withScene) {
            write("test.scene", sceneText);
            sceneArg = " test.scene";
        }
        std::string command = "cd '" + dir + "' && " + environment + "'" ROK_HOST_PATH "' " + args +
                              sceneArg + " >out.txt 2>err.txt";
        // The parts of a braced list are evaluated from left to right, so the host has ended
        // before its two output files are read. The same calls as plain function arguments would
        // have no such order.
        return {shellStatus(std::system(command.c_str())), readFile(dir + "/out.txt"),
                readFile(dir + "/err.txt")};
    }
    // The status as a shell shows it: 128 + the signal for a process a signal ended.
    static int shellStatus(int raw) {
        // The shell may turn a signal into an exit status itself or be replaced by the host and
        // die of the signal. Both ways come out the same: SIGSEGV, signal 11, gives 139. Anything
        // else, such as a shell that could not be started, gives -1.
        if (WIFEXITED(raw)) return WEXITSTATUS(raw);
        return WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
    }
    std::string dir;
};

// The peak resident memory of one run of the host on a scene of dir's, in KiB, from the
// accounting of that process alone; its error output goes to err.txt.
long peakOfRun(const std::string& dir, const std::string& sceneName, int& status) {
    // The host is forked directly instead of run through the shell, so that wait4 accounts for the
    // host's process and no other.
    const pid_t child = fork();
    if (child == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        const int errors = open((dir + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The child leaves with _exit, so that it neither flushes output buffers copied from the
        // test process nor runs its exit handlers. 127 is the shell's own status for a command
        // that could not be run.
        if (quiet < 0 || errors < 0 || chdir(dir.c_str()) != 0) _exit(127);
        dup2(quiet, 1);
        dup2(errors, 2);
        // execl takes a variable argument list, which converts nothing, so the ending null has to
        // be cast to a pointer. On success the call does not return.
        execl(ROK_HOST_PATH, ROK_HOST_PATH, "--quiet", sceneName.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int raw = 0;
    rusage usage{};
    // The result -1 stands for a run that could not be started or waited for; the caller checks
    // that the short scene's peak is above 0.
    if (child < 0 || wait4(child, &raw, 0, &usage) != child) return -1;
    // A host ended by a signal gives -1 here, not 128 plus the signal as in shellStatus.
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // Linux counts ru_maxrss in KiB, the unit the caller's limits are in.
    return usage.ru_maxrss;
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines this macro under AddressSanitizer.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang answers through __has_feature, asked in an inner #if because a preprocessor without it
// could not parse the call on the same line as the defined test.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A very long word is held about once on its way to its refusal: the host's peak memory grows
// by little more than the word's size, and the message quotes only its start.
TEST_F(HostRun, AVeryLongWordIsHeldAboutOnceBeforeItIsRefused) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer's own allocator keeps freed blocks";
    // 48 MiB, large enough for one more copy of the word to stand out from the ordinary noise in a
    // process's peak memory.
    constexpr long kWordKiB = 48L * 1024;
    // The two scenes differ only in the length of the word, so taking one peak from the other
    // removes the memory the host needs anyway.
    write("short.scene", "class\nset radius www\n");
    write("long.scene", "class\nset radius " +
                            std::string(static_cast<std::size_t>(kWordKiB) * 1024, 'w') + "\n");
    int status = 0;
    const long shortPeak = peakOfRun(dir, "short.scene", status);
    // Both scenes must be refused at their second line, or the two peaks would not measure the
    // same path through the host.
    ASSERT_EQ(status, 2);
    const long longPeak = peakOfRun(dir, "long.scene", status);
    ASSERT_EQ(status, 2);
    // err.txt is the second run's, because peakOfRun empties it before each start. The quote is
    // cut to 80 characters and marked with dots.
    EXPECT_EQ(readFile(dir + "/err.txt"), "rokhost: long.scene:2: parameter 'radius': '" +
                                              std::string(80, 'w') +
                                              "...' is not a number that fits a float\n");
    EXPECT_GT(shortPeak, 0);
    // The growth may be one and a half times the word: 49152 * 3 / 2 = 73728 KiB. One copy of
    // 49152 KiB fits with room to spare, while two copies held at once, 98304 KiB, would not.
    EXPECT_LT(longPeak - shortPeak, kWordKiB * 3 / 2)
        << "peak " << longPeak << " KiB against " << shortPeak << " KiB for a short word";
}

TEST_F(HostRun, SampleSceneMatchesItsGoldenTranscript) {
    // Without any argument the host plays its sample scene, so none is written here.
    HostResult result = run("", "", false);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The load line names the plug-in's path, which is the build's own.
    std::string transcript =
        std::regex_replace(result.out, std::regex("== plug-in '[^']*'"), "== plug-in 'PLUGIN'");
    EXPECT_EQ(transcript, readFile(ROK_GOLDEN_DIR "/sample.transcript"));
    // The backup carries the local time in its name, beside the autosave file.
    std::string listing;
    // The backup's name holds the time of the run, so the folder is listed and the name found by
    // its shape.
    FILE* ls = popen(("ls '" + dir + "'").c_str(), "r");
    char name[512];
    while (std::fgets(name, sizeof name, ls)) listing += name;
    pclose(ls);
    std::smatch backup;
    // The match keeps iterators into listing, so listing must stay alive and unchanged until
    // backup.str() is read below.
    ASSERT_TRUE(std::regex_search(listing, backup,
                                  std::regex(R"(lights\.txt\.\d{4}y\d\dm\d\dd_\d\d_\d\d_\d\d)")))
        << listing;
    // The backup holds the autosave made before Create, in registration order; the autosave
    // file itself was written again after Create sorted the list.
    const std::string header = "// *** Module autosave ***\nmodule = lights\n";
    // The file has no line break after its last setting, and the comparison covers that too.
    EXPECT_EQ(readFile(dir + "/" + backup.str()),
              header +
                  "radius = 20.00000\nheight = -1.00000\nduration = 1000\nfade = 500\n"
                  "color = 255 255 255 255\nreplicate = 1\nnon_local = 0");
    // Here the records stand in order of their names, so color comes first and replicate last,
    // with the values unchanged.
    EXPECT_EQ(readFile(dir + "/lights.txt"),
              header +
                  "color = 255 255 255 255\nduration = 1000\nfade = 500\nheight = -1.00000\n"
                  "non_local = 0\nradius = 20.00000\nreplicate = 1");
}

// Checks the whole output for equality, so an echo such as "1> class" or a note such as class-id's
// answer would fail it. What stays is the console text of params, the count of lights and the leak
// report.
TEST_F(HostRun, QuietKeepsOnlyTheConsoleAndTheReport) {
    HostResult result =
        run("--quiet",
            "class\nsetup a a.txt m\nparams\nspawn-at 0 0 0\nrefs\nclass-id\ndelete-class\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(
        result.out,
        "== console\n\n 1: radius = 20.00000\n 2: height = -1.00000\n 3: duration = 1000"
        "\n 4: fade = 500\n 5: color = 255 255 255 255\n 6: replicate = 1\n 7: non_local = 0\n"
        "== lights: 1 kept, 1 made\n== leaks\nno leaks\n");
}

TEST_F(HostRun, KeepLimitHoldsOnlyTheLatestLights) {
    // The limit bounds what is kept and not what is counted: three spawns under --keep 2 give 2
    // kept and 3 made.
    HostResult result =
        run("--quiet --keep 2", "class\nspawn-at 1 0 0\nspawn-at 2 0 0\nspawn-at 3 0 0\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("== lights: 2 kept, 3 made"), std::string::npos) << result.out;
}

// Save, apply the saved file to a fresh class, save again: the two files are the same.
void expectRoundTrip(HostRun& test, const std::string& plugin, const std::string& settings) {
    // Only the first class gets the settings. The second starts from the defaults with another
    // module name, so the two files can match only if apply carried over both the values and the
    // name "mod".
    std::string scene = "class\nsetup first first.txt mod\n" + settings +
                        "save\nclass\nsetup second second.txt other\napply first.txt\nsave\n";
    HostResult result = test.run(plugin, scene);
    ASSERT_EQ(result.status, 0) << result.err;
    std::string first = readFile(test.dir + "/first.txt"),
                second = readFile(test.dir + "/second.txt");
    // Missing files read as empty and would compare equal, so the first must have content.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
}

TEST_F(HostRun, AutosaveRoundTripsThroughTheHostForEveryKindUsed) {
    // With no settings the defaults themselves make the trip.
    expectRoundTrip(*this, "", "");
    // Every parameter gets a value other than its default, among them a negative duration, a fade
    // of 0 and a replicate of 9, which must come back as numbers and not as a yes or no.
    expectRoundTrip(
        *this, "",
        "set radius 7.25\nset height -0.5\nset duration -3\nset fade 0\nset color 1 2 3 4\n"
        "set replicate 9\nset non_local 1\n");
    // These values have no exact float. 123456.789 is held as 123456.7890625 and saved with five
    // decimals as 123456.78906, which reads back as the same float, so the second save writes the
    // same text. The colour 0x80FF0001 is saved as 128 255 0 1.
    expectRoundTrip(*this, "", "set radius 0.1\nset height 123456.789\nset color 0x80FF0001\n");
    // The second plug-in brings kinds the lamp does not use: three floats, two integers and a
    // text. Its path is quoted because the shell parses it.
    const std::string glow = "--plugin '" ROK_GLOW_PATH "'";
    expectRoundTrip(*this, glow, "");
    expectRoundTrip(*this, glow,
                    "set offset 1.5 -2 3.25\nset pulse 10 -20\nset label ab\nset tint 0 0 0 0\n");
}

TEST_F(HostRun, ApplyReadsFilesWithWindowsLineBreaks) {
    // Each line here, the header included, ends in a carriage return and a line feed. The last one
    // is a commented setting without a value or a line break, which apply must accept.
    write("crlf.txt",
          "// *** Module autosave ***\r\nmodule = lamps\r\nradius = 3.00000\r\n//height = ");
    // The class is never set up and so has no file name of its own; save is given one.
    HostResult result = run("", "class\napply crlf.txt\nsave saved.txt\n");
    ASSERT_EQ(result.status, 0) << result.err;
    // A carriage return left on the name or the number would stand before the line feed in the
    // saved file, and this text would not be found.
    EXPECT_NE(readFile(dir + "/saved.txt").find("module = lamps\nradius = 3.00000\n"),
              std::string::npos);
}

// A scene that must be refused. The message begins with the number of the failing scene line,
// since the tests put only "rokhost: test.scene:" before it.
struct BadScene {
    std::string scene;
    std::string message;  // what stderr must say, after "rokhost: test.scene:LINE: "
};

// Runs one scene per kind of mistake and holds standard error to exactly one line. The files that
// the apply cases read are made first and stay in the folder for every run.
TEST_F(HostRun, BadScenesStopWithFileLineAndWhatWasExpected) {
    write("bad.txt", "// *** Module autosave ***\nmodule = m\nradius = 1.00000\nheight = tall\n");
    write("alien.txt", "not an autosave file\n");
    write("empty.txt", "");
    // The length is given because a plain C string would end at the zero byte. The header line
    // takes 27 bytes and "module = a" 10 more, so 38 takes in the zero byte itself as the last
    // one.
    write("zero.txt", std::string("// *** Module autosave ***\nmodule = a\0b\n", 38));
    // Only the second line has a carriage return. As the header line ends in a bare line feed, it
    // counts as part of the text and is refused, unlike in a file whose lines all end the Windows
    // way.
    write("cr.txt", "// *** Module autosave ***\nmodule = m\r\n");
    (void)!std::system(("mkdir '" + dir + "/folder.txt'").c_str());
    // The names are one character over the limits of 63 and 255, and the huge word shows that a
    // message quotes only its first 80 characters.
    const std::string longName(64, 'n'), longPath(256, 'p'), hugeWord(100000, 'w');
    const std::vector<BadScene> cases = {
        {"bogus", "1: unknown command 'bogus'"},
        {"\n# comment\n\nclass\nset radius", "5: expected 'set PARAM VALUE...', got 1 argument"},
        {"class\nset nothing 1", "2: the class has no parameter 'nothing'"},
        {"class\nset radius abc", "2: parameter 'radius': 'abc' is not a number that fits a float"},
        {"class\nset radius 1e40",
         "2: parameter 'radius': '1e40' is not a number that fits a float"},
        {"class\nset duration 3000000000",
         "2: parameter 'duration': '3000000000' is not a 32-bit integer"},
        {"class\nset duration 1 2", "2: parameter 'duration': expected 1 integer, got 2"},
        {"class\nset color 256 0 0 0", "2: parameter 'color': '256' is not a colour byte 0 to 255"},
        {"class\nset color 1 2 3",
         "2: parameter 'color': expected 4 colour bytes or one 32-bit colour, got 3"},
        {"spawn-at 1 2 3",
         "1: no class to work on: make one with 'class' (or pick one with 'use NAME')"},
        {"class\nspawn-at 1 2", "2: expected 'spawn-at X Y Z [DX DY DZ]', got 2 arguments"},
        {"class\nspawn-at 1 2 3 4", "2: expected 'spawn-at X Y Z [DX DY DZ]', got 4 arguments"},
        {"class\nspawn 1 2 3", "2: expected 'spawn F0 ... F14 (15 numbers)', got 3 arguments"},
        {"class\nspawn-at 1 x 3", "2: expected a number, got 'x'"},
        {"class\nsetup " + longName + " f m", "2: class name is longer than 63 characters"},
        {"class\nsetup n " + longPath + " m", "2: file name is longer than 255 characters"},
        {"class\nsetup n f " + longName, "2: module name is longer than 63 characters"},
        {"class\nsave " + longPath, "2: file name is longer than 255 characters"},
        {"class\nsetup a b c missing", "2: no class set up as 'missing' to chain after"},
        {"var \"open 1", "1: a quoted text is not closed"},
        {"var x\\q 1", "1: unknown escape; expected \\xHH, \\\\ or \\\""},
        {"var x\\x00 1", "1: \\x00 cannot stand in a text"},
        {std::string("var a\0b 1", 9), "1: a zero byte cannot stand in a scene line"},
        {"var x one", "1: expected a 32-bit integer for variable 'x', got 'one'"},
        {"fail-effect -1", "1: expected a count of 0 or more, got '-1'"},
        {"class\nobject a\nobject a", "3: there is an object 'a' already"},
        {"class\ndelete-object a", "2: there is no object 'a'"},
        {"class\nobject a\ndelete-class",
         "3: the class still has 1 object(s): delete them before the class"},
        {"class\napply missing.txt", "2: cannot open autosave file 'missing.txt'"},
        {"class\napply alien.txt", "2: alien.txt:1: expected '// *** Module autosave ***'"},
        {"class\napply bad.txt",
         "2: bad.txt:4: parameter 'height': 'tall' is not a number that fits a float"},
        {"use nobody", "1: no class set up as 'nobody'"},
        {"class\nsetup x f m\nsetup x f m x", "3: a class cannot be chained after itself"},
        {"class\napply empty.txt", "2: empty.txt: empty, expected '// *** Module autosave ***'"},
        {"class\napply folder.txt", "2: 'folder.txt' is a folder, not an autosave file"},
        {"class\napply zero.txt", "2: zero.txt:2: a zero byte in the line: it cannot be read back"},
        {"class\napply cr.txt",
         "2: cr.txt:2: a carriage return in the line: it cannot be read back"},
        {"class\nset duration 08x", "2: parameter 'duration': '08x' is not a 32-bit integer"},
        {"class\nset radius " + hugeWord, "2: parameter 'radius': '" + std::string(80, 'w') +
                                              "...' is not a number that fits a float"},
    };
    for (const BadScene& bad : cases) {
        HostResult result = run("", bad.scene);
        EXPECT_EQ(result.status, 2) << bad.scene;
        // The text is compared in full, so a second message or a missing line break fails as well.
        EXPECT_EQ(result.err, std::string("rokhost: test.scene:") + bad.message + "\n")
            << bad.scene;
        EXPECT_NE(result.out.find("no leaks"), std::string::npos)
            << "the host cleans up after an error";
    }
}

// Covers the statuses apart: 3 for a plug-in that cannot be used, 4 for a leak, 1 for a wrong
// command line and 2 for a scene that cannot be read.
TEST_F(HostRun, PluginProblemsAndLeaksHaveTheirOwnStatus) {
    HostResult missing = run("--plugin ./nowhere.so", "class\n");
    EXPECT_EQ(missing.status, 3);
    EXPECT_NE(missing.err.find("cannot load plug-in './nowhere.so'"), std::string::npos)
        << missing.err;

    // This library can be loaded but exports no factory, so it gets past the load and fails at the
    // next step with the same status.
    HostResult noFactory = run("--plugin '" ROK_NO_FACTORY_PATH "'", "class\n");
    EXPECT_EQ(noFactory.status, 3);
    EXPECT_NE(noFactory.err.find("without CreateObjClass"), std::string::npos) << noFactory.err;

    // The class is deleted, so what remains is the plug-in's own block. The report names the file
    // and line of the allocation: moving that line in leaky.cpp means changing this text too.
    HostResult leaky = run("--plugin '" ROK_LEAKY_PATH "'", "class\ndelete-class\n");
    EXPECT_EQ(leaky.status, 4);
    EXPECT_NE(leaky.out.find("== leaks\noutstanding block from tests/plugins/leaky.cpp:10\n"),
              std::string::npos)
        << leaky.out;

    HostResult usage = run("--frobnicate", "");
    EXPECT_EQ(usage.status, 1);

    (void)!std::system(("mkdir '" + dir + "/folder.scene'").c_str());
    // Opening a folder for reading can succeed on Linux, so the host has to tell it apart from a
    // scene and say so.
    HostResult folder = run("folder.scene", "", false);
    EXPECT_EQ(folder.status, 2);
    EXPECT_EQ(folder.err, "rokhost: 'folder.scene' is a folder, not a scene\n");

    for (const char* option : {"--keep", "--svg", "--plugin"}) {
        // The option is the last word of the command line, so nothing is left to be its value.
        HostResult bare = run(option, "", false);
        EXPECT_EQ(bare.status, 1) << option;
        // Searching backwards from position 0 tests only the start of the text, so whatever
        // follows the first line is left open.
        EXPECT_EQ(bare.err.rfind(std::string("rokhost: ") + option + " needs a value\n", 0), 0u)
            << bare.err;
    }

    HostResult noScene = run("absent.scene", "", false);
    EXPECT_EQ(noScene.status, 2);
    EXPECT_NE(noScene.err.find("cannot open scene 'absent.scene'"), std::string::npos);
}

TEST_F(HostRun, IntegersAreDecimalOrHexadecimal) {
    // A leading zero does not mean octal: 010 is 10, not 8. The prefix 0x gives hexadecimal, also
    // after a minus sign, so 0x10 is 16 and -0x2 is -2.
    HostResult result =
        run("", "class\nset duration 010\nset fade 0x10\nset replicate -0x2\nparams\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find(" 3: duration = 10\n 4: fade = 16\n"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find(" 6: replicate = -2"), std::string::npos) << result.out;
}

TEST_F(HostRun, FailedClassLeavesNoCurrentClass) {
    // The host's check at load takes the first class; then null, a class, null.
    HostResult result = run("--plugin '" ROK_EVERY_OTHER_NULL_PATH "'",
                            "class\nclass\nsetup first f m\nclass\nsetup second f m first\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("test.scene:5: no class to work on"), std::string::npos)
        << result.err;
}

TEST_F(HostRun, UnwritableTranscriptIsAnError) {
    write("test.scene", "class\nparams\n");
    // Writing to /dev/full fails as on a full disk. The run helper always sends output to out.txt,
    // so the command is built here.
    std::string command = "cd '" + dir + "' && '" ROK_HOST_PATH "' test.scene >/dev/full 2>err.txt";
    int raw = std::system(command.c_str());
    // A transcript that was lost must not end in status 0, even though the scene itself ran
    // without an error.
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
    EXPECT_EQ(readFile(dir + "/err.txt"), "rokhost: the transcript could not be written\n");
}

// The lines of a transcript, each with its line break; a last line without one as it is.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        // end is moved past the line break so that the break stays with its line: "a\nb" gives
        // "a\n" and "b". An empty text gives no lines.
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

// Under AddressSanitizer the host's own crash handler is let run.
constexpr char kOwnSegvHandler[] = "ASAN_OPTIONS=allow_user_segv_handler=1 ";

// Crashes the host in a plug-in hook in two ways and checks the status, the report and the
// transcript. The stack overflow is the harder case, since a handler cannot run on a stack that is
// used up.
TEST_F(HostRun, CrashInAHookIsReportedAfterTheTranscriptUpToIt) {
    struct Case {
        const char* plugin;
        int status;  // 128 + the signal
        const char* report;
    };
    const Case cases[] = {
        {ROK_CRASHING_PATH, 128 + SIGILL,
         "rokhost: crash: signal SIGILL (illegal instruction) in the plug-in's "
         "CreateCustomDynamic, command 'spawn-at' at test.scene:4\n"},
        {ROK_STACK_OVERFLOW_PATH, 128 + SIGSEGV,
         "rokhost: crash: signal SIGSEGV (segmentation fault) in the plug-in's "
         "CreateCustomDynamic, command 'spawn-at' at test.scene:4\n"},
    };
    for (const Case& crash : cases) {
        // The refs line after the crash must leave no echo, and the comment line before it leaves
        // none either.
        HostResult result =
            run(std::string("--plugin '") + crash.plugin + "'",
                "class\nparams\n# a comment\nspawn-at 0 0 0\nrefs\n", true, kOwnSegvHandler);
        EXPECT_EQ(result.status, crash.status) << crash.plugin;
        // The report first on standard error (a shell may add its own line after it).
        EXPECT_EQ(result.err.substr(0, std::strlen(crash.report)), crash.report);
        // Everything printed before the crash, from the load line on, once.
        const std::vector<std::string> lines = linesOf(result.out);
        // Six lines: the load line, the echoes of class, params and spawn-at, and two lines
        // between the first two echoes whose text is left open. More would mean buffered output
        // written twice, fewer that some was lost.
        ASSERT_EQ(lines.size(), 6u) << result.out;
        // Only the start is compared, because more may follow the path on the load line.
        EXPECT_EQ(lines[0].rfind(std::string("== plug-in '") + crash.plugin + "'", 0), 0u);
        EXPECT_EQ(lines[1], "1> class\n");
        EXPECT_EQ(lines[4], "2> params\n");
        EXPECT_EQ(lines[5], "4> spawn-at 0 0 0\n");
    }
}

TEST_F(HostRun, CrashOfAPluginThreadLeavesWhatWasPrintedOnce) {
    // The plug-in's thread crashes while the host prints many lines, and, with the transcript
    // read only after a while, while the host waits in a write of it. The scene is long enough
    // (some 60 ms on this machine) that the host is still printing when the thread crashes.
    std::string scene = "class\nspawn-at 0 0 0\n";
    // The variable is never set; the command serves only to print output for as long as possible.
    for (int i = 0; i < 400000; ++i) scene += "show-var v\n";
    // The same plug-in and scene without a crash give the full transcript, which the crashed runs
    // are measured against.
    HostResult whole =
        run("--plugin '" ROK_THREAD_CRASH_PATH "'", scene, true, "ROK_CRASH_AFTER_MS=never ");
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::vector<std::string> expected = linesOf(whole.out);
    struct Crash {
        const char* after;  // ms
        bool whileWaiting;  // the transcript goes to a pipe read only after 0.2 s
    };
    // In the piped runs every delay is shorter than the 0.2 s before the reader starts, so the
    // crash can meet a host that is blocked on a full pipe. The unpiped delays are shorter,
    // because that host is never held up.
    const Crash crashes[] = {{"0", true},  {"30", true}, {"120", true},
                             {"0", false}, {"2", false}, {"5", false}};
    for (const Crash& crash : crashes) {
        // The reader sleeps before it takes anything, so a long transcript fills the pipe and the
        // host has to wait in its write.
        const std::string out = crash.whileWaiting ? " | (sleep 0.2; cat > out.txt)" : " > out.txt";
        const std::string command =
            "cd '" + dir + "' && ROK_CRASH_AFTER_MS=" + crash.after + " " + kOwnSegvHandler +
            "'" ROK_HOST_PATH "' --plugin '" ROK_THREAD_CRASH_PATH "' test.scene 2>err.txt" + out;
        (void)!std::system(command.c_str());
        const std::string shown = readFile(dir + "/out.txt");
        const std::string err = readFile(dir + "/err.txt");
        const std::string where =
            std::string(crash.after) + (crash.whileWaiting ? " ms, piped" : " ms");
        // A zero byte would show that part of a buffer was written before it was filled.
        EXPECT_EQ(shown.find('\0'), std::string::npos) << where;
        // An unpiped host may finish before its thread crashes. That is no failure, but then the
        // transcript must be complete.
        if (err.empty() && !crash.whileWaiting) {  // the scene ended first: all of it
            EXPECT_EQ(shown, whole.out) << where;
            continue;
        }
        // One report, first on standard error (a shell may add its own line after it).
        EXPECT_EQ(err.rfind("rokhost: crash: signal SIGILL (illegal instruction) ", 0), 0u)
            << where << ": " << err;
        // The search starts at position 1 to pass over the first report, so any hit is a second
        // one.
        EXPECT_EQ(err.find("rokhost: crash:", 1), std::string::npos) << where << ": " << err;
        // The lines printed before the crash, in order, each once: a beginning of the whole.
        const std::vector<std::string> lines = linesOf(shown);
        ASSERT_GE(lines.size(), 1u) << where << ": the load line is written";
        // Stops the test when more lines came than a whole run prints, so that the loop below
        // stays inside expected.
        ASSERT_LE(lines.size(), expected.size()) << where;
        std::size_t same = 0;
        while (same < lines.size() && lines[same] == expected[same]) ++same;
        // The message reads lines[same] only when the check fails, and then same is a valid index
        // in both lists.
        EXPECT_EQ(same, lines.size()) << where << ": line " << same + 1 << " is '" << lines[same]
                                      << "', not '" << expected[same] << "'";
        // The last line must be whole as well, so a crash may not cut the transcript in the middle
        // of a line.
        EXPECT_EQ(shown.back(), '\n') << where;
    }
}

TEST_F(HostRun, EveryHookIsReachableFromAScene) {
    HostResult result =
        run("",
            "class\nsetup a a.txt m\nclass\nsetup b b.txt m\nstatic-create 1 2 3\n"
            "load-data 9 8\nsave-data\ndata-size\ninfo\ncomments\nparam-changed radius\n"
            "identify CUSTOM\nset-class-id 7\nclass-id\nset-next a\nnext\nparam-at 0\n"
            "param-at 9\nadd-ref\nrelease\nobject o\nobject-data o load-2 1 2\n"
            "object-size o\nobject-class o\ndelete-object o\n");
    ASSERT_EQ(result.status, 0) << result.err;
    // The lamp refuses static creation, so the scene goes on after an E_FAIL result. The given
    // bytes 1 2 3 stand at the start of a buffer that is zero after them.
    constexpr char kStaticCreate[] =
        "5> static-create 1 2 3\n  result E_FAIL (0x80004005)\n  entity 0 0 0 0 0 0 0 0 0 0 0 0 0 "
        "0 0 0\n"
        "  data 01 02 03 00";
    for (const char* shown :
         {kStaticCreate, "6> load-data 9 8\n  data 09 08 00", "8> data-size\n  data size 0\n",
          "10> comments\n  comments \"\"\n", "12> identify CUSTOM\n  identify 1\n",
          "14> class-id\n  class ID 7\n", "16> next\n  next class 1 'a'\n",
          "17> param-at 0\n  record 0: 'radius' kind 3 = \"20.00000\"\n",
          "18> param-at 9\n  no record at 9\n", "22> object-data o load-2 1 2\n  data 01 02 00",
          "cursor moved by 0\n", "23> object-size o\n  data size 0, size 2 0\n",
          "24> object-class o\n  class 2 'b', name 'b'\n"})
        EXPECT_NE(result.out.find(shown), std::string::npos) << shown << "\n" << result.out;
}

TEST_F(HostRun, DataHooksGetABufferOfTheSizeThePluginAsksFor) {
    // Each save fills the plug-in's 1024 bytes; the load after it must see all of them zeroed
    // again past the bytes the scene gave, which a host buffer of fewer bytes cannot do.
    HostResult result =
        run("--plugin '" ROK_BIG_DATA_PATH "'",
            "class\nsave-data\nload-data 1 2\nstatic-create 3\nstatic-create\nobject o\n"
            "object-data o save\nobject-data o load 4\nobject-data o save-2\n"
            "object-data o load-2\ndata-size\nobject-size o\n");
    ASSERT_EQ(result.status, 0) << result.err;
    // The save commands matter as much as the loads. They leave the plug-in's bytes in the buffer,
    // shown as ab, so that a host that used it again without clearing it would be caught by the
    // next load.
    for (const char* shown :
         {"3> load-data 1 2\n  console \"class load: 1024 bytes, zeroed past the first 16\"\n  "
          "data 01 02 00",
          "console \"static: 1024 bytes, zeroed past the first 16\"\n  result S_OK",
          "5> static-create\n  console \"static: 1024 bytes, zeroed past the first 16\"\n",
          "7> object-data o save\n  data ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab",
          "8> object-data o load 4\n  console \"object load: 1024 bytes, zeroed past the first "
          "16\"\n",
          "10> object-data o load-2\n  console \"object load-2: 1024 bytes, zeroed past the first "
          "16\"\n",
          "11> data-size\n  data size 1024\n",
          "12> object-size o\n  data size 1024, size 2 1024\n"})
        EXPECT_NE(result.out.find(shown), std::string::npos) << shown << "\n" << result.out;
    EXPECT_EQ(result.out.find("not 0"), std::string::npos) << result.out;
}

// The limit is 1024 * 1024 = 1048576 bytes, and 1048577 is the first size over it. The plug-in
// reports whatever its size parameter holds.
TEST_F(HostRun, DataLargerThanTheHostsLimitIsRefusedBeforeAnyHookRuns) {
    // 0xFFFFFFFF must be reported as 4294967295: read as a signed number it would be -1 and slip
    // under the limit. The object cases set the size after the object exists, so it has to be
    // asked for at each call.
    const std::vector<BadScene> cases = {
        {"class\nset size 1048577\nsave-data",
         "3: the class's data size 1048577 is over the host's limit of 1048576 bytes"},
        {"class\nset size 0xFFFFFFFF\nload-data 1",
         "3: the class's data size 4294967295 is over the host's limit of 1048576 bytes"},
        {"class\nset size 2000000\nstatic-create",
         "3: the class's data size 2000000 is over the host's limit of 1048576 bytes"},
        {"class\nobject o\nset size 1048577\nobject-data o save",
         "4: the object's data size 1048577 is over the host's limit of 1048576 bytes"},
        {"class\nobject o\nset size 1048577\nobject-data o load-2 1",
         "4: the object's data size 2 1048577 is over the host's limit of 1048576 bytes"},
    };
    for (const BadScene& bad : cases) {
        HostResult result = run("--plugin '" ROK_BIG_DATA_PATH "'", bad.scene);
        EXPECT_EQ(result.status, 2) << bad.scene;
        EXPECT_EQ(result.err, std::string("rokhost: test.scene:") + bad.message + "\n")
            << bad.scene;
        // The plug-in's hooks print a console line and the host prints the data after them, so
        // neither text may appear.
        EXPECT_EQ(result.out.find("bytes, zeroed"), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("  data "), std::string::npos) << "no hook ran\n" << result.out;
    }
    // At the limit the hooks run.
    HostResult limit =
        run("--plugin '" ROK_BIG_DATA_PATH "'", "class\nset size 1048576\nsave-data\nload-data\n");
    EXPECT_EQ(limit.status, 0) << limit.err;
    EXPECT_NE(limit.out.find("console \"class load: 1048576 bytes, zeroed past the first 16\""),
              std::string::npos)
        << limit.out;
}

TEST_F(HostRun, RecordsBoundToNoValueAreNeverWrittenThrough) {
    const std::string plugin = "--plugin '" ROK_NULL_VALUE_PATH "'";
    // One record without a value is numeric and the other a text; both must be refused before
    // anything is written.
    for (const char* name : {"unbound", "unbound_text"}) {
        HostResult refused = run(plugin, std::string("class\nset ") + name + " 5\n");
        EXPECT_EQ(refused.status, 2) << name;
        EXPECT_EQ(refused.err, std::string("rokhost: test.scene:2: parameter '") + name +
                                   "' is bound to no value: the host cannot write it\n");
        EXPECT_NE(refused.out.find("no leaks"), std::string::npos) << refused.out;
    }
    // apply sets what it can and says which records it passed over.
    write("mixed.txt",
          "// *** Module autosave ***\nmodule = m\nunbound = 5\nbound = 7\nunbound_text = ab\n");
    // The bound record stands between the two unbound ones in the file, so passing over the first
    // must not stop the reading.
    HostResult applied = run(plugin, "class\napply mixed.txt\nparam-at 0\n");
    ASSERT_EQ(applied.status, 0) << applied.err;
    // Only "bound" counts as a setting applied, and the module name is mentioned apart from that
    // count.
    EXPECT_NE(applied.out.find("  host applies 1 settings and the module name\n"
                               "  host skips unbound, unbound_text: bound to no value\n"),
              std::string::npos)
        << applied.out;
    // Reading the record back shows that 7 really reached the plug-in's variable.
    EXPECT_NE(applied.out.find("record 0: 'bound' kind 2 = \"7\""), std::string::npos)
        << applied.out;
}

TEST_F(HostRun, DefaultPathsThatCannotBeLookedAtAreNoCrash) {
    // A copy of the host whose default plug-in beside it is a link to itself: looking at it
    // fails (too many levels of links), and the host goes on with the plug-in the user named.
    const std::string built = ROK_HOST_PATH;
    // The folder is the path up to its last slash, so the built path has to hold one.
    const std::string builtFolder = built.substr(0, built.rfind('/'));
    // The copy needs the qv libraries beside it, and the star stands outside the quotes so that
    // the shell expands it. A link's target is looked up from the link's own folder, so
    // tul_lamp1.so inside bin points at itself.
    const std::string copy = "mkdir '" + dir + "/bin' && cp '" + built + "' '" + builtFolder +
                             "'/qv*.so '" + dir + "/bin/' && ln -s tul_lamp1.so '" + dir +
                             "/bin/tul_lamp1.so'";
    ASSERT_EQ(std::system(copy.c_str()), 0) << copy;
    write("test.scene", "class\n");
    // The run helper starts the built host, while this test needs the copy, so it makes its own
    // command.
    const std::string command = "cd '" + dir + "' && bin/rokhost --plugin '" + builtFolder +
                                "/tul_lamp1.so' test.scene >out.txt 2>err.txt";
    int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0) << readFile(dir + "/err.txt");
    // An empty error output shows that the failed look at the default was not even reported, since
    // another plug-in was named.
    EXPECT_EQ(readFile(dir + "/err.txt"), "");
    EXPECT_NE(readFile(dir + "/out.txt").find("  factory: class 1\n"), std::string::npos);
}

TEST_F(HostRun, SvgExtentTooFineForItsTicksIsRefused) {
    // 16 units wide at 1e17: a tick step there is below the numbers' own precision.
    for (const char* extent :
         {"1e17,0,100000000000000016,16", "0,1e17,16,100000000000000016", "1,1,1.000000001,2"}) {
        // In the first two cases one side is 16 long at 1e17, a share of 1.6e-16. In the third the
        // width is 1e-09 at a coordinate near 1. All are far below 1e-05, and one side too fine is
        // enough.
        HostResult refused = run(std::string("--svg x.svg --svg-extent ") + extent, "class\n");
        EXPECT_EQ(refused.status, 1) << extent;
        EXPECT_EQ(refused.err, std::string("rokhost: --svg-extent '") + extent +
                                   "': its width and height must each be at least 1e-05 of its "
                                   "largest coordinate, or its ticks cannot be told apart\n");
    }
    // Wide enough for its place: drawn, with distinct ticks.
    HostResult drawn = run("--quiet --svg far.svg --svg-extent 1e17,0,1.0001e17,1e13", "class\n");
    // Here the width is 1e13 at about 1e17, a share of 1e-04, which is above the bound.
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    std::string svg = readFile(dir + "/far.svg");
    // Both ends of the axis must show as different texts; ticks rounded to the same text would be
    // useless on the picture.
    EXPECT_NE(svg.find(">1e+17</text>"), std::string::npos) << svg;
    EXPECT_NE(svg.find(">1.0001e+17</text>"), std::string::npos) << svg;
}

// The lines of text that start as the echo of scene line 7 does.
std::vector<std::string> linesLikeLineSeven(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("7> ", 0) == 0) found.push_back(line);
    return found;
}

// Puts line breaks into the class, record and setup names, each followed by text that looks like
// the echo of a seventh line. The host must print such a break as a backslash and an n, which
// keeps every name on its own line.
TEST_F(HostRun, LineBreaksInNamesNeverForgeTranscriptLines) {
    // Six scene lines: any line "7> ..." would be forged by a name.
    HostResult result = run("--plugin '" ROK_LINE_BREAK_NAMES_PATH "'",
                            "class\nobject first\nobject-class first\ndelete-object first\n"
                            "setup \"a\\x0A7> spawn-at 0 0 0\" f.txt m\nparam-at 0\n");
    ASSERT_EQ(result.status, 0) << result.err;
    // The host's own lines, before the console that is copied as the plug-in printed it.
    const std::string hostLines = result.out.substr(0, result.out.find("\n== console\n"));
    EXPECT_EQ(linesLikeLineSeven(hostLines), std::vector<std::string>()) << result.out;
    for (const char* shown :
         {"  object 'first' of class 'lamp\\n7> spawn-at 0 0 0'",
          "  class 1, name 'lamp\\n7> spawn-at 0 0 0'", "  class ID 1\n6> param-at 0\n",
          "  record 0: 'label\\n7> spawn-at 0 0 0' kind 14"})
        EXPECT_NE(hostLines.find(shown), std::string::npos) << shown << "\n" << result.out;

    // The validator's lines name records too, in its reasons.
    HostResult validated =
        run("validate --include state.roundtrip '" ROK_LINE_BREAK_NAMES_PATH "'", "", false);
    // The validator is run without a scene, and only the check whose reason names a record is
    // included.
    EXPECT_EQ(linesLikeLineSeven(validated.out), std::vector<std::string>()) << validated.out;
    EXPECT_NE(validated.out.find("label\\n7> spawn-at 0 0 0"), std::string::npos) << validated.out;
}

TEST_F(HostRun, HelpListsEveryCommandAndAFactoryWithoutClassesIsRefused) {
    HostResult help = run("--help", "", false);
    EXPECT_EQ(help.status, 0);
    // A sample of the forms is enough here; the next test compares the whole list.
    for (const char* form :
         {"setup NAME FILE MODULE [NEXT]", "static-create [BYTES...]", "object-data NAME HOOK",
          "param-at INDEX", "set-next [NAME]", "comments", "release"})
        EXPECT_NE(help.out.find(form), std::string::npos) << form;
    // The factory is there but gives null when the host tries it at load, so the plug-in is
    // refused with status 3 before any scene line runs.
    HostResult refused = run("--plugin '" ROK_NULL_FACTORY_PATH "'", "class\n");
    EXPECT_EQ(refused.status, 3);
    EXPECT_NE(refused.err.find("CreateObjClass gave no class (null)"), std::string::npos)
        << refused.err;
}

TEST_F(HostRun, HelpInASceneShowsCommandsAsNotesWithoutAClass) {
    HostResult result = run("", "help spawn-at\nhelp\n");
    ASSERT_EQ(result.status, 0) << result.err;
    // The first help shows one command and the second starts the full list. Neither needs a class,
    // and both answers are indented as notes.
    EXPECT_NE(result.out.find("1> help spawn-at\n"
                              "  spawn-at X Y Z [DX DY DZ]          the same, from a position and "
                              "an offset\n2> help\n  class                              make a "
                              "class with the plug-in's factory\n"),
              std::string::npos)
        << result.out;
    // Every command, as --help lists them.
    HostResult help = run("--help", "", false);
    // The list of commands is cut out of the --help text: from its heading to the end, then past
    // the heading's own line. The scene's help must print the same lines, so the two cannot drift
    // apart.
    std::string commands = help.out.substr(help.out.find("scene commands"));
    commands = commands.substr(commands.find('\n') + 1);
    EXPECT_NE(result.out.find("2> help\n" + commands), std::string::npos) << result.out;

    HostResult unknown = run("", "help bogus\n");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err, "rokhost: test.scene:1: no command 'bogus' to help with\n");
    HostResult quiet = run("--quiet", "help\n");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out.find("make a class"), std::string::npos) << "notes stay out under --quiet";
}

TEST_F(HostRun, SvgShowsEveryLightWithNonLocalOnesMarked) {
    // The settings apply to spawns after them, so the first light is local and the second is not.
    HostResult result =
        run("--quiet --svg lights.svg",
            "class\nspawn-at 5 0 5\nset non_local 1\nset radius 8\nspawn-at -5 0 -5\n");
    ASSERT_EQ(result.status, 0) << result.err;
    std::string svg = readFile(dir + "/lights.svg");
    EXPECT_EQ(svg.compare(0, 4, "<svg"), 0);
    std::smatch found;
    std::regex circle("<circle class=\"light\"");
    // The distance between the first match and the end iterator is the number of matches, here one
    // circle per light.
    EXPECT_EQ(
        std::distance(std::sregex_iterator(svg.begin(), svg.end(), circle), std::sregex_iterator()),
        2);
    EXPECT_NE(svg.find(">#1, y 0</text>"), std::string::npos);
    EXPECT_NE(svg.find(">#2 non-local, y 0</text>"), std::string::npos);
    EXPECT_NE(svg.find("stroke-dasharray"), std::string::npos);
    EXPECT_NE(svg.find("x (world units)"), std::string::npos);
    // Both lights have the default colour 255 255 255 255, so the legend has one entry with a
    // count of 2.
    EXPECT_NE(svg.find(">0xFFFFFFFF (2)</text>"), std::string::npos)
        << "the legend counts each colour";

    // A fixed extent gives the same axes whatever the lights; stacked lights share a label.
    HostResult fixed =
        run("--quiet --svg fixed.svg --svg-extent -100,-100,100,100",
            "class\nspawn-at 1 0 1\nspawn-at 1 2 1\nspawn-at 1.2 0 1\nspawn-at 7 0 1\n");
    ASSERT_EQ(fixed.status, 0) << fixed.err;
    std::string stacked = readFile(dir + "/fixed.svg");
    // The extent is 200 units wide on a plot of 540, or 2.7 per unit. Lights #1 and #3 are 0.2
    // units apart, about half a pixel, so they share a label that gives the range of their
    // heights.
    EXPECT_NE(stacked.find(">3 lights #1-#3, y 0 to 2</text>"), std::string::npos) << stacked;
    // A light a few units off the stack gets its own label, moved clear of the stack's.
    auto labelY = [&](const std::string& label) {
        std::smatch at;
        // The label goes into the pattern as it is, so it must not hold characters with a meaning
        // in a regular expression, such as brackets.
        std::regex text("<text x=\"[-0-9.]+\" y=\"([-0-9.]+)\"[^>]*>" + label + "</text>");
        return std::regex_search(stacked, at, text) ? std::stod(at[1]) : -1e9;
    };
    // Light #4 lies about 16 pixels to the side, too near for two labels on one line, so they must
    // be at least 14 apart in height.
    EXPECT_GE(std::fabs(labelY("#4, y 0") - labelY("3 lights #1-#3, y 0 to 2")), 14.0) << stacked;
    EXPECT_NE(stacked.find(">-100</text>"), std::string::npos);
    EXPECT_NE(stacked.find(">100</text>"), std::string::npos);
    // The left edge 5 is beyond the right edge 1, which is a wrong command line and not a scene
    // error.
    HostResult bad = run("--svg x.svg --svg-extent 5,0,1,1", "");
    EXPECT_EQ(bad.status, 1);
}

// Every number attribute name="N" of the elements of class kind, in order.
std::vector<double> attributes(const std::string& svg, const std::string& kind,
                               const std::string& name) {
    std::vector<double> found;
    // The pattern expects class as the first attribute and stays inside one tag. The space before
    // the name keeps "r" from matching the end of a longer attribute name.
    const std::regex element("<[a-z]+ class=\"" + kind + "\"[^>]* " + name + "=\"([-0-9.]+)\"");
    for (auto at = std::sregex_iterator(svg.begin(), svg.end(), element);
         at != std::sregex_iterator(); ++at)
        found.push_back(std::stod((*at)[1]));
    return found;
}

// Follows spawns that give no light, from the reason shown for each to the count of those left
// out, and then checks how overlapping lights are drawn.
TEST_F(HostRun, SvgMarksSpawnsWithoutALightAndNamesTheRun) {
    // One light, one spawn held back by the plug-in, one whose effect call fails.
    const std::string scene =
        "class\nspawn-at 5 0 5\nset non_local 1\nvar n_LocalOnly 1\nspawn-at 20 0 20\n"
        "set non_local 0\nvar n_LocalOnly 0\nfail-effect\nspawn-at -20 2 -20\n";
    // The first spawn gives a light. The second is held back because non_local and n_LocalOnly are
    // both 1. Both are reset before the third, whose effect call fail-effect makes fail, so each
    // lost spawn has one cause.
    HostResult result = run("--svg lights.svg", scene);
    ASSERT_EQ(result.status, 0) << result.err;
    std::string svg = readFile(dir + "/lights.svg");
    // The title joins the scene's file name and the plug-in's name, so that a picture can be
    // traced to its run.
    EXPECT_NE(svg.find("font-size=\"15\">test.scene with tul_lamp1"), std::string::npos) << svg;
    EXPECT_NE(svg.find("1 light(s) kept, 2 spawn(s) without a light"), std::string::npos);
    const std::regex cross("<path class=\"lost\"");
    EXPECT_EQ(
        std::distance(std::sregex_iterator(svg.begin(), svg.end(), cross), std::sregex_iterator()),
        2);
    for (const char* shown :
         {">held back, y 0</text>", ">effect failed, y 2</text>", ">held back (1)</text>",
          ">effect failed (1)</text>", ">0xFFFFFFFF (1)</text>", ">#1, y 0</text>"})
        EXPECT_NE(svg.find(shown), std::string::npos) << shown << "\n" << svg;

    // The same without the calls recorded: the host knows only that no light came.
    HostResult quiet = run("--quiet --svg quiet.svg", scene);
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    // Both reasons fall together into one entry with a count of 2.
    EXPECT_NE(readFile(dir + "/quiet.svg").find(">no light (quiet) (2)</text>"), std::string::npos);
    // Past the first 1,000 the crosses are only counted; on one spot they share one label.
    std::string many = "class\nset non_local 1\nvar n_LocalOnly 1\n";
    // 1003 spawns on one spot: 1000 are drawn and 3 only counted, while the title still gives the
    // full 1003.
    for (int i = 0; i < 1003; ++i) many += "spawn-at 1 0 1\n";
    HostResult counted = run("--quiet --svg many.svg", many);
    ASSERT_EQ(counted.status, 0) << counted.err;
    svg = readFile(dir + "/many.svg");
    for (const char* shown : {">no light (quiet) (1000)</text>", ">and 3 more, not drawn</text>",
                              ">1000 no light, y 0</text>", "1003 spawn(s) without a light"})
        EXPECT_NE(svg.find(shown), std::string::npos) << shown;

    // Overlapping lights: every fill is faint and drawn before every outline; the fitted
    // picture keeps a margin around the circles (the plot spans 70 to 610 in x).
    HostResult overlapping = run("--quiet --svg overlap.svg",
                                 "class\nset radius 30\nspawn-at 0 0 0\nspawn-at 20 0 0\n"
                                 "spawn-at 10 0 15\nset radius 5\nspawn-at 10 0 5\n");
    ASSERT_EQ(overlapping.status, 0) << overlapping.err;
    svg = readFile(dir + "/overlap.svg");
    const std::vector<double> x = attributes(svg, "outline", "cx");
    const std::vector<double> r = attributes(svg, "outline", "r");
    // Both lists are checked for size first, because the loop below uses one index for the two.
    ASSERT_EQ(x.size(), 4u) << svg;
    ASSERT_EQ(r.size(), 4u);
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Each circle must keep 10 clear of the plot's edges, so it has to lie between 80 and 600.
        EXPECT_GE(x[i] - r[i], 70.0 + 10) << i;
        EXPECT_LE(x[i] + r[i], 610.0 - 10) << i;
    }
    for (double opacity : attributes(svg, "light", "fill-opacity")) EXPECT_LE(opacity, 0.3);
    // SVG paints in document order, so when the last fill comes before the first outline, no fill
    // can cover an outline.
    EXPECT_LT(svg.rfind("<circle class=\"light\""), svg.find("<circle class=\"outline\""));
}

}  // namespace

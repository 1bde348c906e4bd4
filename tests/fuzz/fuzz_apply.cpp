// Fuzz target: the reference host's reader of autosave files. A file it refuses changes
// nothing; for a file it accepts, save-apply-save gives the same bytes again.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "qvStandin.h"
#include "scene/runner.h"
#include "tulLamp1.h"

namespace {

// Opened in binary so that comparing two results compares the files byte for byte; an empty or
// unopenable file gives an empty string.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Aborts on a broken rule, since libFuzzer reports a crash, not a return value, as a finding.
void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz_apply: %s\n", what);
    std::abort();
}

// The error text is dropped: a false result may be a plain refusal, and the caller decides whether
// that matters.
bool runScene(SceneRunner& runner, const std::string& text) {
    std::istringstream scene(text);
    std::string error;
    return runner.run(scene, "fuzz", error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Static, so one directory is made on the first call and its files are overwritten by later
    // inputs.
    static std::string dir = [] {
        char pattern[] = "/tmp/rok_fuzz_apply_XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the apply below opens it.
    std::ofstream(dir + "/input.txt", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    qvObj_Reset();  // each input starts from a clean host
    qvEffect_Reset();
    qvMemLeak_Reset();
    qvKernel_ClearConsole();
    std::FILE* sink = std::fopen("/dev/null", "w");
    {
        // The inner block destroys the runner before the sink it was given is closed.
        SceneRunner runner(&CreateObjClass, sink, RunOptions{true, 16, false});
        require(runScene(runner, "class\nsave " + dir + "/before.txt\n"), "the set-up failed");
        bool accepted = runScene(runner, "apply " + dir + "/input.txt\n");
        require(runScene(runner, "save " + dir + "/after.txt\n"), "the save failed");
        if (!accepted) {
            require(readAll(dir + "/before.txt") == readAll(dir + "/after.txt"),
                    "a refused file changed the class");
        } else {
            // Compares two saves, not the input with a save, so an accepted input may be spelt
            // differently from what the host writes.
            require(runScene(runner,
                             "class\napply " + dir + "/after.txt\nsave " + dir + "/again.txt\n"),
                    "the host's own file was refused");
            require(readAll(dir + "/after.txt") == readAll(dir + "/again.txt"),
                    "save-apply-save differs");
        }
        require(runner.finish(), "the leak tracker is not balanced");
    }
    std::fclose(sink);
    return 0;
}

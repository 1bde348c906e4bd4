// Fuzz target: whole scenes through the reference host's runner, with the omni-light plug-in
// built in. Whatever the scene does, the host ends with the leak tracker balanced. Scenes run
// in a folder of their own, and inputs that name another folder are passed over, so that
// a fuzzed save or backup never writes outside it. The runner leaves the fuzzer's crash
// handlers in place (no crash report of its own), so that a crashing input is kept.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "qvStandin.h"
#include "scene/runner.h"
#include "tulLamp1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static bool inFolder = [] {
        char pattern[] = "/tmp/rok_fuzz_runner_XXXXXX";
        const char* made = mkdtemp(pattern);
        return made != nullptr && chdir(made) == 0;
    }();
    if (!inFolder) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    // No path separators in any form: not as bytes, nor as \x escapes the scene may spell.
    if (text.find_first_of("/\\") != std::string::npos) return 0;
    std::istringstream scene(text);
    qvObj_Reset();  // each input starts from a clean host
    qvEffect_Reset();
    qvMemLeak_Reset();
    qvKernel_ClearConsole();
    std::FILE* sink = std::fopen("/dev/null", "w");
    bool balanced;
    {
        SceneRunner runner(&CreateObjClass, sink, RunOptions{false, 64, false});
        std::string error;
        runner.run(scene, "fuzz", error);
        balanced = runner.finish();
    }
    std::fclose(sink);
    if (!balanced) {
        std::fprintf(stderr, "fuzz_runner: the leak tracker is not balanced\n");
        std::abort();
    }
    return 0;
}

// Shared helpers for the tests: a fixture that gives each test a clean stand-in host, the
// host calls as readable lines, and the vtable entry that a pointer to a virtual member
// function names (Itanium C++ ABI: the pointer holds 1 + the entry's byte offset).
#ifndef ROK_TEST_SUPPORT_H
#define ROK_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "qvStandin.h"
#if defined(ROK_PLATFORM_SEAMS)
#include "rokPlatformSeams.h"
#endif

// The interface takes its texts as char*, which the library only reads: a writable copy of
// a text, alive until the end of the full expression that made it.
class Text {
public:
    explicit Text(const std::string& text) : bytes_(text) {}
    operator char*() { return &bytes_[0]; }

private:
    std::string bytes_;
};

// The host call as one line, e.g. "SetVar n_CusReateClassID 1" or "Alloc site:50".
inline std::string describeCall(const qvCall& call) {
    char line[1024];
    switch (call.kind) {
        case QV_CALL_PRINT:
            std::snprintf(line, sizeof line, "Print \"%s\"", call.text);
            break;
        case QV_CALL_OMNI_LIGHT:
            std::snprintf(line, sizeof line, "OmniLight (%g %g %g) %g %g %d %d 0x%08X %d%s",
                          call.light.position[0], call.light.position[1], call.light.position[2],
                          call.light.radius, call.light.height, call.light.duration,
                          call.light.fade, call.light.color, call.light.replicate,
                          call.address == nullptr ? " -> null" : "");
            break;
        case QV_CALL_MEM_ALLOC:
            std::snprintf(line, sizeof line, "Alloc %s:%d", call.text, call.line);
            break;
        case QV_CALL_MEM_ALLOC_FAILED:
            std::snprintf(line, sizeof line, "AllocFailed %u %s:%d", call.number, call.text,
                          call.line);
            break;
        case QV_CALL_MEM_FREE:
            std::snprintf(line, sizeof line, "Free");
            break;
        case QV_CALL_ALLOC_VAR:
            std::snprintf(line, sizeof line, "AllocVar %s %d", call.text, call.value);
            break;
        case QV_CALL_SET_VAR:
            std::snprintf(line, sizeof line, "SetVar %s %d", call.text, call.value);
            break;
        case QV_CALL_GET_VAR:
            std::snprintf(line, sizeof line, "GetVar %s", call.text);
            break;
        case QV_CALL_DYNAMIC_EVENT:
            std::snprintf(line, sizeof line, "DynamicEvent");
            break;
        default:
            std::snprintf(line, sizeof line, "kind %d", call.kind);
            break;
    }
    return line;
}

// Every recorded call of the given kinds (all kinds when none is given), as lines.
inline std::vector<std::string> recordedCalls(const std::vector<int32_t>& kinds = {}) {
    std::vector<std::string> lines;
    for (int32_t i = 0; i < qvRecord_Count(); ++i) {
        const qvCall* call = qvRecord_At(i);
        bool wanted = kinds.empty();
        for (int32_t kind : kinds) wanted = wanted || call->kind == kind;
        if (wanted) lines.push_back(describeCall(*call));
    }
    return lines;
}

inline std::vector<std::string> leakReports() {
    return recordedCalls({QV_CALL_MEM_ALLOC, QV_CALL_MEM_ALLOC_FAILED, QV_CALL_MEM_FREE});
}

inline void resetHost() {
    qvRecord_Clear();
    qvRecord_SetEnabled(1);
    qvKernel_ClearConsole();
    qvKernel_SetEcho(0);
    qvEffect_Reset();
    qvMemLeak_Reset();
    qvObj_Reset();
#if defined(ROK_PLATFORM_SEAMS)
    rokPlatform_FailAllocation(0);
    rokPlatform_FailLock(0);
    rokPlatform_FailReplace(0);
    rokPlatform_FailCopyRead(0);
    rokPlatform_FailCopyWrite(0);
    rokPlatform_SetClock(nullptr);
#endif
}

// A clean stand-in host before each test, and no tracked block left behind after it.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override { resetHost(); }
    void TearDown() override {
        EXPECT_EQ(qvMemLeak_OutstandingCount(), 0) << "a tracked block was not released";
        EXPECT_EQ(qvMemLeak_UnknownFreeCount(), 0) << "a block was released that was never tracked";
    }
};

// A fresh, empty folder of the test's own under the system's temporary folder.
inline std::string makeTempDir(const char* prefix) {
    namespace fs = std::filesystem;
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path dir = fs::temp_directory_path() / (prefix + std::to_string(seed()));
        std::error_code error;
        if (fs::create_directory(dir, error)) return dir.generic_string();  // "/" on every system
    }
    return "";
}

inline void removeTree(const std::string& dir) {
    std::error_code error;
    std::filesystem::remove_all(dir, error);
}

// The names in a folder, sorted.
inline std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The text line break of the platform, as an autosave file holds it.
#if defined(_WIN32)
constexpr char kLineBreak[] = "\r\n";
#else
constexpr char kLineBreak[] = "\n";
#endif

// The text with each "\n" written as the platform's line break.
inline std::string withLineBreaks(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += kLineBreak;
        else
            out += c;
    }
    return out;
}

// The vtable entry that a pointer to a virtual member function refers to.
template <typename MemberFunction>
long vtableEntry(MemberFunction function) {
    struct Representation {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    } representation;
    static_assert(sizeof(MemberFunction) == sizeof(Representation), "Itanium member pointers");
    std::memcpy(&representation, &function, sizeof representation);
    if ((representation.pointer & 1) == 0) return -1;  // not virtual
    return static_cast<long>((representation.pointer - 1) / sizeof(void*));
}

// The specified slot k >= 1 is vtable entry k + 1: a virtual destructor takes two entries.
template <typename MemberFunction>
long slotOf(MemberFunction function) {
    long entry = vtableEntry(function);
    return entry < 2 ? -1 : entry - 1;
}

#endif  // ROK_TEST_SUPPORT_H

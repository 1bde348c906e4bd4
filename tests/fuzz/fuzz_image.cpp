// Fuzz target: the plug-in file reader over any bytes, then the host's refusal line for three
// host builds, every binary.* check and the owner of every exported name. Nothing may read
// outside the bytes (ASan), the refusal and every check's reason are one line, and a file a
// host would drive has the factory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "binary/checks.h"
#include "binary/image.h"
#include "binary/refusal.h"

namespace {

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz_image: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace binary;
    const ImageInfo info = readImage(data, size);
    require(info.fileSize == size, "the size is not the input's");
    const HostBuild hosts[] = {
        thisHostBuild(),
        {FileKind::Pe, false, kPeMachineI386, true, true},
        {FileKind::Pe, false, kPeMachineI386, true, false},
    };
    for (const HostBuild& host : hosts) {
        std::string line = refusal(info, host);
        require(line.find('\n') == std::string::npos, "a refusal of more than one line");
        require(!line.empty() || exportsFactory(info), "a file without the factory is driven");
    }
    for (const BinaryCheck& check : binaryChecks()) {
        std::string reason = check.run(info).reason;
        require(!reason.empty(), "a check without a reason");
        require(reason.find('\n') == std::string::npos, "a reason of more than one line");
    }
    for (const std::string& name : info.exports) cppNameOwner(name);
    pluginAbi(info);
    describe(info);
    return 0;
}

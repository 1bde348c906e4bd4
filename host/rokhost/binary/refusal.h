// refusal.h: whether a host can drive a plug-in file, from its ImageInfo alone, before any
// attempt to load it; and if not, one line saying what was found and what was expected, for
// the host to print (rokhost exits 3 then). Nothing here loads the file.
#ifndef ROK_BINARY_REFUSAL_H
#define ROK_BINARY_REFUSAL_H

#include <cstdint>
#include <string>

#include "image.h"

namespace binary {

// What a host build can drive: files of one format, class and machine, in the C++ ABIs it
// reaches classes in.
struct HostBuild {
    FileKind format = FileKind::Elf;  // Pe or Elf
    bool is64 = true;
    std::uint16_t machine = 0;  // IMAGE_FILE_MACHINE_* or EM_*; 0: any
    bool drivesMsvc = false, drivesItanium = true;
};

// The build this code is compiled in: on Linux, ELF plug-ins of its own class and machine in
// the GNU C++ ABI; on Windows, PE DLLs of its own machine in both ABIs.
HostBuild thisHostBuild();

// "32-bit i386 Windows DLLs in the MSVC or GNU C++ ABI", ...
std::string describeHost(const HostBuild& host);

// Empty when the host can drive the file; otherwise one line, for example
//   built in the GNU C++ ABI (its exports are _ZN... names); this host drives MSVC-ABI plug-ins
//   a 64-bit x86-64 Windows DLL; this host drives 64-bit x86-64 ELF shared objects ...
std::string refusal(const ImageInfo& info, const HostBuild& host = thisHostBuild());

}  // namespace binary

#endif  // ROK_BINARY_REFUSAL_H

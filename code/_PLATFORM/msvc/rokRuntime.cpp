// What the compiler expects of a runtime in every module: _fltused, the stack probe for
// frames over one page, global operator new and delete, type_info's vtable for the run-time
// type information, and the static initialisers' walk.
#include <cstddef>
#include <cstdlib>
#include <new>

#include "rokStartup.h"

extern "C" int _fltused = 0;  // the compiler refers to it from every unit that uses floats

// Stack probe: called with the frame size in EAX; touches each page from the current top of
// the stack down to the new one, so that the guard page moves in order, then lowers ESP by
// the size itself and returns to the caller with EAX unchanged and ECX preserved.
asm(R"(
    .text
    .globl __chkstk
    .def __chkstk; .scl 2; .type 32; .endef
__chkstk:
    pushl %ecx
    leal 8(%esp), %ecx         # the caller's stack top, above the return address
1:  cmpl $0x1000, %eax
    jb 2f
    subl $0x1000, %ecx
    testl %ecx, (%ecx)         # touch the next page down
    subl $0x1000, %eax
    jmp 1b
2:  subl %eax, %ecx
    testl %ecx, (%ecx)         # touch the new top
    leal 4(%esp), %eax         # where the return address lies
    movl %ecx, %esp            # the new stack top
    movl -4(%eax), %ecx        # ECX as the caller had it
    pushl (%eax)               # the return address, onto the new top
    subl %esp, %eax            # the size again: old and new place of the return address
    ret
)");

namespace std {
const nothrow_t nothrow{};
}

// type_info's vtable, ??_7type_info@@6B@, which every type descriptor of the run-time type
// information points at: msvcrt.dll exports it on Windows, Wine's does not, so each module
// has its own. Its one entry is the scalar deleting destructor; type descriptors are static
// and never deleted, so it destroys nothing and answers its object.
namespace {
typedef void*(__thiscall* rokTypeInfoDestructor)(void* self, unsigned flags);
void* __thiscall destroyTypeInfo(void* self, unsigned) { return self; }
}  // namespace
extern "C" const rokTypeInfoDestructor rokTypeInfoTable[1] __asm__("??_7type_info@@6B@") = {
    destroyTypeInfo};

void* operator new(std::size_t size) {
    void* block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr) std::abort();  // no exceptions in this build: out of memory ends here
    return block;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size != 0 ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size != 0 ? size : 1);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

// The linker sorts the .CRT$XC* sections by name: the static initialisers of the module lie
// between these two markers.
typedef void(__cdecl* rokInitializer)();
#pragma section(".CRT$XCA", read)
#pragma section(".CRT$XCZ", read)
extern "C" __declspec(allocate(".CRT$XCA")) const rokInitializer rokFirstInitializer = nullptr;
extern "C" __declspec(allocate(".CRT$XCZ")) const rokInitializer rokLastInitializer = nullptr;

namespace {

bool initialized = false;

}  // namespace

extern "C" void rokStartup_RunInitializers() {
    if (initialized) return;
    initialized = true;
    for (const rokInitializer* entry = &rokFirstInitializer + 1; entry < &rokLastInitializer;
         ++entry)
        if (*entry != nullptr) (*entry)();
}

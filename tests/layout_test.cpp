// On a 32-bit target the host reads the framework's fields at fixed offsets: these pin them.
// Elsewhere pointers are wider and the offsets differ, so the test has nothing to hold.
#include <cstddef>
#include <cstdint>

#include "rokQObjClass.h"
#include "test_support.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

// One row of a layout table: offset is what this compiler gives, expected is the 32-bit figure.
struct Field {
    const char* name;
    std::size_t offset, expected;
};

// Uses EXPECT rather than ASSERT, so one wrong offset does not hide the others. With an empty
// field list only the size is checked.
void expectLayout(const char* type, std::size_t size, std::size_t expectedSize,
                  const std::vector<Field>& fields) {
    EXPECT_EQ(size, expectedSize) << "sizeof " << type;
    for (const Field& field : fields)
        EXPECT_EQ(field.offset, field.expected) << type << "::" << field.name;
}

TEST(Layout32, FrameworkFieldsSitAtTheirOffsets) {
    // The skip happens at run time, so the offsetof expressions below must still compile on 64-bit
    // targets.
    if (sizeof(void*) != 4) GTEST_SKIP() << "the fixed layout is that of 32-bit targets";
    // The first 4 bytes are the vtable pointer, and name fills the 64 bytes from 4 to 68.
    expectLayout("rokParam", sizeof(rokParam), 80,
                 {{"name", offsetof(rokParam, name), 4},
                  {"kind", offsetof(rokParam, kind), 68},
                  {"value", offsetof(rokParam, value), 72},
                  {"extra", offsetof(rokParam, extra), 76}});
    // fileName has 392 - 136 = 256 bytes, with next directly behind it.
    expectLayout("rokModuleClass", sizeof(rokModuleClass), 412,
                 {{"classId", offsetof(rokModuleClass, classId), 4},
                  {"name", offsetof(rokModuleClass, name), 8},
                  {"module", offsetof(rokModuleClass, module), 72},
                  {"fileName", offsetof(rokModuleClass, fileName), 136},
                  {"next", offsetof(rokModuleClass, next), 392},
                  {"params", offsetof(rokModuleClass, params), 396},
                  {"paramCount", offsetof(rokModuleClass, paramCount), 400},
                  {"sortOnCreate", offsetof(rokModuleClass, sortOnCreate), 404},
                  {"refCount", offsetof(rokModuleClass, refCount), 408}});
    // The first field of its own sits at 412, the size of rokModuleClass: the derived class starts
    // without a gap.
    expectLayout("rokObjClass", sizeof(rokObjClass), 424,
                 {{"objWord1", offsetof(rokObjClass, objWord1), 412},
                  {"dataSize", offsetof(rokObjClass, dataSize), 416},
                  {"objWord3", offsetof(rokObjClass, objWord3), 420}});
    // The same 424 bytes as rokObjClass, so this class may add no fields.
    expectLayout("rokCustomClass", sizeof(rokCustomClass), 424, {});
    expectLayout("rokObj", sizeof(rokObj), 8, {{"objClass", offsetof(rokObj, objClass), 4}});
}

}  // namespace

// Object classes, the custom class and object instances. The body of
// rokCustomClass::CreateCustomDynamicEvent is the host world library's, not ours.
#include "rokQObjClass.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qvKernel.h"

// The host reads these fields at fixed offsets on its 32-bit target.
#if UINTPTR_MAX == 0xFFFFFFFFu
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(rokObjClass) == 424 && offsetof(rokObjClass, objWord1) == 412 &&
                  offsetof(rokObjClass, dataSize) == 416 && offsetof(rokObjClass, objWord3) == 420,
              "rokObjClass layout");
static_assert(sizeof(rokCustomClass) == 424, "rokCustomClass adds no fields");
static_assert(sizeof(rokObj) == 8 && offsetof(rokObj, objClass) == 4, "rokObj layout");
#pragma GCC diagnostic pop
#endif

namespace {

// Site reported for every instance made by CreateObj.
constexpr char kObjSiteFile[] = "code/_INCLUDE/rokQObjClass.h";
constexpr int32_t kObjSiteLine = 66;

bool equalsIgnoringCase(const char* text, const char* lowerWord) {
    for (;; ++text, ++lowerWord) {
        unsigned char c = static_cast<unsigned char>(*text);
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + ('a' - 'A'));
        if (c != static_cast<unsigned char>(*lowerWord)) return false;
        if (c == 0) return true;
    }
}

}  // namespace

// ---- rokObjClass ---------------------------------------------------------------------------

rokObjClass::rokObjClass() : objWord1(0), dataSize(0), objWord3(0) {}

rokObjClass::rokObjClass(const rokObjClass& other)
    : rokModuleClass(other),
      objWord1(other.objWord1),
      dataSize(other.dataSize),
      objWord3(other.objWord3) {}

rokObjClass& rokObjClass::operator=(const rokObjClass& other) {
    rokModuleClass::operator=(other);
    objWord1 = other.objWord1;
    dataSize = other.dataSize;
    objWord3 = other.objWord3;
    return *this;
}

rokObjClass::~rokObjClass() = default;

void rokObjClass::AddRef() {
    if (refCount == 0) rokConsole_Print("\n  Creating object: '%s'", name);
    ++refCount;
}

void rokObjClass::Release() { --refCount; }

rokLong rokObjClass::Create() { return rokModuleClass::Create(); }

rokObj* rokObjClass::CreateObj() { return new (kObjSiteFile, kObjSiteLine) rokObj(this); }

int rokObjClass::Identify(char*) { return 0; }
void rokObjClass::LoadData(unsigned char*) {}
void rokObjClass::PrintInfo() {}
void rokObjClass::SaveData(unsigned char*) {}
void rokObjClass::ParamChanged(rokParam*) {}
rokULong rokObjClass::GetDataSize() { return dataSize; }
rokULong rokObjClass::GetClassID() { return classId; }
void rokObjClass::SetClassID(rokULong id) {
    if (id != 0) classId = static_cast<uint32_t>(id);
}

// ---- rokCustomClass ------------------------------------------------------------------------

rokCustomClass::rokCustomClass() = default;
rokCustomClass::rokCustomClass(const rokCustomClass& other) = default;
rokCustomClass& rokCustomClass::operator=(const rokCustomClass& other) = default;
// Defined here, first of the class's out-of-line virtuals, so that every plug-in emits the
// class's table of virtual operations itself.
rokCustomClass::~rokCustomClass() = default;

int rokCustomClass::Identify(char* kindName) {
    return (kindName != nullptr && equalsIgnoringCase(kindName, "custom")) ? 1 : 0;
}

rokLong rokCustomClass::CreateCustomStatic(rokQEntityRef*, void*) { return E_FAIL; }
rokLong rokCustomClass::CreateCustomDynamic(float* const) { return E_FAIL; }

// ---- rokObj --------------------------------------------------------------------------------

void* rokObj::operator new(std::size_t size, const char* siteFile, int32_t siteLine) noexcept {
    return TrackedAlloc(static_cast<uint32_t>(size), siteFile, siteLine);
}
void rokObj::operator delete(void* block, const char*, int32_t) noexcept { TrackedFree(block); }
void rokObj::operator delete(void* block) noexcept { TrackedFree(block); }

rokObj::rokObj(rokObjClass* ownerClass) : objClass(ownerClass) { objClass->AddRef(); }

rokObj::rokObj(const rokObj& other) : objClass(other.objClass) { objClass->AddRef(); }

// Self-assignment needs no guard: the reference on the new class is taken before the old one
// is released, so the same class's count goes up and back down, never through zero (the test
// Copies.InstanceCopiesHoldReferencesOfTheirOwn holds it).
rokObj& rokObj::operator=(const rokObj& other) {  // NOLINT(bugprone-unhandled-self-assignment)
    rokObjClass* previous = objClass;
    other.objClass->AddRef();
    objClass = other.objClass;
    previous->Release();
    return *this;
}

rokObj::~rokObj() { objClass->Release(); }

char* rokObj::GetName() { return objClass->GetName(); }
rokObjClass* rokObj::GetClass() { return objClass; }
void rokObj::LoadData(unsigned char**) {}
void rokObj::SaveData(unsigned char**) {}
rokULong rokObj::GetDataSize() { return 0; }
void rokObj::LoadData_2(unsigned char**) {}
void rokObj::SaveData_2(unsigned char**) {}
rokULong rokObj::GetDataSize_2() { return 0; }

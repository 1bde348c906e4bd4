// rokQObjClass.h: object classes, the custom object class and object instances.
// A class object is owned by its creator (the host, for a factory's class); an instance is
// owned by whoever asked CreateObj for it and holds one reference on its class, which must
// outlive it. Instances live in tracked blocks. Nothing here deletes an object when a
// reference count reaches zero, and nothing prints except AddRef's line on a first reference.
#ifndef ROK_QOBJCLASS_H
#define ROK_QOBJCLASS_H

#include <cstddef>
#include <cstdint>

#include "rokQModule.h"

struct rokQEntityRef;
class rokObj;

// A module class that hands out object instances. Slots 0 to 19 are those of rokModuleClass.
// As there, the host calls any operation from one thread at a time.
class ROK_EXPORT rokObjClass : public rokModuleClass {
public:
    rokObjClass();
    rokObjClass(const rokObjClass& other);             // parameter list as rokModuleClass's copy
    rokObjClass& operator=(const rokObjClass& other);  // parameter list as rokModuleClass's copy

    ~rokObjClass() override;    // slot 0
    void AddRef() override;     // slot 5: console line on the first reference, then count up
    void Release() override;    // slot 6: count down
    rokLong Create() override;  // slot 11: as rokModuleClass

    // Slot 20. A new instance holding a reference on this class, or null when no memory is
    // left. Owned by the caller; delete it before the class.
    virtual rokObj* CreateObj();
    // Slot 21. Whether the class is of the named kind: 0 here.
    virtual int Identify(char* kindName);
    virtual void LoadData(unsigned char* data);   // slot 22: hook, does nothing
    virtual void PrintInfo();                     // slot 23: hook, does nothing
    virtual void SaveData(unsigned char* data);   // slot 24: hook, does nothing
    virtual void ParamChanged(rokParam* record);  // slot 25: hook, does nothing
    virtual rokULong GetDataSize();               // slot 26: dataSize
    virtual rokULong GetClassID();                // slot 27: classId
    virtual void SetClassID(rokULong id);         // slot 28: stores a non-zero id

    int32_t objWord1;   // 0 after construction; copied, otherwise untouched
    uint32_t dataSize;  // reported by GetDataSize; a derived class may set it
    int32_t objWord3;   // copied, otherwise untouched
};

// The object class of custom objects, with the host's creation hooks: the world calls
// CreateCustomStatic / CreateCustomDynamic for each instance of the custom object it makes.
class ROK_EXPORT rokCustomClass : public rokObjClass {
public:
    rokCustomClass();
    rokCustomClass(const rokCustomClass& other);
    rokCustomClass& operator=(const rokCustomClass& other);

    ~rokCustomClass() override;             // slot 0
    int Identify(char* kindName) override;  // slot 21: 1 for "custom" in any case

    // Slot 29. A static instance: E_FAIL unless a derived class supports it.
    virtual rokLong CreateCustomStatic(rokQEntityRef* entity, void* data);
    // Slot 30. A dynamic instance from its float array: E_FAIL unless a derived class supports it.
    virtual rokLong CreateCustomDynamic(float* const instance);
    // Slot 31. Defined by the host's world library; no plug-in defines or calls it.
    virtual rokLong CreateCustomDynamicEvent(float* const instance);
};

// An object instance: points at its class and holds one reference on it. Delete it through
// its virtual destructor before its class is deleted.
class ROK_EXPORT rokObj {
public:
    explicit rokObj(rokObjClass* ownerClass);  // takes a reference through the class's AddRef
    rokObj(const rokObj& other);               // takes a reference of its own
    rokObj& operator=(const rokObj& other);    // references the new class, then releases the old

    // Instances live in tracked blocks. new (file, line) yields null when no block is left.
    static void* operator new(std::size_t size, const char* siteFile, int32_t siteLine) noexcept;
    static void operator delete(void* block, const char* siteFile, int32_t siteLine) noexcept;
    static void operator delete(void* block) noexcept;

    virtual ~rokObj();                              // slot 0: releases the reference
    virtual char* GetName();                        // slot 1: the class's own name array
    virtual rokObjClass* GetClass();                // slot 2: not owned
    virtual void LoadData(unsigned char** data);    // slot 3: hook, does nothing
    virtual void SaveData(unsigned char** data);    // slot 4: hook, does nothing
    virtual rokULong GetDataSize();                 // slot 5: 0
    virtual void LoadData_2(unsigned char** data);  // slot 6: hook, does nothing
    virtual void SaveData_2(unsigned char** data);  // slot 7: hook, does nothing
    virtual rokULong GetDataSize_2();               // slot 8: 0

    rokObjClass* objClass;  // not owned; one reference held on it
};

#endif  // ROK_QOBJCLASS_H

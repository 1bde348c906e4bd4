// Slot tables shared by the framework and plug-in tests: each pins the slot of every virtual
// operation that a class keeps from the framework, by name.
#ifndef ROK_SLOT_TABLES_H
#define ROK_SLOT_TABLES_H

#include <type_traits>

#include "rokQObjClass.h"
#include "test_support.h"

// Compares the slot that slotOf reads from each member pointer with a fixed number, so a virtual
// that moves fails by name. The tables stack by inheritance: slots 1 to 19 here, 20 to 28 next,
// then 29 to 31. A derived class must pass its base's tables too, since an override keeps the slot
// it inherits.
template <typename Class>
void expectModuleSlots() {
    // C++ gives no pointer to a destructor, so a trait checks it. Its two vtable entries put
    // AddParam at entry 2, hence slot 1.
    static_assert(std::has_virtual_destructor<Class>::value, "slot 0 is the virtual destructor");
    EXPECT_EQ(slotOf(&Class::AddParam), 1);
    EXPECT_EQ(slotOf(&Class::SortParams), 2);
    EXPECT_EQ(slotOf(&Class::SetModule), 3);
    EXPECT_EQ(slotOf(&Class::GetModule), 4);
    EXPECT_EQ(slotOf(&Class::AddRef), 5);
    EXPECT_EQ(slotOf(&Class::Release), 6);
    EXPECT_EQ(slotOf(&Class::GetRefCount), 7);
    // GetParam is overloaded, so the cast picks which one is measured.
    EXPECT_EQ(slotOf(static_cast<rokParam* (rokModuleClass::*)(char*)>(&Class::GetParam)), 8);
    EXPECT_EQ(slotOf(static_cast<rokParam* (rokModuleClass::*)(int)>(&Class::GetParam)), 9);
    EXPECT_EQ(slotOf(&Class::PrintParams), 10);
    EXPECT_EQ(slotOf(&Class::Create), 11);
    EXPECT_EQ(slotOf(&Class::Setup), 12);
    EXPECT_EQ(slotOf(&Class::GetName), 13);
    EXPECT_EQ(slotOf(&Class::GetNext), 14);
    EXPECT_EQ(slotOf(&Class::SetNext), 15);
    EXPECT_EQ(slotOf(&Class::PrintComments), 16);
    EXPECT_EQ(slotOf(&Class::Save), 17);
    EXPECT_EQ(slotOf(&Class::Backup), 18);
    EXPECT_EQ(slotOf(&Class::backup_file), 19);
}

template <typename Class>
void expectObjClassSlots() {
    EXPECT_EQ(slotOf(&Class::CreateObj), 20);
    EXPECT_EQ(slotOf(&Class::Identify), 21);
    EXPECT_EQ(slotOf(&Class::LoadData), 22);
    EXPECT_EQ(slotOf(&Class::PrintInfo), 23);
    EXPECT_EQ(slotOf(&Class::SaveData), 24);
    EXPECT_EQ(slotOf(&Class::ParamChanged), 25);
    EXPECT_EQ(slotOf(&Class::GetDataSize), 26);
    EXPECT_EQ(slotOf(&Class::GetClassID), 27);
    EXPECT_EQ(slotOf(&Class::SetClassID), 28);
}

// Runs the 20 to 28 table itself but not the module table, which callers run separately.
template <typename Class>
void expectCustomSlots() {
    expectObjClassSlots<Class>();
    EXPECT_EQ(slotOf(&Class::CreateCustomStatic), 29);
    EXPECT_EQ(slotOf(&Class::CreateCustomDynamic), 30);
    EXPECT_EQ(slotOf(&Class::CreateCustomDynamicEvent), 31);
}

#endif  // ROK_SLOT_TABLES_H

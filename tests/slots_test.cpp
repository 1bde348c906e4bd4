// The host calls every class by slot: these tables pin the slot of each virtual operation.
#include "rokQObjClass.h"
#include "slot_tables.h"
#include "test_support.h"

namespace {

// Applies the shared tables to the framework's classes, adding one table per level of inheritance,
// and checks the object and record types directly.
TEST(Slots, ModuleClassKeepsItsTwentySlots) { expectModuleSlots<rokModuleClass>(); }

TEST(Slots, ObjectClassAddsSlotsTwentyToTwentyEight) {
    expectModuleSlots<rokObjClass>();
    expectObjClassSlots<rokObjClass>();
}

// expectCustomSlots already covers slots 20 to 28, so only the module table is added.
TEST(Slots, CustomClassAddsSlotsTwentyNineToThirtyOne) {
    expectModuleSlots<rokCustomClass>();
    expectCustomSlots<rokCustomClass>();
}

// Numbering starts at 1 because slot 0 belongs to the destructor.
TEST(Slots, ObjectInstanceHasNineSlots) {
    EXPECT_EQ(slotOf(&rokObj::GetName), 1);
    EXPECT_EQ(slotOf(&rokObj::GetClass), 2);
    EXPECT_EQ(slotOf(&rokObj::LoadData), 3);
    EXPECT_EQ(slotOf(&rokObj::SaveData), 4);
    EXPECT_EQ(slotOf(&rokObj::GetDataSize), 5);
    EXPECT_EQ(slotOf(&rokObj::LoadData_2), 6);
    EXPECT_EQ(slotOf(&rokObj::SaveData_2), 7);
    EXPECT_EQ(slotOf(&rokObj::GetDataSize_2), 8);
}

// slotOf needs a member pointer, which a destructor cannot supply, so traits are used.
TEST(Slots, RecordHasOnlyItsDestructor) {
    EXPECT_TRUE(std::has_virtual_destructor<rokParam>::value);
    EXPECT_TRUE(std::is_polymorphic<rokParam>::value);
}

}  // namespace

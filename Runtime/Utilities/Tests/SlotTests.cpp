#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Utilities/Slot.h"

namespace
{
struct IGreeter
{
    virtual ~IGreeter() = default;
    virtual int Greet() = 0;
};
struct Greeter : IGreeter
{
    explicit Greeter(int v) : value(v) {}
    int Greet() override { return value; }
    int value;
};

Slot<IGreeter> gGreeterSlot("IGreeter");
Slot<int(int)> gDoublerSlot("Doubler", SlotUse::kOptional);

int Double(int v) { return v * 2; }
int Triple(int v) { return v * 3; }

const SlotBase* FindSlot(const char* name)
{
    for (const SlotBase* slot = SlotBase::First(); slot != nullptr; slot = slot->Next())
        if (std::strcmp(slot->Name(), name) == 0)
            return slot;
    return nullptr;
}

class SlotTest : public LogCaptureTest
{
protected:
    void TearDown() override
    {
        gGreeterSlot.Clear();
        gDoublerSlot.Clear();
        LogCaptureTest::TearDown();
    }
};

TEST_F(SlotTest, InstallsOnceAndRefusesASecondOwnerUntilTheFirstLeaves)
{
    Greeter first(1), second(2);
    EXPECT_EQ(gGreeterSlot.Get(), nullptr);
    EXPECT_TRUE(gGreeterSlot.Install(&first));
    EXPECT_TRUE(gGreeterSlot.Install(&first)); // the holder again: harmless, no report
    EXPECT_TRUE(console.empty());

    EXPECT_FALSE(gGreeterSlot.Install(&second));
    EXPECT_EQ(gGreeterSlot.Get()->Greet(), 1);
    ASSERT_EQ(console.size(), 1u);
    EXPECT_NE(console[0].text.find("The service \"IGreeter\" is already installed by another owner."), std::string::npos);

    gGreeterSlot.Uninstall(&second); // not the holder: nothing changes
    EXPECT_EQ(gGreeterSlot.Get(), &first);
    gGreeterSlot.Uninstall(&first);
    EXPECT_EQ(gGreeterSlot.Get(), nullptr);
    EXPECT_FALSE(gGreeterSlot.IsInstalled());
    EXPECT_TRUE(gGreeterSlot.Install(&second));
    EXPECT_EQ(gGreeterSlot.Get()->Greet(), 2);
}

TEST_F(SlotTest, ScopedInstallsNestAndRestoreTheirPredecessors)
{
    ASSERT_TRUE(gDoublerSlot.Install(&Double));
    {
        ScopedSlotInstall<int(int)> fake(gDoublerSlot, &Triple);
        EXPECT_EQ(gDoublerSlot.Get()(5), 15);
        {
            ScopedSlotInstall<int(int)> empty(gDoublerSlot, nullptr);
            EXPECT_EQ(gDoublerSlot.Get(), nullptr);
            EXPECT_FALSE(gDoublerSlot.IsInstalled());
        }
        EXPECT_EQ(gDoublerSlot.Get(), &Triple);
    }
    EXPECT_EQ(gDoublerSlot.Get(), &Double);
    EXPECT_TRUE(gDoublerSlot.IsInstalled());
    EXPECT_TRUE(console.empty());
}

TEST_F(SlotTest, EverySlotIsListedWithItsUseAndState)
{
    const SlotBase* greeter = FindSlot("IGreeter");
    const SlotBase* doubler = FindSlot("Doubler");
    ASSERT_NE(greeter, nullptr);
    ASSERT_NE(doubler, nullptr);
    EXPECT_EQ(greeter->Use(), SlotUse::kExpected);
    EXPECT_EQ(doubler->Use(), SlotUse::kOptional);

    Greeter owner(7);
    gGreeterSlot.Install(&owner);
    EXPECT_TRUE(greeter->IsInstalled());
    EXPECT_FALSE(doubler->IsInstalled());

    {
        Slot<IGreeter> local("LocalGreeter");
        EXPECT_EQ(FindSlot("LocalGreeter"), &local);
    }
    EXPECT_EQ(FindSlot("LocalGreeter"), nullptr); // a slot that ends leaves the list
}
}

#include <gtest/gtest.h>
#include "Runtime/BaseClasses/Tests/ObjectTestSupport.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Utilities/HashFunctions.h"

namespace
{
template <class T>
struct Owned
{
    Owned() : object(CreateObjectFromCode<T>()) {}
    ~Owned() { DeleteObjectInternal(object); }
    T* operator->() const { return object; }
    T& operator*() const { return *object; }
    T* object;
};

TEST(SettingsTransfer, TimeManagerStoresItsFourSettings)
{
    Owned<TimeManager> time;
    time->SetFixedDeltaTime(0.01f);
    time->SetMaximumDeltaTime(0.25f);
    time->SetTimeScale(2.0f);
    time->SetMaximumParticleDeltaTime(0.05f);
    StoredBytes expected;
    expected.Float(0.01f).Float(0.25f).Float(2.0f).Float(0.05f);
    EXPECT_EQ(WriteObject(*time), expected.bytes);

    Owned<TimeManager> copy;
    ASSERT_EQ(ReadObject(*copy, expected.bytes), 16u);
    EXPECT_EQ(copy->GetFixedDeltaTime(), 0.01f);
    EXPECT_EQ(copy->GetMaximumDeltaTime(), 0.25f);
    EXPECT_EQ(copy->GetTimeScale(), 2.0f);
    EXPECT_EQ(copy->GetMaximumParticleDeltaTime(), 0.05f);

    TypeTree tree;
    GenerateTypeTree(*time, tree, 0);
    EXPECT_EQ(DescribeTree(tree), "Base:TimeManager\n"
                                  " Fixed Timestep:float\n"
                                  " Maximum Allowed Timestep:float\n"
                                  " m_TimeScale:float\n"
                                  " Maximum Particle Timestep:float\n");
}

// Settings stored before the particle step existed.
struct OldTimeForm
{
    float step = 0.04f;
    float scale = 0.5f;
    static const char* GetTypeString() { return "TimeManager"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(step, "Fixed Timestep");
        transfer.Transfer(scale, "m_TimeScale");
    }
};

TEST(SettingsTransfer, TimeManagerKeepsSettingsTheDataLacks)
{
    OldTimeForm old;
    TypeTree tree;
    BuildTypeTree(old, tree);
    Owned<TimeManager> time;
    ReadObjectConverting(*time, tree, WriteDirectBytes(old));
    EXPECT_EQ(time->GetFixedDeltaTime(), 0.04f);
    EXPECT_EQ(time->GetTimeScale(), 0.5f);
    EXPECT_EQ(time->GetMaximumDeltaTime(), 1.0f / 3.0f);
    EXPECT_EQ(time->GetMaximumParticleDeltaTime(), 0.03f);
}

// One axis in stored order, buttons by key name.
StoredBytes& AxisBytes(StoredBytes& out, const char* name, const char* negative, const char* positive, float gravity, uint8_t invert, int32_t type)
{
    out.String(name).String("desc").String("");
    out.String(negative).String(positive).String("").String("");
    out.Float(gravity).Float(0.001f).Float(0.1f).UInt8(0).UInt8(invert).Pad();
    return out.Int32(type).Int32(0).Int32(0);
}

TEST(SettingsTransfer, InputManagerAxesFormAndKeyNames)
{
    Owned<InputManager> input;
    input->GetAxes().clear();
    InputAxis axis("Jump");
    axis.descriptiveName = "desc";
    axis.negativeButton = 273; // "up"
    axis.positiveButton = 32;  // "space"
    axis.gravity = 3;
    axis.invert = true;
    axis.type = InputAxis::kMouseMovement;
    input->GetAxes().push_back(axis);

    StoredBytes expected;
    expected.Int32(1);
    AxisBytes(expected, "Jump", "up", "space", 3, 1, 1);
    EXPECT_EQ(WriteObject(*input), expected.bytes);

    // A name the table does not know reads as no key; the name's hash follows the name.
    StoredBytes stored;
    stored.Int32(1);
    AxisBytes(stored, "Fire", "no such key", "mouse 0", 0, 0, 0);
    Owned<InputManager> copy;
    ASSERT_EQ(ReadObject(*copy, stored.bytes), stored.bytes.size());
    ASSERT_EQ(copy->GetAxes().size(), 1u);
    const InputAxis& read = copy->GetAxes()[0];
    EXPECT_EQ(read.GetName(), "Fire");
    EXPECT_EQ(read.GetNameHash(), core::HashFNV1a32("Fire", 4));
    EXPECT_EQ(read.negativeButton, 0);
    EXPECT_EQ(read.positiveButton, 323);
    EXPECT_EQ(read.descriptiveName, "desc");

    TypeTree tree;
    GenerateTypeTree(*input, tree, 0);
    EXPECT_EQ(tree.GetNode(0).m_Version, 2);
    std::vector<std::string> axisFields;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
        if (tree.GetNode(i).m_Level == 4)
            axisFields.push_back(std::string(tree.GetString(tree.GetNode(i).m_NameStrOffset)) + ":" + tree.GetString(tree.GetNode(i).m_TypeStrOffset));
    EXPECT_EQ(axisFields, (std::vector<std::string>{"m_Name:string", "descriptiveName:string", "descriptiveNegativeName:string", "negativeButton:string",
                                                    "positiveButton:string", "altNegativeButton:string", "altPositiveButton:string", "gravity:float",
                                                    "dead:float", "sensitivity:float", "snap:bool", "invert:bool", "type:int", "axis:int", "joyNum:int"}));
    EXPECT_EQ(tree.GetNode(4).m_Version, 3) << "the axis element";
}

// Version 1 settings: axes without the alternative buttons.
struct OldAxis
{
    core::string m_Name;
    core::string positiveButton;
    static const char* GetTypeString() { return "InputAxis"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Name);
        TRANSFER(positiveButton);
    }
};
struct OldInputForm
{
    dynamic_array<OldAxis> m_Axes;
    static const char* GetTypeString() { return "InputManager"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer) { TRANSFER(m_Axes); }
};

TEST(SettingsTransfer, VersionOneInputGainsTheNavigationAxes)
{
    OldInputForm old;
    old.m_Axes.push_back(OldAxis{core::string("Dash"), core::string("x")});
    TypeTree tree;
    BuildTypeTree(old, tree);
    dynamic_array<uint8_t> bytes = WriteDirectBytes(old);

    Owned<InputManager> input;
    input->GetAxes().clear();
    InputAxis current;
    current.altPositiveButton = 97;
    input->GetAxes().push_back(current);
    ReadObjectConverting(*input, tree, bytes);

    Owned<InputManager> reference;
    reference->GetAxes().clear();
    reference->AddNavigationAxes();
    ASSERT_EQ(input->GetAxes().size(), 1u + reference->GetAxes().size());
    const InputAxis& dash = input->GetAxes()[0];
    EXPECT_EQ(dash.GetName(), "Dash");
    EXPECT_EQ(dash.GetNameHash(), core::HashFNV1a32("Dash", 4));
    EXPECT_EQ(dash.positiveButton, KeyNameToKeyCode("x"));
    EXPECT_EQ(dash.altPositiveButton, 97) << "a button the data lacks keeps its code";
    for (size_t i = 0; i < reference->GetAxes().size(); ++i)
        EXPECT_EQ(input->GetAxes()[1 + i].GetName(), reference->GetAxes()[i].GetName());
}

TEST(SettingsTransfer, RemappingInputRecomputesNameHashesAndFindsNoReferences)
{
    Owned<InputManager> input;
    input->GetAxes().clear();
    InputAxis axis("Horizontal");
    axis.m_Name = "Vertical"; // renamed behind the hash's back
    input->GetAxes().push_back(axis);
    RecordingRemap functor;
    ReferenceRemapTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&functor);
    ASSERT_TRUE(RunObjectTransfer(*input, remap));
    EXPECT_TRUE(functor.seenIDs.empty());
    EXPECT_EQ(input->GetAxes()[0].GetNameHash(), core::HashFNV1a32("Vertical", 8));
}
} // namespace

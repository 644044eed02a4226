#include <gtest/gtest.h>
#include <cstring>
#include <set>
#include <string>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransfers.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Utilities/GeneratedRegistration.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace
{
bool IsEngineClass(const RuntimeTypeInfo* type)
{
    while (type && type != Object::GetTypeStatic())
        type = type->base;
    return type != nullptr;
}

// The start-up of this executable ran RegisterBuild before the first test.
TEST(ClassRegistration, EveryClassIsRegisteredOnceWithItsModule)
{
    InitializeObjectModel();
    AssignTypeIndices();
    ASSERT_GT(GetRuntimeTypeCount(), 20u);
    std::set<std::string> names;
    for (uint32_t i = 0; i < GetRuntimeTypeCount(); ++i)
    {
        const RuntimeTypeInfo* type = GetRuntimeTypeByIndex(i);
        ASSERT_NE(type, nullptr);
        EXPECT_TRUE(names.insert(type->className).second) << type->className << " is registered twice";
        EXPECT_EQ(FindTypeByPersistentTypeID(type->persistentTypeID), type) << type->className;
        if (IsEngineClass(type))
        {
            EXPECT_STRNE(type->module, "undefined") << type->className;
        }
    }

    // "Font" is this executable's stand-in under the engine's Font record.
    const struct
    {
        const char* className;
        const char* module;
    } kClasses[] = {{"Object", "Core"}, {"GameObject", "Core"}, {"Transform", "Core"}, {"RectTransform", "Core"}, {"MonoBehaviour", "Core"}, {"PreloadData", "Core"}, {"MonoManager", "Core"}, {"Font", "TextRendering"}};
    for (const auto& c : kClasses)
    {
        const RuntimeTypeInfo* type = FindTypeByName(c.className);
        ASSERT_NE(type, nullptr) << c.className;
        EXPECT_STREQ(type->module, c.module) << c.className;
    }
}

// Without its own entries a class would quietly transfer as its base.
TEST(ClassRegistration, SerializedClassesHaveTheirOwnTransfersFromStartUp)
{
    for (const char* name : {"GameObject", "Transform", "RectTransform", "MonoBehaviour", "PreloadData", "MonoManager", "TagManager"})
    {
        const RuntimeTypeInfo* type = FindTypeByName(name);
        ASSERT_NE(type, nullptr) << name;
        const ObjectTransferFunctions* own = FindObjectTransfers(type);
        ASSERT_NE(own, nullptr) << name;
        EXPECT_NE(own, FindObjectTransfers(type->base)) << name;
    }
}

TEST(ClassRegistration, RegisteringAgainLeavesTheNumberedClassesAlone)
{
    InitializeObjectModel();
    AssignTypeIndices();
    const uint32_t count = GetRuntimeTypeCount();
    const uint32_t index = GameObject::GetTypeStatic()->runtimeTypeIndex;
    RegisterBuild();
    RegisterAllClasses();
    EXPECT_EQ(GetRuntimeTypeCount(), count);
    EXPECT_EQ(GameObject::GetTypeStatic()->runtimeTypeIndex, index);
    EXPECT_EQ(FindTypeByName("GameObject"), GameObject::GetTypeStatic());
}
} // namespace

#include <gtest/gtest.h>
#include <set>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Misc/ComponentRequirementTables.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/Misc/Tests/FakeComponents.h"

namespace
{
typedef std::set<const RuntimeTypeInfo*> TypeSet;
TypeSet Members(const ComponentClassSet& set) { return TypeSet(set.begin(), set.end()); }

// The physics module's table names Rigidbody -> Transform among classes that are absent here.
void RegisterPhysicsModule(ModuleRegistry& registry) { RegisterModule(registry, Physics3DModule::GetComponentRequirements(), nullptr, nullptr, nullptr); }

const ComponentRequirement s_ModuleRows[] = {
    {&TypeRecords::Rigidbody2D, &TypeRecords::Transform},
    {&TypeRecords::BoxCollider2D, &TypeRecords::Rigidbody2D},
    {&TypeRecords::BoxCollider2D, &TypeRecords::Rigidbody2D}, // repeated rows add nothing
};
ComponentRequirementTable s_ModuleTable{s_ModuleRows, 3};
void RegisterPhysics2DModule(ModuleRegistry& registry) { RegisterModule(registry, &s_ModuleTable, nullptr, nullptr, nullptr); }

class ComponentRequirementTablesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        DestroyComponentRequirementTables();
        DestroyModuleRegistry();
        RegisterAllModules(GetModuleRegistry());
    }
    void TearDown() override
    {
        DestroyComponentRequirementTables();
        DestroyModuleRegistry();
    }
    ScopedSlotInstall<ModuleRegistrationFunction> tls{gTlsModuleRegistration, nullptr};
    ScopedSlotInstall<ModuleRegistrationFunction> core{gCoreModuleRegistration, &RegisterPhysicsModule};
    ScopedSlotInstall<ModuleRegistrationFunction> all{gModuleListRegistration, &RegisterPhysics2DModule};
};

TEST_F(ComponentRequirementTablesTest, RequirementsComeFromTheEngineListModulesAndBaseClasses)
{
    const RuntimeTypeInfo* transform = Transform::GetTypeStatic(); // links the class in
    // SpriteRenderer's own rows and Renderer's (inherited) meet in one set without duplicates.
    EXPECT_EQ(Members(FindComponentsRequiredBy(FakeSpriteRenderer::GetTypeStatic())), (TypeSet{transform}));
    EXPECT_EQ(Members(FindComponentsRequiredBy(FakeMeshRenderer::GetTypeStatic())), (TypeSet{transform}));
    EXPECT_EQ(Members(FindComponentsRequiredBy(FakeGUILayer::GetTypeStatic())), (TypeSet{&TypeRecords::Camera}));
    // Module rows, and a derived class inheriting from a module row of its base.
    EXPECT_EQ(Members(FindComponentsRequiredBy(FakeRigidbody::GetTypeStatic())), (TypeSet{transform}));
    EXPECT_EQ(Members(FindComponentsRequiredBy(FakeBoxCollider2D::GetTypeStatic())), (TypeSet{&TypeRecords::Rigidbody2D}));
    EXPECT_TRUE(FindComponentsRequiredBy(FakeCollider2D::GetTypeStatic()).empty());
    EXPECT_TRUE(FindComponentsRequiredBy(FakeAudioSource::GetTypeStatic()).empty());
}

TEST_F(ComponentRequirementTablesTest, ConflictsReachDerivedClassesAndSkipAbsentOnes)
{
    const RuntimeTypeInfo* sprite = FakeSpriteRenderer::GetTypeStatic();
    EXPECT_EQ(FindConflictingComponents(FakeMeshFilter::GetTypeStatic()).count(sprite), 1u);
    EXPECT_EQ(Members(FindConflictingComponents(sprite)), (TypeSet{&TypeRecords::MeshFilter, &TypeRecords::MeshRenderer}));
    // A box collider 2D conflicts through Collider2D; a 3D box collider through Collider.
    EXPECT_EQ(Members(FindConflictingComponents(FakeBoxCollider2D::GetTypeStatic())), (TypeSet{&TypeRecords::Rigidbody, &TypeRecords::Collider}));
    EXPECT_EQ(Members(FindConflictingComponents(FakeBoxCollider::GetTypeStatic())),
              (TypeSet{&TypeRecords::Rigidbody2D, &TypeRecords::Collider2D, &TypeRecords::Joint2D}));
    EXPECT_EQ(Members(FindConflictingComponents(FakeRigidbody::GetTypeStatic())),
              (TypeSet{&TypeRecords::Rigidbody2D, &TypeRecords::Collider2D, &TypeRecords::Joint2D}));
    EXPECT_TRUE(FindConflictingComponents(FakeCamera::GetTypeStatic()).empty());
}

TEST_F(ComponentRequirementTablesTest, OnlyListedRegisteredClassesAllowSeveral)
{
    EXPECT_TRUE(AllowsMultipleComponentsOfClass(FakeAudioSource::GetTypeStatic()));
    EXPECT_TRUE(AllowsMultipleComponentsOfClass(FakeBoxCollider2D::GetTypeStatic()));
    EXPECT_FALSE(AllowsMultipleComponentsOfClass(FakeRigidbody2D::GetTypeStatic()));
    EXPECT_FALSE(AllowsMultipleComponentsOfClass(FakeCollider2D::GetTypeStatic()));
    EXPECT_FALSE(AllowsMultipleComponentsOfClass(&TypeRecords::VideoPlayer)); // not registered here
}
}

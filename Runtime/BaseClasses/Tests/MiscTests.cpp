#include <gtest/gtest.h>
#include <cstring>
#include <set>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ComponentRequirements.h"
#include "Runtime/BaseClasses/EngineVersion.h"
#include "Runtime/BaseClasses/Tests/ObjectTestSupport.h"

namespace
{
TEST(ClassIDs, TableHoldsEveryClassOnceWithItsStoredNumber)
{
    EXPECT_EQ(kPersistentClassCount, 110u);
    std::set<int32_t> ids;
    std::set<std::string> names;
    for (const PersistentClassEntry& e : kPersistentClassTable)
    {
        ids.insert(e.classID);
        names.insert(e.name);
    }
    EXPECT_EQ(ids.size(), 110u);
    EXPECT_EQ(names.size(), 110u);
    struct Case
    {
        const char* name;
        int32_t id;
    } cases[] = {{"Object", 0}, {"Component", 2}, {"MonoBehaviour", 114}, {"NamedObject", 130}, {"PreloadData", 150}, {"Avatar", 90}, {"SpriteAtlas", 687078895}, {"LowerResBlitTexture", 1480428607}, {"ParticleSystemForceField", 330}, {"SkinnedMeshRenderer", 137}, {"ShaderVariantCollection", 200}, {"Projector", 119}};
    for (const Case& c : cases)
        EXPECT_STREQ(GetPersistentClassName(c.id), c.name) << c.id;
    EXPECT_EQ(CLASS_TagManager, 78);
    EXPECT_EQ(GetPersistentClassName(7), nullptr);
}

TEST(EngineVersion, StringsAreFixedAndStable)
{
    EXPECT_STREQ(GetEngineBranch(), "2018.4/release");
    EXPECT_STREQ(GetFullEngineVersionString(), "2018.4.10v1 (z0470569o97v)");
    EXPECT_STREQ(GetEngineVersionAndRevision(), "2018.4.10v1_z0470569o97v");
    EXPECT_EQ(GetFullEngineVersionString(), GetFullEngineVersionString());
    EXPECT_EQ(GetEngineBranch(), GetEngineBranch());
    const char* full = GetFullEngineVersionString();
    EXPECT_EQ(std::strchr(full, ' '), std::strrchr(full, ' '));
    EXPECT_EQ(std::strchr(full, ' ')[1], '(');
}

TEST(NamedObject, NameStartsEmptyAndIsStoredUnderTheObjectsLabel)
{
    TestNamed* named = CreateObjectFromCode<TestNamed>(kInitAfterLoadDefault, kMemTexture);
    EXPECT_STREQ(named->GetName(), "");
    named->SetName("Hero sprite");
    EXPECT_STREQ(named->GetName(), "Hero sprite");
    const char* stored = named->GetName();
    named->SetName("Hero sprite"); // equal text: no new copy
    EXPECT_EQ(named->GetName(), stored);
    named->SetName("Enemy");
    EXPECT_STREQ(named->GetName(), "Enemy");
    named->SetName(nullptr);
    EXPECT_STREQ(named->GetName(), "");
    DeleteObjectInternal(named);

    ConstantString a("shared", kMemString);
    ConstantString b = a;
    EXPECT_EQ(a.c_str(), b.c_str());
    a.clear();
    EXPECT_STREQ(b.c_str(), "shared");
    EXPECT_TRUE(a.empty());
}

TEST(ComponentRequirements, TablesKeepTheirRowsAndUnregisteredClassesAreSkipped)
{
    ComponentRequirementTable* physics = Physics3DModule::GetComponentRequirements();
    ASSERT_EQ(physics->count, 14u);
    EXPECT_EQ(physics->rows[0].component, &TypeRecords::Rigidbody);
    EXPECT_EQ(physics->rows[0].required, &TypeRecords::Transform);
    EXPECT_EQ(physics->rows[5].component, &TypeRecords::BoxCollider);
    EXPECT_EQ(physics->rows[13].required, &TypeRecords::Rigidbody);
    EXPECT_EQ(Physics3DModule::GetComponentRequirements(), physics);

    ComponentRequirementTable* animation = AnimationModule::GetComponentRequirements();
    ASSERT_EQ(animation->count, 6u);
    for (uint64_t i = 0; i < animation->count; ++i)
    {
        EXPECT_EQ(animation->rows[i].required, &TypeRecords::Transform);
        EXPECT_FALSE(IsComponentRequirementUsable(animation->rows[i]));
    }
    // Rows naming classes outside this system never become usable.
    for (int row : {2, 3, 7, 8, 9, 10, 11, 12, 13})
        EXPECT_EQ(physics->rows[row].component->runtimeTypeIndex, kRuntimeTypeIndexUnassigned) << row;
}
}

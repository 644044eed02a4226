#include <gtest/gtest.h>
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Tests/ObjectTestSupport.h"

namespace
{
class TagManagerTest : public testing::Test
{
protected:
    void SetUp() override { tags = CreateObjectFromCode<TagManager>(); }
    void TearDown() override { DeleteObjectInternal(tags); }
    TagManager* tags = nullptr;
};

dynamic_array<core::string> Strings(std::initializer_list<const char*> values)
{
    dynamic_array<core::string> out;
    for (const char* v : values)
        out.push_back(core::string(v));
    return out;
}

TEST_F(TagManagerTest, BuiltInNamesAndLookups)
{
    struct
    {
        int32_t number;
        const char* name;
    } builtInTags[] = {{0, "Untagged"}, {1, "Respawn"}, {2, "Finish"}, {3, "EditorOnly"}, {5, "MainCamera"}, {6, "Player"}, {7, "GameController"}};
    for (const auto& t : builtInTags)
    {
        EXPECT_EQ(tags->StringToTag(core::string(t.name)), t.number);
        EXPECT_EQ(tags->TagToString(t.number), t.name);
    }
    EXPECT_EQ(tags->TagToString(4), "");
    EXPECT_EQ(tags->StringToTag(core::string("Nope")), -1);
    EXPECT_EQ(tags->StringToLayer(core::string("Ignore Raycast")), 2);
    EXPECT_EQ(tags->LayerToString(5), "UI");
    EXPECT_EQ(tags->LayerToString(3), "");
    EXPECT_EQ(tags->StringToLayer(core::string("Nope")), -1);

    LogCapture log;
    EXPECT_EQ(tags->LayerToString(32), "");
    EXPECT_EQ(tags->LayerToString(-1), "");
    EXPECT_EQ(log.Count("Layer index out of bounds"), 2);
}

TEST_F(TagManagerTest, StoredTagsRegisterAfterBuiltInsAndDuplicatesAreLogged)
{
    LogCapture log;
    dynamic_array<core::string> stored = Strings({"Enemy", "Player"});
    tags->ApplyStoredTags(&stored);
    EXPECT_EQ(tags->StringToTag(core::string("Enemy")), 20000);
    EXPECT_EQ(log.Count("Default GameObject Tag: Player already registered"), 1);
    EXPECT_EQ(tags->TagToString(20001), "Player");
    EXPECT_EQ(tags->StringToTag(core::string("Player")), 6);

    dynamic_array<core::string> written;
    tags->GetUserTagsForWrite(written, false);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1], "Player");
}

TEST_F(TagManagerTest, StoredLayersNeverRenameBuiltInRange)
{
    LogCapture log;
    dynamic_array<core::string> stored = Strings({"", "", "Other", "", "", "", "", "", "Ground", "Enemies"});
    tags->ApplyStoredLayers(&stored);
    EXPECT_EQ(tags->LayerToString(2), "Ignore Raycast");
    EXPECT_EQ(tags->LayerToString(8), "Ground");
    EXPECT_EQ(tags->StringToLayer(core::string("Enemies")), 9);
    EXPECT_EQ(tags->StringToLayer(core::string("Other")), -1);

    dynamic_array<core::string> again = Strings({"", "", "", "", "", "", "", "", "Renamed"});
    tags->ApplyStoredLayers(&again);
    EXPECT_EQ(tags->LayerToString(8), "Ground");
    EXPECT_EQ(log.Count("Default GameObject BitMask for name: Renamed already registered"), 1);
}

// A name or a number that is already taken is logged and the first registration stays.
TEST_F(TagManagerTest, TakenNamesAndNumbersKeepTheFirstRegistration)
{
    LogCapture log;
    tags->RegisterTag(6, core::string("Hero"));
    EXPECT_EQ(log.Count("Default GameObject Tag for name: Hero already registered"), 1);
    EXPECT_EQ(tags->TagToString(6), "Player");
    EXPECT_EQ(tags->StringToTag(core::string("Hero")), 6); // the name itself was free

    dynamic_array<core::string> stored = Strings({"", "", "", "", "", "", "", "", "Water", ""});
    tags->ApplyStoredLayers(&stored);
    EXPECT_EQ(log.Count("Default GameObject BitMask: Water already registered"), 1);
    EXPECT_EQ(tags->StringToLayer(core::string("Water")), 4);
    EXPECT_EQ(tags->LayerToString(8), "Water");

    tags->RegisterTag(30, core::string());
    tags->RegisterTag(31, core::string()); // empty names are never reported as taken
    tags->RegisterLayer(10, core::string());
    tags->RegisterLayer(11, core::string());
    EXPECT_EQ(log.Count("already registered"), 2);
}

TEST_F(TagManagerTest, SortingLayersAreOrderedAroundTheDefault)
{
    EXPECT_EQ(tags->GetSortingLayerIDFromName(core::string("Default")), 0u);
    dynamic_array<SortingLayerEntry> stored;
    stored.push_back(SortingLayerEntry{core::string("Back"), 5});
    stored.push_back(SortingLayerEntry{core::string("Default"), 0});
    stored.push_back(SortingLayerEntry{core::string("Front"), 9});
    tags->ApplyStoredSortingLayers(&stored);

    EXPECT_EQ(tags->GetSortingLayerValueFromUniqueID(5), -1);
    EXPECT_EQ(tags->GetSortingLayerValueFromUniqueID(0), 0);
    EXPECT_EQ(tags->GetSortingLayerValueFromUniqueID(9), 1);
    EXPECT_EQ(tags->GetSortingLayerValueFromUniqueID(77), 0);
    EXPECT_EQ(tags->GetSortingLayerUniqueIDFromValue(1), 9u);
    EXPECT_EQ(tags->GetSortingLayerUniqueIDFromValue(-1), 5u);
    EXPECT_EQ(tags->GetSortingLayerUniqueIDFromValue(2), 0u);
    EXPECT_EQ(tags->GetSortingLayerUniqueIDFromValue(-2), 0u);
    EXPECT_EQ(tags->GetSortingLayerIDFromName(core::string("Front")), 9u);
    EXPECT_EQ(tags->GetSortingLayerIDFromName(core::string("")), 0u);
    EXPECT_EQ(tags->GetSortingLayerIDFromName(core::string("Missing")), 0u);
    EXPECT_TRUE(tags->IsValidSortingLayerID(0));
    EXPECT_TRUE(tags->IsValidSortingLayerID(9));
    EXPECT_FALSE(tags->IsValidSortingLayerID(10));
}

TEST_F(TagManagerTest, StoredSortingLayersWithoutDefaultGetOneFirst)
{
    dynamic_array<SortingLayerEntry> stored;
    stored.push_back(SortingLayerEntry{core::string("Back"), 5});
    tags->ApplyStoredSortingLayers(&stored);
    ASSERT_EQ(tags->GetSortingLayers().size(), 2u);
    EXPECT_EQ(tags->GetSortingLayers()[0].name, "Default");
    EXPECT_EQ(tags->GetSortingLayers()[0].uniqueID, 0u);
    EXPECT_EQ(tags->GetDefaultSortingLayerPosition(), 0);
    EXPECT_EQ(tags->GetSortingLayerValueFromUniqueID(5), 1);
}
}

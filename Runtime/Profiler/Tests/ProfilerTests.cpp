#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Profiler/ProfilerCategories.h"
#include "Runtime/Profiler/ProfilerMarkers.h"

namespace
{
TEST(ProfilerCategories, TableNamesColoursAndReversedBytes)
{
    EXPECT_STREQ(GetCategoryName(0), "Render");
    EXPECT_STREQ(GetCategoryName(3), "Vavuz Jobs");
    EXPECT_STREQ(GetCategoryName(28), "Input");
    EXPECT_EQ(GetCategoryName(29), nullptr);
    const ProfilerCategoryColor internal = GetCategoryColor(22);
    EXPECT_EQ(internal.r, 100);
    EXPECT_EQ(internal.a, 191);
    const ProfilerCategoryColor render = GetCategoryColor(0);
    EXPECT_EQ((std::vector<int>{render.r, render.g, render.b, render.a}), (std::vector<int>{123, 158, 5, 255}));
    EXPECT_EQ((std::vector<int>{render.reversed[0], render.reversed[1], render.reversed[2], render.reversed[3]}), (std::vector<int>{255, 5, 158, 123}));
}

TEST(ProfilerCategories, TickConversionFollowsTheTimebase)
{
    SetProfilerTimebase(125, 3); // 41.67 ns per tick
    EXPECT_DOUBLE_EQ(TicksToSeconds(3000000), 0.125);
    EXPECT_EQ(TicksToNanoseconds(3), 125u);
    EXPECT_EQ(TicksToNanoseconds(0xFFFFFFFFFFFFull), 0xFFFFFFFFFFFFull / 3 * 125); // no overflow on the way
    SetProfilerTimebase(1, 0);
    EXPECT_EQ(TicksToNanoseconds(1000), 0u);
    SetProfilerTimebase(1, 1);
    EXPECT_EQ(TicksToNanoseconds(1000), 1000u);
}

std::vector<std::string> s_Seen;
void Seen(void*, const ProfilerMarker& marker) { s_Seen.push_back(marker.name); }
std::vector<uint16_t> s_Categories;
void SeenCategory(void*, uint16_t category, const char*) { s_Categories.push_back(category); }

TEST(ProfilerMarkers, AMarkerMadeAgainKeepsItsOnePlaceInTheList)
{
    // As a start-up node does when the engine starts again after a shut-down.
    static ProfilerMarker twice;
    ConstructProfilerMarker(twice, 1, "Test.Twice", 0);
    ConstructProfilerMarker(twice, 1, "Test.Twice", 0);
    constexpr size_t kBound = 100000; // a looped list would never end
    size_t walked = 0, seen = 0;
    for (const ProfilerMarker* m = GetProfilerMarkerList(); m != nullptr && walked < kBound; m = m->next, ++walked)
        seen += m == &twice;
    EXPECT_LT(walked, kBound);
    EXPECT_EQ(seen, 1u);
}

TEST(ProfilerMarkers, ReuseByNameAndFlagsAndLateListenersSeeEveryMarker)
{
    // The process-wide list keeps every constructed record linked for good, so the
    // test's records are static like the engine's and are constructed once.
    static bool ran = false;
    if (ran)
        GTEST_SKIP() << "marker records are constructed once per process";
    ran = true;
    static ProfilerMarker early, again, otherFlags, tagged, later;

    DestroyProfilerRegistry();
    ConstructProfilerMarker(early, 14, "Test.Early", 0);
    EXPECT_EQ(early.id, -1); // no registry yet
    EXPECT_EQ(GetProfilerMarkerList(), &early);

    CreateProfilerRegistry();
    ASSERT_GT(early.id, 0);
    const uint32_t base = GetRegisteredMarkerCount();

    ConstructProfilerMarker(again, 22, "FrameTime", kProfilerMarkerFlagDefault);
    ConstructProfilerMarker(otherFlags, 22, "FrameTime", 0);
    const ProfilerMarker* own = nullptr;
    for (uint32_t i = 0; i < GetRegisteredMarkerCount(); ++i)
        if (std::string(GetRegisteredMarker(i)->name) == "FrameTime")
        {
            own = GetRegisteredMarker(i);
            break;
        }
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(again.id, own->id);
    EXPECT_NE(otherFlags.id, own->id);
    EXPECT_EQ(GetRegisteredMarkerCount(), base + 1);

    tagged.name = "Test.Tagged";
    const int32_t id = RegisterMarker(tagged, false, true);
    bool isTagged = false;
    EXPECT_EQ(GetRegisteredMarker(uint32_t(id - 1), &isTagged), &tagged);
    EXPECT_TRUE(isTagged);

    // A late listener hears every registered marker in registration order, whatever
    // other markers earlier tests left registered.
    s_Seen.clear();
    AddMarkerCreatedCallback(&Seen, nullptr);
    ASSERT_EQ(s_Seen.size(), GetRegisteredMarkerCount());
    for (uint32_t i = 0; i < GetRegisteredMarkerCount(); ++i)
        EXPECT_EQ(s_Seen[i], GetRegisteredMarker(i)->name) << i;
    EXPECT_EQ(s_Seen.back(), "Test.Tagged");
    ConstructProfilerMarker(later, 1, "Test.Later", 0);
    EXPECT_EQ(s_Seen.back(), "Test.Later");
    RemoveMarkerCreatedCallback(&Seen, nullptr);

    s_Categories.clear();
    AddCategoryCallback(&SeenCategory, nullptr);
    ASSERT_EQ(s_Categories.size(), 29u);
    EXPECT_EQ(s_Categories.back(), 28);
    RemoveCategoryCallback(&SeenCategory, nullptr);
    DestroyProfilerRegistry();
}
}

// Unique names, save flags and safe destruction as the timeline creates tracks and clips.
#include "Managed/Packages/Timeline/Tests/TimelineTestSupport.h"

namespace
{
using namespace timelinetests;
using T::TrackCreationHelpers;

class TrackCreationHelpersTest : public TimelineOnEngineNatives
{
protected:
    T::ScriptableObjectList* Named(std::initializer_list<const char*> names)
    {
        auto* list = T::ScriptableObjectList::Create();
        list->Add(nullptr); // null entries are skipped
        for (const char* name : names)
        {
            auto* track = Make<BareTrack>();
            track->set_name(vexrt::NewStringUTF8(name));
            list->Add(track);
        }
        return list;
    }
    std::string Unique(std::initializer_list<const char*> existing, const char* name)
    {
        return moduletests::Ascii(TrackCreationHelpers::GenerateUniqueName(Named(existing), vexrt::NewStringUTF8(name)));
    }
};

TEST_F(TrackCreationHelpersTest, TakenNamesGetTheNextFreeNumber)
{
    struct Case
    {
        std::initializer_list<const char*> existing;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {{"Track"}, "Track", "Track (1)"},
        {{"Track", "Track (1)"}, "Track", "Track (2)"},
        {{"Track (3)"}, "Track (3)", "Track (4)"},
        {{"Track (3)", "Track (4)"}, "Track (3)", "Track (5)"},
        {{"Track (x)"}, "Track (x)", "Track (x) (1)"}, // not a number
        {{"(7)"}, "(7)", "(7) (1)"},                   // the parenthesis opens the name
        {{"Track (-2)"}, "Track (-2)", "Track (1)"},   // numbers up to 0 are skipped
        {{" Pad  (2)"}, " Pad  (2)", "Pad (3)"},       // the base is trimmed
        {{"Track"}, "Track (12)", "Track (12)"},       // free: unchanged
        {{"track"}, "Track", "Track"},                 // ordinal comparison
    };
    for (const Case& c : cases)
        EXPECT_EQ(Unique(c.existing, c.name), c.expected) << c.name;
    EXPECT_EQ(moduletests::ClassName(moduletests::Raised([] { TrackCreationHelpers::GenerateUniqueName(nullptr, vexrt::NewStringUTF8("x")); })),
              "System.NullReferenceException");
}

TEST_F(TrackCreationHelpersTest, SaveFlagsAreCopiedAsAWhole)
{
    struct Case
    {
        int32_t source, target, expected;
    };
    const Case cases[] = {{16, 0, 52}, {4, 2, 54}, {0, 0, 1}, {8, 0, 1}};
    for (const Case& c : cases)
    {
        auto* source = Make<BareTrack>();
        auto* target = Make<PlainAsset>();
        source->set_hideFlags(VexalEngine::HideFlags(c.source));
        target->set_hideFlags(VexalEngine::HideFlags(c.target));
        TrackCreationHelpers::CopySaveHideFlags(target, source);
        EXPECT_EQ(int32_t(target->get_hideFlags()), c.expected) << c.source;
    }
    EXPECT_EQ(moduletests::ClassName(moduletests::Raised([] { TrackCreationHelpers::CopySaveHideFlags(nullptr, nullptr); })), "System.NullReferenceException");
}
} // namespace

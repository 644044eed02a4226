#include <gtest/gtest.h>
#include "Managed/Serializer/Core/MemberwiseFormatter.h"
#include "Managed/Serializer/Core/SerializationPolicies.h"
#include "Managed/Serializer/Tests/DataFormatFixtures.h"

using namespace sertest;
using B = std::vector<uint8_t>;

namespace sertest
{
#define VX_MEMBERS_Progress(F, S, M, X) \
    F(int32_t, runs, FieldAttr::Public) \
    F(bool, arrived, FieldAttr::Public) \
    F(float, bestTime, FieldAttr::Public) \
    F(vexrt::String*, note, FieldAttr::Public) \
    F(int32_t, hidden, FieldAttr::Private)
class Progress : public vexrt::Object
{
    VX_CLASS(Progress, vexrt::Object, "Tests.Memberwise", "Progress", "Tests.dll", TypeAttr::Public)
};
} // namespace sertest

namespace
{
// The four public members as named entries, names in the two-byte form; the note is null.
const B kProgress = {
    23,
    1,
    4,
    0,
    0,
    0,
    'r',
    0,
    'u',
    0,
    'n',
    0,
    's',
    0,
    3,
    0,
    0,
    0,
    43,
    1,
    7,
    0,
    0,
    0,
    'a',
    0,
    'r',
    0,
    'r',
    0,
    'i',
    0,
    'v',
    0,
    'e',
    0,
    'd',
    0,
    1,
    31,
    1,
    8,
    0,
    0,
    0,
    'b',
    0,
    'e',
    0,
    's',
    0,
    't',
    0,
    'T',
    0,
    'i',
    0,
    'm',
    0,
    'e',
    0,
    0,
    0,
    0x80,
    0x3e,
    45,
    1,
    4,
    0,
    0,
    0,
    'n',
    0,
    'o',
    0,
    't',
    0,
    'e',
    0,
};
} // namespace

TEST(MemberwiseFormatter, WritesOneNamedEntryPerMember)
{
    Initialize();
    auto* progress = New<Progress>();
    progress->runs = 3;
    progress->arrived = true;
    progress->bestTime = 0.25f;
    progress->hidden = 9;
    auto* formatter = MemberwiseFormatter<Progress*>::Create();
    EXPECT_EQ(Written([&](BinaryDataWriter* w) { formatter->Serialize(progress, w); }), kProgress);
    // An override wins over the configuration's policy: all fields take the private one too.
    formatter->set_PolicyOverride(SerializationPolicies::AllFields());
    B all = Written([&](BinaryDataWriter* w) { formatter->Serialize(progress, w); });
    EXPECT_EQ(all.size(), kProgress.size() + 1 + 1 + 4 + 12 + 4);
}

TEST(MemberwiseFormatter, ReadsByNameSkippingWhatItDoesNotKnow)
{
    Initialize();
    // An unknown "old" entry first, then a nameless int, then the members in another order.
    B bytes = {23, 1, 3, 0, 0, 0, 'o', 0, 'l', 0, 'd', 0, 1, 0, 0, 0, 24, 2, 0, 0, 0};
    bytes.insert(bytes.end(), kProgress.begin() + 18, kProgress.end());
    bytes.insert(bytes.end(), kProgress.begin(), kProgress.begin() + 18);
    BinaryDataReader* reader = ReaderOver(bytes);
    reader->PushNode(S("progress"), 0, nullptr);
    Progress* read = MemberwiseFormatter<Progress*>::Create()->Deserialize(reader);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->runs, 3);
    EXPECT_TRUE(read->arrived);
    EXPECT_EQ(read->bestTime, 0.25f);
    EXPECT_EQ(read->note, nullptr);
    EXPECT_EQ(read->hidden, 0);
    ASSERT_EQ(Logged().size(), 2u);
    EXPECT_NE(Logged()[0].find("warning No member is named 'old'"), std::string::npos);
    EXPECT_NE(Logged()[1].find("error An entry of kind Integer without a name in node 'progress'"), std::string::npos);
    EXPECT_EQ(read, reader->get_Context()->GetInternalReference(0));

    // A stored value the member cannot take is reported and the member keeps its value.
    B mismatched = {39, 1, 4, 0, 0, 0, 'r', 0, 'u', 0, 'n', 0, 's', 0, 0, 1, 0, 0, 0, 'x'};
    Progress* partly = MemberwiseFormatter<Progress*>::Create()->Deserialize(ReaderOver(mismatched));
    EXPECT_EQ(partly->runs, 0);
    EXPECT_EQ(Logged().size(), 2u); // the missing node id, then the mismatch
}

TEST(MemberwiseFormatter, ALaterEntryOfOneNameWinsAndAnArrayEndStopsTheRead)
{
    Initialize();
    const B runsFive = {23, 1, 4, 0, 0, 0, 'r', 0, 'u', 0, 'n', 0, 's', 0, 5, 0, 0, 0};
    B bytes(kProgress.begin(), kProgress.begin() + 18);
    bytes.insert(bytes.end(), runsFive.begin(), runsFive.end());
    bytes.insert(bytes.end(), {7, 24, 9, 0, 0, 0});
    BinaryDataReader* reader = ReaderOver(bytes);
    reader->PushNode(S("p"), 0, nullptr);
    Progress* read = MemberwiseFormatter<Progress*>::Create()->Deserialize(reader);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->runs, 5);
    EXPECT_TRUE(Logged().empty());
    // The end of the array is the caller's, and stays.
    EXPECT_EQ(reader->PeekEntry(), EntryType::ArrayEnd);
}

TEST(MemberwiseFormatter, APolicyOverrideAlsoPicksTheMembersRead)
{
    Initialize();
    const B hidden = {23, 1, 6, 0, 0, 0, 'h', 0, 'i', 0, 'd', 0, 'd', 0, 'e', 0, 'n', 0, 8, 0, 0, 0};
    for (bool overridden : {false, true})
    {
        BinaryDataReader* reader = ReaderOver(hidden);
        reader->PushNode(S("p"), 0, nullptr);
        Progress* read = MemberwiseFormatter<Progress*>::Create(overridden ? SerializationPolicies::AllFields() : nullptr)->Deserialize(reader);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->hidden, overridden ? 8 : 0);
        EXPECT_EQ(Logged().size(), overridden ? 0u : 1u);
    }
}

#include <gtest/gtest.h>
#include <cstring>
#include "Managed/Engine/ManagedStreamHelpers.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"

using namespace managedtests;
using namespace VexalEngine;

namespace streamtest
{
// A stream over bytes whose abilities a test sets, counting the calls that touch its data.
#define VX_MEMBERS_ProbeStream(F, S, M, X) \
    F(vexrt::MemoryStream*, inner, FieldAttr::Public) \
    F(bool, readable, FieldAttr::Public) \
    F(bool, seekable, FieldAttr::Public) \
    F(int32_t, touches, FieldAttr::Public)
class ProbeStream : public vexrt::Stream
{
    VX_CLASS(ProbeStream, vexrt::Stream, "Tests", "ProbeStream", "Tests.dll", TypeAttr::Public)
    static ProbeStream* Over(std::initializer_list<uint8_t> bytes, bool canRead = true, bool canSeek = true)
    {
        auto* data = vexrt::ArrayOf<uint8_t>::New(int32_t(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), data->Elements());
        ProbeStream* stream = vexrt::New<ProbeStream>();
        stream->inner = vexrt::MemoryStream::Create(data);
        stream->readable = canRead;
        stream->seekable = canSeek;
        return stream;
    }
    bool get_CanRead() override { return readable; }
    bool get_CanSeek() override { return seekable; }
    bool get_CanWrite() override { return false; }
    int64_t get_Length() override { return ++touches, inner->get_Length(); }
    int64_t get_Position() override { return inner->get_Position(); }
    void set_Position(int64_t value) override { ++touches, inner->set_Position(value); }
    int32_t Read(vexrt::ArrayOf<uint8_t>* buffer, int32_t offset, int32_t count) override { return ++touches, inner->Read(buffer, offset, count); }
    void Write(vexrt::ArrayOf<uint8_t>*, int32_t, int32_t) override { ++touches; }
    int64_t Seek(int64_t offset, vexrt::SeekOrigin origin) override { return ++touches, inner->Seek(offset, origin); }
    void SetLength(int64_t) override { ++touches; }
    void Flush() override {}
};

std::string MessageAndParameter(vexrt::Exception* e)
{
    if (!e)
        return "none";
    std::string text = std::string(e->GetClass()->name) + ": " + MessageOf(e);
    if (vexrt::IsSubclassOf(e->GetClass(), vexrt::ClassOf<vexrt::ArgumentException>(), false))
        text += " [" + Utf8(static_cast<vexrt::ArgumentException*>(e)->get_ParamName()) + "]";
    return text;
}
} // namespace streamtest

using namespace streamtest;

TEST(ManagedStreamHelpersTests, ValidationNamesEachFault)
{
    EXPECT_EQ(MessageAndParameter(RaisedBy([] { ManagedStreamHelpers::ValidateLoadFromStream(nullptr); })),
              "ArgumentNullException: Stream object must be non-null [stream]");
    EXPECT_EQ(MessageAndParameter(RaisedBy([] { ManagedStreamHelpers::ValidateLoadFromStream(ProbeStream::Over({1}, false, true)); })),
              "ArgumentException: Stream must be readable [stream]");
    EXPECT_EQ(MessageAndParameter(RaisedBy([] { ManagedStreamHelpers::ValidateLoadFromStream(ProbeStream::Over({1}, true, false)); })),
              "ArgumentException: Stream must be seekable [stream]");
    EXPECT_EQ(RaisedBy([] { ManagedStreamHelpers::ValidateLoadFromStream(ProbeStream::Over({1})); }), nullptr);
}

TEST(ManagedStreamHelpersTests, ChecksRunBeforeTheStreamIsTouchedAndLeaveTheResultAlone)
{
    // The result address is checked first, even before a null stream.
    EXPECT_EQ(MessageAndParameter(RaisedBy([] { ManagedStreamHelpers::ManagedStreamLength(nullptr, nullptr); })),
              "ArgumentException: Return value address cannot be 0 [returnValueAddress]");

    ProbeStream* unseekable = ProbeStream::Over({1, 2, 3}, true, false);
    auto* buffer = vexrt::ArrayOf<uint8_t>::New(4);
    int32_t count = -7;
    int64_t position = -7;
    EXPECT_EQ(MessageAndParameter(RaisedBy([&] { ManagedStreamHelpers::ManagedStreamRead(buffer, 0, 3, unseekable, &count); })),
              "ArgumentException: Stream must be seekable [stream]");
    EXPECT_EQ(MessageAndParameter(RaisedBy([&] { ManagedStreamHelpers::ManagedStreamSeek(1, 0, unseekable, &position); })),
              "ArgumentException: Stream must be seekable [stream]");
    EXPECT_EQ(MessageAndParameter(RaisedBy([&] { ManagedStreamHelpers::ManagedStreamRead(buffer, 0, 3, ProbeStream::Over({1}), nullptr); })),
              "ArgumentException: Return value address cannot be 0 [returnValueAddress]");
    EXPECT_EQ(unseekable->touches, 0);
    EXPECT_EQ(count, -7);
    EXPECT_EQ(position, -7);
}

TEST(ManagedStreamHelpersTests, ReadSeekAndLengthStoreTheStreamsAnswers)
{
    ProbeStream* stream = ProbeStream::Over({10, 20, 30, 40, 50});
    auto* buffer = vexrt::ArrayOf<uint8_t>::New(8);
    // Each answer lands in exactly its own width, the bytes after it untouched.
    uint8_t room[12];
    std::memset(room, 0xEE, sizeof room);

    ManagedStreamHelpers::ManagedStreamLength(stream, room);
    int64_t length = 0;
    std::memcpy(&length, room, 8);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(room[8], 0xEE);

    ManagedStreamHelpers::ManagedStreamSeek(-2, 2, stream, room); // from the end
    int64_t position = 0;
    std::memcpy(&position, room, 8);
    EXPECT_EQ(position, 3);

    std::memset(room, 0xEE, sizeof room);
    ManagedStreamHelpers::ManagedStreamRead(buffer, 1, 6, stream, room);
    int32_t read = 0;
    std::memcpy(&read, room, 4);
    EXPECT_EQ(read, 2); // the stream's own short count
    EXPECT_EQ(room[4], 0xEE);
    EXPECT_EQ(buffer->Elements()[1], 40);
    EXPECT_EQ(buffer->Elements()[2], 50);

    ManagedStreamHelpers::ManagedStreamRead(buffer, 0, 4, stream, room);
    std::memcpy(&read, room, 4);
    EXPECT_EQ(read, 0); // at the end

    ManagedStreamHelpers::ManagedStreamSeek(1, 0, stream, room);
    ManagedStreamHelpers::ManagedStreamSeek(2, 1, stream, room); // from the current position
    std::memcpy(&position, room, 8);
    EXPECT_EQ(position, 3);
}

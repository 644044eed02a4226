#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Managed/Serializer/Binary/ByteConversion.h"
#include "Managed/Serializer/Tests/SerializerTestTypes.h"

using namespace sertest;
using namespace Parvex::Serialization;
using LE = LittleEndianConverter;

namespace
{
Bytes* Of(std::vector<uint8_t> values)
{
    Bytes* bytes = Bytes::New(int32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        bytes->Elements()[i] = values[i];
    return bytes;
}
std::vector<uint8_t> Vec(const Bytes* bytes) { return {bytes->Elements(), bytes->Elements() + bytes->Length()}; }
} // namespace

TEST(ByteConversion, ReadersComposeLittleEndian)
{
    Initialize();
    EXPECT_EQ(LE::ToInt16(Of({0xFF, 0xFF}), 0), -1);
    EXPECT_EQ(LE::ToUInt16(Of({0xFF, 0xFF}), 0), 65535);
    EXPECT_EQ(LE::ToInt32(Of({0x01, 0x00, 0x00, 0x80}), 0), -2147483647);
    EXPECT_EQ(LE::ToUInt32(Of({0x78, 0x56, 0x34, 0x12}), 0), 0x12345678u);
    EXPECT_EQ(LE::ToInt64(Of({0x00, 0x01, 0, 0, 0, 0, 0, 0, 0x80}), 1), INT64_MIN + 1);
    EXPECT_EQ(LE::ToUInt64(Of({8, 7, 6, 5, 4, 3, 2, 1}), 0), 0x0102030405060708ull);
    EXPECT_EQ(LE::ToSingle(Of({0x00, 0x00, 0x80, 0x3F}), 0), 1.0f);
    EXPECT_EQ(LE::ToDouble(Of({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}), 0), 1.0);
    // Negative zero and a NaN payload survive.
    EXPECT_TRUE(std::signbit(LE::ToSingle(Of({0, 0, 0, 0x80}), 0)));
    uint32_t nanBits = LE::ToUInt32(Of({0x01, 0x00, 0xC0, 0x7F}), 0);
    Bytes* back = Bytes::New(4);
    LE::PutSingle(back, 0, LE::ToSingle(Of({0x01, 0x00, 0xC0, 0x7F}), 0));
    EXPECT_EQ(LE::ToUInt32(back, 0), nanBits);
}

TEST(ByteConversion, WritersStoreTheImages)
{
    Initialize();
    struct Case
    {
        const char* what;
        void (*put)(Bytes*);
        std::vector<uint8_t> image;
    };
    const Case cases[] = {
        {"int16", [](Bytes* b) { LE::PutInt16(b, 0, -2); }, {0xFE, 0xFF}},
        {"uint16", [](Bytes* b) { LE::PutUInt16(b, 0, 0x1234); }, {0x34, 0x12}},
        {"int32", [](Bytes* b) { LE::PutInt32(b, 0, -2147483647); }, {0x01, 0x00, 0x00, 0x80}},
        {"uint32", [](Bytes* b) { LE::PutUInt32(b, 0, 0xA1B2C3D4u); }, {0xD4, 0xC3, 0xB2, 0xA1}},
        {"int64", [](Bytes* b) { LE::PutInt64(b, 0, -1); }, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"uint64", [](Bytes* b) { LE::PutUInt64(b, 0, 0x0102030405060708ull); }, {8, 7, 6, 5, 4, 3, 2, 1}},
        {"single", [](Bytes* b) { LE::PutSingle(b, 0, 1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
        {"double", [](Bytes* b) { LE::PutDouble(b, 0, 1.0); }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"decimal -0.01",
         [](Bytes* b) { LE::PutDecimal(b, 0, Decimal::Create(1, 0, 0, true, 2)); },
         {0x00, 0x00, 0x02, 0x80, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0}},
        {"guid",
         [](Bytes* b) { LE::PutGuid(b, 0, Guid::Parse(S("00112233-4455-6677-8899-aabbccddeeff"))); },
         {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}},
    };
    for (const Case& c : cases)
    {
        Bytes* bytes = Bytes::New(int32_t(c.image.size()));
        c.put(bytes);
        EXPECT_EQ(Vec(bytes), c.image) << c.what;
    }
    Decimal d = LE::ToDecimal(Of(cases[8].image), 0);
    EXPECT_TRUE(d.IsNegative());
    EXPECT_EQ(d.Scale(), 2);
    EXPECT_EQ(uint64_t(d.Coefficient()), 1u);
    EXPECT_EQ(LE::ToGuid(Of(cases[9].image), 0), Guid::Parse(S("00112233-4455-6677-8899-aabbccddeeff")));
    // The decimal image is copied unchanged, even flags a decimal would refuse.
    Bytes* odd = Of({0x01, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Bytes* copy = Bytes::New(16);
    LE::PutDecimal(copy, 0, LE::ToDecimal(odd, 0));
    EXPECT_EQ(Vec(copy), Vec(odd));
}

TEST(ByteConversion, PositionsAreChecked)
{
    Initialize();
    Bytes* eight = Bytes::New(8);
    EXPECT_EQ(RaisedBy([&] { LE::ToInt32(eight, 8 - 3); }), "IndexOutOfRangeException");
    EXPECT_EQ(RaisedBy([&] { LE::ToInt32(eight, 8 - 4); }), "");
    EXPECT_EQ(RaisedBy([&] { LE::ToInt16(eight, -1); }), "IndexOutOfRangeException");
    EXPECT_EQ(RaisedBy([&] { LE::ToDecimal(eight, 0); }), "IndexOutOfRangeException");
    EXPECT_EQ(RaisedBy([&] { LE::ToInt32(nullptr, 0); }), "NullReferenceException");
    // A writer stores what fits, in order, then fails.
    EXPECT_EQ(RaisedBy([&] { LE::PutInt64(eight, 8 - 5, -1); }), "IndexOutOfRangeException");
    EXPECT_EQ(Vec(eight), (std::vector<uint8_t>{0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    Bytes* untouched = Bytes::New(4);
    EXPECT_EQ(RaisedBy([&] { LE::PutInt32(untouched, -1, -1); }), "IndexOutOfRangeException");
    EXPECT_EQ(Vec(untouched), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(ByteConversion, HexadecimalText)
{
    Initialize();
    EXPECT_EQ(U(LE::ToHexString(Bytes::New(0), true)), "");
    EXPECT_EQ(U(LE::ToHexString(Of({0x0A, 0xFF}), true)), "0aff");
    EXPECT_EQ(U(LE::ToHexString(Of({0x0A, 0xFF}), false)), "0AFF");
    EXPECT_EQ(LE::FromHexString(S(""))->Length(), 0u);
    EXPECT_EQ(Vec(LE::FromHexString(S("0aFF7c"))), (std::vector<uint8_t>{0x0A, 0xFF, 0x7C}));
    EXPECT_EQ(RaisedBy([] { LE::FromHexString(S("abc")); }), "ArgumentException");
    std::string message = MessageRaisedBy([] { LE::FromHexString(S("00g1")); });
    EXPECT_NE(message.find("index 2"), std::string::npos) << message;
    const char16_t wide[] = {u'0', u'\u0100'};
    std::string wideMessage = MessageRaisedBy([&] { LE::FromHexString(NewString(wide, 2)); });
    EXPECT_NE(wideMessage.find("index 1"), std::string::npos) << wideMessage;
    // Every byte survives the round trip in both cases.
    Bytes* all = Bytes::New(256);
    for (int i = 0; i < 256; ++i)
        all->Elements()[i] = uint8_t(i);
    EXPECT_EQ(Vec(LE::FromHexString(LE::ToHexString(all, true))), Vec(all));
    EXPECT_EQ(Vec(LE::FromHexString(LE::ToHexString(all, false))), Vec(all));
}

TEST(ByteConversion, StringCharacters)
{
    Initialize();
    Bytes* ten = Bytes::New(10);
    EXPECT_EQ(RawMemory::EncodeString(ten, S("hello"), true), 10);
    EXPECT_EQ(Vec(ten), (std::vector<uint8_t>{'h', 0, 'e', 0, 'l', 0, 'l', 0, 'o', 0}));
    EXPECT_EQ(RaisedBy([] { RawMemory::EncodeString(Bytes::New(9), S("hello"), true); }), "ArgumentException");
    EXPECT_EQ(RaisedBy([] { RawMemory::EncodeString(Bytes::New(9), nullptr, true); }), "NullReferenceException");

    const char16_t lstroke[] = {u'\u0141'};
    Bytes* two = Of({0x11, 0x22});
    EXPECT_EQ(RawMemory::EncodeString(two, NewString(lstroke, 1), false), 1);
    EXPECT_EQ(Vec(two), (std::vector<uint8_t>{0x41, 0x22})); // the rest left as it was
    EXPECT_EQ(RawMemory::DecodeString(Of({0xE9}), 1, false)->Chars()[0], u'\u00E9');
    EXPECT_EQ(RawMemory::DecodeString(Of({0x41, 0x01}), 1, true)->Chars()[0], u'\u0141');
    EXPECT_EQ(RaisedBy([] { RawMemory::DecodeString(Bytes::New(3), 2, true); }), "ArgumentException");
    // A negative count would otherwise pass the length check and make a string of negative length.
    EXPECT_EQ(RaisedBy([] { RawMemory::DecodeString(Bytes::New(3), -1, true); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedBy([] { RawMemory::DecodeString(Bytes::New(3), INT32_MIN, false); }), "ArgumentOutOfRangeException");
}

TEST(ByteConversion, BlockCopies)
{
    Initialize();
    uint8_t source[40], destination[40];
    for (int i = 0; i < 40; ++i)
        source[i] = uint8_t(i + 1), destination[i] = 0;
    RawMemory::CopyBlock(source, destination, 33);
    EXPECT_EQ(destination[32], 33);
    EXPECT_EQ(destination[33], 0);
    EXPECT_EQ(std::memcmp(source, destination, 33), 0);
    uint8_t none = 7;
    RawMemory::CopyBlock(source, &none, 0);
    RawMemory::CopyBlock(source, &none, -4);
    EXPECT_EQ(none, 7);

    auto* ints = ArrayOf<int32_t>::New(6);
    for (int i = 0; i < 6; ++i)
        ints->Elements()[i] = 0x01010101 * (i + 1);
    Bytes* out = Bytes::New(24);
    RawMemory::CopyBetweenArrays(ints, out, 13, 0, 0);
    EXPECT_EQ(LE::ToInt32(out, 0), 0x01010101);
    EXPECT_EQ(LE::ToInt32(out, 8), 0x03030303);
    EXPECT_EQ(out->Elements()[12], 0x04);
    EXPECT_EQ(out->Elements()[13], 0);
    Bytes* unchanged = Bytes::New(24);
    EXPECT_EQ(RaisedBy([&] { RawMemory::CopyBetweenArrays(ints, unchanged, 4, 4, 0); }), "ArgumentException");
    EXPECT_EQ(Vec(unchanged), std::vector<uint8_t>(24, 0));
    RawMemory::CopyBetweenArrays(ints, unchanged, 4, 8, 8); // the ninth byte of each
    EXPECT_EQ(LE::ToInt32(unchanged, 8), 0x03030303);
    EXPECT_EQ(LE::ToInt32(unchanged, 0), 0);
}

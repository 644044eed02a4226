#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/PrimitiveConversions.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
// The Sample bytes laid out by hand (see the direct-binary fixture).
const uint8_t kSampleBytes[] = {
    0x04,
    0x03,
    0x02,
    0x01,
    0x00,
    0x00,
    0x80,
    0x3F,
    0x03,
    0x00,
    0x00,
    0x00,
    0xAA,
    0xBB,
    0xCC,
    0x00,
    0x02,
    0x00,
    0x00,
    0x00,
    'h',
    'i',
    0x00,
    0x00,
};

TEST(ConvertingBinaryRead, SameLayoutReadsLikeTheDirectReader)
{
    Sample layout;
    TypeTree tree;
    BuildTypeTree(layout, tree);
    Sample read;
    ReadConverting(read, tree, kSampleBytes, sizeof(kSampleBytes));
    EXPECT_EQ(read.m_Int, 0x01020304);
    EXPECT_EQ(read.m_Float, 1.0f);
    ASSERT_EQ(read.m_Bytes.size(), 3u);
    EXPECT_EQ(read.m_Bytes[1], 0xBB);
    EXPECT_EQ(read.m_Name, core::string("hi"));
}

struct XYZ
{
    int32_t x = 0, y = 0, z = 0;
    static const char* GetTypeString() { return "XYZ"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(x);
        TRANSFER(y);
        TRANSFER(z);
    }
};
// Asks for z first, then x; w does not exist in the data.
struct ZXW
{
    int32_t x = -1, z = -1, w = 42;
    static const char* GetTypeString() { return "XYZ"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(z);
        TRANSFER(x);
        TRANSFER(w);
    }
};

TEST(ConvertingBinaryRead, FindsFieldsOutOfOrderAndKeepsMissingOnes)
{
    XYZ stored{1, 2, 3};
    TypeTree tree;
    BuildTypeTree(stored, tree);
    dynamic_array<uint8_t> bytes = WriteDirectBytes(stored);
    ZXW read;
    ReadConverting(read, tree, bytes.data(), bytes.size());
    EXPECT_EQ(read.z, 3);
    EXPECT_EQ(read.x, 1);
    EXPECT_EQ(read.w, 42);
}

struct OldSettings
{
    core::string iPhoneBundleVersion;
    int32_t after = 0;
    static const char* GetTypeString() { return "PlayerSettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(iPhoneBundleVersion);
        TRANSFER(after);
    }
};
struct NewSettings
{
    core::string bundleVersion;
    int32_t after = 0;
    static const char* GetTypeString() { return "PlayerSettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(bundleVersion);
        TRANSFER(after);
    }
};
// The same fields under a type no conversion is registered for: the registration below stays
// for the rest of the run, so the unconverted read cannot use the registered type.
struct UnconvertedSettings : NewSettings
{
    static const char* GetTypeString() { return "UnconvertedSettings"; }
};

TEST(ConvertingBinaryRead, OldFieldNamesRegisteredForTheTypeAreFound)
{
    OldSettings stored;
    stored.iPhoneBundleVersion = "1.2.3";
    stored.after = 7;
    TypeTree tree;
    BuildTypeTree(stored, tree);
    dynamic_array<uint8_t> bytes = WriteDirectBytes(stored);

    UnconvertedSettings before;
    ReadConverting(before, tree, bytes.data(), bytes.size());
    EXPECT_TRUE(before.bundleVersion.empty());
    EXPECT_EQ(before.after, 7);

    RegisterAllowNameConversion("PlayerSettings", "iPhoneBundleVersion", "bundleVersion");
    NewSettings read;
    ReadConverting(read, tree, bytes.data(), bytes.size());
    EXPECT_EQ(read.bundleVersion, core::string("1.2.3"));
    EXPECT_EQ(read.after, 7);
}

struct IntField
{
    int32_t value = 0;
    static const char* GetTypeString() { return "Holder"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer) { TRANSFER(value); }
};
struct FloatField
{
    float value = 0.5f;
    static const char* GetTypeString() { return "Holder"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer) { TRANSFER(value); }
};

TEST(ConvertingBinaryRead, BeginTransferAnswers)
{
    RegisterPrimitiveConversions();
    IntField stored{-3};
    TypeTree tree;
    BuildTypeTree(stored, tree);
    dynamic_array<uint8_t> bytes = WriteDirectBytes(stored);

    ConvertingBinaryRead reader;
    reader.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).Init(bytes.data(), bytes.size());
    ConversionFunction* conversion = nullptr;
    ASSERT_EQ(reader.BeginTransfer("Base", "Holder", &conversion, false), 1);
    EXPECT_EQ(reader.BeginTransfer("missing", "int", &conversion, false), 0);
    EXPECT_EQ(reader.BeginTransfer("value", "float", &conversion, false), -1);
    EXPECT_EQ(conversion, FindConversionFunction("int", "float"));
    ASSERT_NE(conversion, nullptr);
    float converted = 0;
    conversion(&converted, reader);
    EXPECT_EQ(converted, -3.0f);
    reader.EndTransfer();
    EXPECT_EQ(reader.BeginTransfer("value", "int", &conversion, false), 2);
    reader.EndTransfer();
    EXPECT_EQ(reader.BeginTransfer("value", "float", &conversion, true), 2);
    reader.EndTransfer();

    FloatField read;
    ReadConverting(read, tree, bytes.data(), bytes.size());
    EXPECT_EQ(read.value, -3.0f);
}

// A variable-size element: a string and a number.
struct Entry
{
    core::string name;
    int32_t value = 0;
    static const char* GetTypeString() { return "Entry"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(name);
        TRANSFER(value);
    }
};
struct EntryList
{
    dynamic_array<Entry> entries;
    int32_t tail = 0;
    static const char* GetTypeString() { return "EntryList"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(entries);
        TRANSFER(tail);
    }
};

TEST(ConvertingBinaryRead, VariableSizeElementsInAnyOrder)
{
    EntryList stored;
    const char* names[] = {"a", "bbbbb", "cc"};
    for (int i = 0; i < 3; ++i)
    {
        Entry e;
        e.name = names[i];
        e.value = 10 * (i + 1);
        stored.entries.push_back(e);
    }
    stored.tail = 99;
    TypeTree tree;
    BuildTypeTree(stored, tree);
    dynamic_array<uint8_t> bytes = WriteDirectBytes(stored);

    EntryList read;
    ReadConverting(read, tree, bytes.data(), bytes.size());
    ASSERT_EQ(read.entries.size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(read.entries[i].name, core::string(names[i]));
        EXPECT_EQ(read.entries[i].value, 10 * (i + 1));
    }
    EXPECT_EQ(read.tail, 99);

    // Element 2 first, then element 0: the second lookup starts over from element 0.
    ConvertingBinaryRead reader;
    reader.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).Init(bytes.data(), bytes.size());
    ASSERT_EQ(reader.BeginTransfer("Base", "EntryList", nullptr, false), 1);
    ASSERT_EQ(reader.BeginTransfer("entries", "vector", nullptr, false), 1);
    int32_t count = 0;
    ASSERT_EQ(reader.BeginArrayTransfer("Array", "Array", count), 1);
    EXPECT_EQ(count, 3);
    Entry skipped, third, first;
    reader.Transfer(skipped, "data");
    reader.Transfer(skipped, "data");
    reader.Transfer(third, "data");
    EXPECT_EQ(third.value, 30);
    EXPECT_EQ(third.name, core::string("cc"));
    reader.EndArrayTransfer();
    ASSERT_EQ(reader.BeginArrayTransfer("Array", "Array", count), 1);
    reader.Transfer(first, "data");
    EXPECT_EQ(first.value, 10);
    EXPECT_EQ(first.name, core::string("a"));
}

struct Mixed
{
    int32_t a = 0;
    int16_t b = 0;
    dynamic_array<uint16_t> list;
    static const char* GetTypeString() { return "Mixed"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(a);
        TRANSFER(b);
        transfer.Align();
        TRANSFER(list);
    }
};

TEST(ConvertingBinaryRead, SwappedDataGivesTheSameValues)
{
    Mixed layout;
    TypeTree tree;
    BuildTypeTree(layout, tree);
    // Big-endian by hand: a = 0x01020304, b = 7, pad, count 2, 0x0102, 0xA0B0.
    const uint8_t big[] = {0x01, 0x02, 0x03, 0x04, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x01, 0x02, 0xA0, 0xB0};
    const uint8_t little[] = {0x04, 0x03, 0x02, 0x01, 0x07, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x01, 0xB0, 0xA0};
    Mixed fromBig, fromLittle;
    ReadConverting(fromBig, tree, big, sizeof(big), kSwapByteOrder);
    ReadConverting(fromLittle, tree, little, sizeof(little));
    for (const Mixed* m : {&fromBig, &fromLittle})
    {
        EXPECT_EQ(m->a, 0x01020304);
        EXPECT_EQ(m->b, 7);
        ASSERT_EQ(m->list.size(), 2u);
        EXPECT_EQ(m->list[0], 0x0102);
        EXPECT_EQ(m->list[1], 0xA0B0);
    }
}

// A list of elements and a field after it.
template <class R>
struct Rows
{
    dynamic_array<R> rows;
    int32_t tail = 0;
    static const char* GetTypeString() { return "Rows"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(rows);
        TRANSFER(tail);
    }
};

// An element as an older build wrote it, and as the running class reads it: id, kind and
// active unchanged, speed now a float, legacy gone, extra new.
struct OldUnit
{
    int32_t id = 0;
    int32_t speed = 0;
    int16_t legacy = 0;
    uint8_t kind = 0;
    bool active = false;
    static const char* GetTypeString() { return "Unit"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(id);
        TRANSFER(speed);
        TRANSFER(legacy);
        TRANSFER(kind);
        TRANSFER(active);
    }
};
struct Unit
{
    int32_t id = 0;
    float speed = 0;
    uint8_t kind = 0;
    bool active = false;
    int32_t extra = 7;
    static const char* GetTypeString() { return "Unit"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(id);
        TRANSFER(speed);
        TRANSFER(kind);
        TRANSFER(active);
        TRANSFER(extra);
    }
};

TEST(ConvertingBinaryRead, MatchingAndChangedFieldsMixedInEveryElement)
{
    RegisterPrimitiveConversions();
    Rows<OldUnit> layout;
    TypeTree tree;
    BuildTypeTree(layout, tree);
    // Two units {1, -3, 0x0102, 5, true} and {0x01020304, 100, 9, 0xFE, false}, then tail 42.
    const uint8_t little[] = {0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFD, 0xFF, 0xFF, 0xFF, 0x02, 0x01, 0x05, 0x01,
                              0x04, 0x03, 0x02, 0x01, 0x64, 0x00, 0x00, 0x00, 0x09, 0x00, 0xFE, 0x00, 0x2A, 0x00, 0x00, 0x00};
    const uint8_t big[] = {0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFD, 0x01, 0x02, 0x05, 0x01,
                           0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x64, 0x00, 0x09, 0xFE, 0x00, 0x00, 0x00, 0x00, 0x2A};
    struct
    {
        const uint8_t* bytes;
        uint32_t flags;
    } cases[] = {{little, 0}, {big, kSwapByteOrder}};
    for (const auto& c : cases)
    {
        Rows<Unit> read;
        ReadConverting(read, tree, c.bytes, sizeof(little), c.flags);
        ASSERT_EQ(read.rows.size(), 2u) << c.flags;
        EXPECT_EQ(read.rows[0].id, 1);
        EXPECT_EQ(read.rows[0].speed, -3.0f);
        EXPECT_EQ(read.rows[0].kind, 5);
        EXPECT_TRUE(read.rows[0].active);
        EXPECT_EQ(read.rows[0].extra, 7);
        EXPECT_EQ(read.rows[1].id, 0x01020304);
        EXPECT_EQ(read.rows[1].speed, 100.0f);
        EXPECT_EQ(read.rows[1].kind, 0xFE);
        EXPECT_FALSE(read.rows[1].active);
        EXPECT_EQ(read.rows[1].extra, 7);
        EXPECT_EQ(read.tail, 42);
    }
}

// A row whose speed has type Speed: stored with int or unsigned int, read with float.
template <class Speed>
struct RowOf
{
    int32_t id = -1;
    Speed speed = Speed(0.25f);
    uint8_t kind = 0;
    bool active = false;
    static const char* GetTypeString() { return "Row"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(id);
        TRANSFER(speed);
        TRANSFER(kind);
        TRANSFER(active);
    }
};
typedef RowOf<float> Row;

template <class T>
void PutValue(dynamic_array<uint8_t>& out, T value, bool swap)
{
    if (swap)
        SwapEndianBytes(value);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}

// Long enough for the reader to match the element layout once rather than field by field.
TEST(ConvertingBinaryRead, LongArraysOfElementsWithOneChangedField)
{
    RegisterPrimitiveConversions();
    constexpr int32_t kCount = 40;
    for (bool swap : {false, true})
        for (bool convertible : {true, false})
        {
            // "unsigned int" has no conversion to "float": that field keeps its value.
            TypeTree tree;
            Rows<RowOf<int32_t>> converts;
            Rows<RowOf<uint32_t>> keeps;
            if (convertible)
                BuildTypeTree(converts, tree);
            else
                BuildTypeTree(keeps, tree);
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            PutValue(bytes, kCount, swap);
            for (int32_t i = 0; i < kCount; ++i)
            {
                PutValue(bytes, i * 3, swap);
                PutValue(bytes, uint32_t(i * 7), swap);
                PutValue(bytes, uint8_t(200 + i), swap);
                PutValue(bytes, uint8_t(i % 3 == 0), swap);
            }
            PutValue(bytes, int32_t(77), swap);

            Rows<Row> read;
            ReadConverting(read, tree, bytes.data(), bytes.size(), swap ? kSwapByteOrder : 0);
            ASSERT_EQ(read.rows.size(), size_t(kCount)) << swap << convertible;
            for (int32_t i = 0; i < kCount; ++i)
            {
                const Row& row = read.rows[size_t(i)];
                EXPECT_EQ(row.id, i * 3) << i;
                EXPECT_EQ(row.speed, convertible ? float(i * 7) : 0.25f) << i;
                EXPECT_EQ(row.kind, 200 + i) << i;
                EXPECT_EQ(row.active, i % 3 == 0) << i;
            }
            EXPECT_EQ(read.tail, 77);
        }
}

// A long array whose changed leaf has a run form: every element gets what the single-field
// conversion gives (a stored bool stays its raw byte in an integer; a bool is any byte but 0).
template <class Stored, class Expected, class Written = Stored>
void ExpectLeavesConverted(const std::vector<Written>& stored, const std::vector<Expected>& expected)
{
    RegisterPrimitiveConversions();
    constexpr size_t kCount = 20;
    TypeTree tree;
    Rows<RowOf<Stored>> layout;
    BuildTypeTree(layout, tree);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    PutValue(bytes, int32_t(kCount), false);
    for (size_t i = 0; i < kCount; ++i)
    {
        PutValue(bytes, int32_t(i * 3), false);
        PutValue(bytes, stored[i % stored.size()], false);
        PutValue(bytes, uint8_t(100 + i), false);
        PutValue(bytes, uint8_t(i % 2), false);
    }
    PutValue(bytes, int32_t(77), false);
    Rows<RowOf<Expected>> read;
    ReadConverting(read, tree, bytes.data(), bytes.size());
    ASSERT_EQ(read.rows.size(), kCount);
    for (size_t i = 0; i < kCount; ++i)
    {
        EXPECT_EQ(read.rows[i].id, int32_t(i * 3)) << i;
        EXPECT_EQ(read.rows[i].speed, expected[i % expected.size()]) << i;
        EXPECT_EQ(read.rows[i].kind, 100 + i) << i;
        EXPECT_EQ(read.rows[i].active, i % 2 == 1) << i;
    }
    EXPECT_EQ(read.tail, 77);
}

TEST(ConvertingBinaryRead, ChangedLeavesOfLongArraysConvertAsSingleFieldsDo)
{
    ExpectLeavesConverted<uint8_t, bool>({0, 1, 2, 255}, {false, true, true, true});
    ExpectLeavesConverted<bool, uint8_t, uint8_t>({0, 1, 2}, {0, 1, 2});
    ExpectLeavesConverted<int32_t, uint32_t>({-1, 5}, {4294967295u, 5u});
    ExpectLeavesConverted<uint16_t, int16_t>({65535, 0x1234}, {-1, 0x1234});
    ExpectLeavesConverted<uint32_t, int32_t>({0x80000000u}, {int32_t(-2147483647 - 1)});
}

struct TailOnly
{
    int32_t tail = 5;
    static const char* GetTypeString() { return "EntryList"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer) { TRANSFER(tail); }
};

TEST(ConvertingBinaryRead, CountsLargerThanTheDataAreRejected)
{
    Mixed layout;
    TypeTree tree;
    BuildTypeTree(layout, tree);
    const uint8_t bytes[] = {1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2};
    Mixed read;
    ScopedLogCapture log;
    ReadConverting(read, tree, bytes, sizeof(bytes));
    EXPECT_EQ(read.a, 1);
    EXPECT_TRUE(read.list.empty());
    EXPECT_EQ(log.Count("is corrupted!"), 1);

    // A field after a damaged variable-size array is skipped to the end, not read from garbage.
    EntryList entries;
    TypeTree entryTree;
    BuildTypeTree(entries, entryTree);
    const uint8_t damaged[] = {0x00, 0x00, 0x00, 0x40, 9, 9, 9, 9};
    TailOnly tailOnly;
    ReadConverting(tailOnly, entryTree, damaged, sizeof(damaged));
    EXPECT_EQ(tailOnly.tail, 0);
}

struct Typeless
{
    int32_t size = 0;
    uint8_t data[8] = {};
    static const char* GetTypeString() { return "Typeless"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferTypelessDataHeader(&size, "m_Blob");
        transfer.TransferTypelessData(size_t(size), data);
    }
};

TEST(ConvertingBinaryRead, TypelessData)
{
    Typeless layout;
    TypeTree tree;
    BuildTypeTree(layout, tree);
    const uint8_t bytes[] = {3, 0, 0, 0, 7, 8, 9, 0};
    Typeless read;
    ReadConverting(read, tree, bytes, sizeof(bytes));
    EXPECT_EQ(read.size, 3);
    EXPECT_EQ(read.data[2], 9);

    XYZ other;
    TypeTree otherTree;
    BuildTypeTree(other, otherTree);
    Typeless absent;
    absent.size = 4;
    ReadConverting(absent, otherTree, bytes, sizeof(bytes));
    EXPECT_EQ(absent.size, 0);
    EXPECT_EQ(absent.data[0], 0);
}

TEST(ConvertingBinaryRead, RootNameMismatchIsLoggedAndReadAnyway)
{
    XYZ stored{4, 5, 6};
    TypeTree tree;
    BuildTypeTree(stored, tree);
    dynamic_array<uint8_t> bytes = WriteDirectBytes(stored);
    XYZ read;
    ScopedLogCapture log;
    ConvertingBinaryRead reader;
    reader.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).Init(bytes.data(), bytes.size());
    reader.Transfer(read, "Other");
    EXPECT_EQ(log.Count("name != m_OldBaseType.Name()"), 1);
    EXPECT_EQ(read.z, 6);
}

// ---- primitive conversions ----

template <class Stored, class Expected>
Expected ConvertStored(Stored stored, const char* storedType, const char* expectedType, bool swap = false)
{
    RegisterPrimitiveConversions();
    // A one-field tree whose field has the stored type.
    TypeTree tree;
    TypeTreeBuildTransfer builder(tree, 0);
    builder.BeginTransfer("Base", "Holder", nullptr, 0);
    builder.BeginTransfer("value", storedType, nullptr, 0);
    builder.TransferBasicData(stored);
    builder.EndTransfer();
    builder.EndTransfer();
    if (swap)
        SwapEndianBytes(stored);
    ConvertingBinaryRead reader;
    reader.Init(tree.Root(), 0, sizeof(Stored), swap ? kSwapByteOrder : 0, kMemTempAlloc).Init(&stored, sizeof(Stored));
    Expected out{};
    ConversionFunction* conversion = nullptr;
    reader.BeginTransfer("Base", "Holder", nullptr, false);
    // The reader never converts between equal names; the registered pair is still there.
    bool same = std::strcmp(storedType, expectedType) == 0;
    EXPECT_EQ(reader.BeginTransfer("value", expectedType, &conversion, false), same ? 2 : -1);
    if (same)
        conversion = FindConversionFunction(storedType, expectedType);
    EXPECT_NE(conversion, nullptr) << storedType << " -> " << expectedType;
    if (conversion)
        conversion(&out, reader);
    return out;
}

TEST(PrimitiveConversions, IntegersWidenNarrowAndTestForZero)
{
    EXPECT_EQ((ConvertStored<uint64_t, int32_t>(0x100000001ull, "UInt64", "int")), 1);
    EXPECT_EQ((ConvertStored<uint64_t, uint8_t>(0x100000001ull, "UInt64", "bool")), 1);
    EXPECT_EQ((ConvertStored<uint64_t, uint8_t>(0x100000000ull, "UInt64", "bool")), 1);
    EXPECT_EQ((ConvertStored<uint64_t, uint8_t>(0, "UInt64", "bool")), 0);
    EXPECT_EQ((ConvertStored<int8_t, uint32_t>(-1, "SInt8", "unsigned int")), 4294967295u);
    EXPECT_EQ((ConvertStored<uint8_t, int16_t>(255, "UInt8", "SInt16")), 255);
    EXPECT_EQ((ConvertStored<int32_t, int64_t>(-5, "int", "SInt64")), -5);
    EXPECT_EQ((ConvertStored<uint32_t, uint64_t>(0xFFFFFFFFu, "unsigned int", "UInt64")), 0xFFFFFFFFull);
    EXPECT_EQ((ConvertStored<int16_t, uint8_t>(0x1234, "SInt16", "UInt8")), 0x34);
    // A stored bool is its raw byte in integers; a bool takes any byte but 0 as 1.
    EXPECT_EQ((ConvertStored<uint8_t, int32_t>(2, "bool", "int")), 2);
    EXPECT_EQ((ConvertStored<uint8_t, uint8_t>(2, "bool", "bool")), 1);
    EXPECT_EQ((ConvertStored<uint8_t, uint8_t>(0, "bool", "bool")), 0);
    EXPECT_EQ((ConvertStored<int32_t, float>(0x01020304, "int", "float", true)), float(0x01020304));
    EXPECT_EQ((ConvertStored<uint16_t, int32_t>(0x1234, "UInt16", "int", true)), 0x1234);
}

TEST(PrimitiveConversions, FloatsAndClassReferences)
{
    EXPECT_EQ((ConvertStored<float, double>(0.1f, "float", "double")), double(0.1f));
    EXPECT_EQ((ConvertStored<double, float>(0.1, "double", "float")), 0.1f);
    EXPECT_EQ((ConvertStored<uint16_t, const RuntimeTypeInfo*>(65535, "UInt16", "Type*")), nullptr);
    EXPECT_EQ((ConvertStored<int32_t, const RuntimeTypeInfo*>(-1, "int", "Type*")), nullptr);
    EXPECT_EQ((ConvertStored<uint32_t, const RuntimeTypeInfo*>(4294967295u, "unsigned int", "Type*")), nullptr);
    EXPECT_EQ((ConvertStored<uint16_t, const RuntimeTypeInfo*>(114, "UInt16", "Type*")), GetTypeByPersistentTypeIDOrPlaceholder(114));
    const RuntimeTypeInfo* unknown = ConvertStored<int16_t, const RuntimeTypeInfo*>(31000, "SInt16", "Type*");
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->persistentTypeID, 31000);

    struct Missing
    {
        const char* stored;
        const char* expected;
    } missing[] = {{"SInt64", "int"}, {"float", "int"}, {"double", "UInt8"}, {"unsigned int", "float"}};
    for (const Missing& m : missing)
        EXPECT_EQ(FindConversionFunction(m.stored, m.expected), nullptr) << m.stored << " -> " << m.expected;
}
} // namespace

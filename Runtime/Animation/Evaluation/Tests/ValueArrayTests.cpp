#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <tuple>
#include <utility>
#include "Runtime/Animation/Evaluation/ValueArrayOperations.h"

namespace
{
// A values constant of the given types (each value at the next index of its type), with
// the value arrays, masks and weights made from it.
struct Values
{
    tessik::memory::HeapAllocator allocator{kMemAnimation};
    ValueArrayConstant* constant;

    explicit Values(std::initializer_list<uint32_t> types)
    {
        constant = CreateValueArrayConstant(kLastType, uint32_t(types.size()), allocator);
        uint32_t next[kLastType + 1] = {};
        uint32_t i = 0;
        for (uint32_t type : types)
        {
            ValueConstant& value = constant->m_ValueArray[i++];
            value.m_ID = 100 + i;
            value.m_Type = type;
            value.m_Index = next[type == kTriggerType ? kBoolType : type]++;
        }
    }
    ~Values()
    {
        for (ValueArray* a : arrays)
            DestroyValueArray(a, allocator);
        for (ValueArrayMask* m : masks)
            DestroyValueArrayMask(m, allocator);
        for (ValueArrayWeight* w : weights)
            DestroyValueArrayWeight(w, allocator);
        DestroyValueArrayConstant(constant, allocator);
    }
    ValueArray& Array() { return *arrays.emplace_back(CreateValueArray(constant, allocator)); }
    ValueArrayMask& Mask(bool all)
    {
        ValueArrayMask& mask = *masks.emplace_back(CreateValueArrayMask(constant, allocator));
        ValueArrayMaskSetAll(mask, all);
        return mask;
    }
    ValueArrayWeight& Weight() { return *weights.emplace_back(CreateValueArrayWeight(constant, allocator)); }

    std::vector<ValueArray*> arrays;
    std::vector<ValueArrayMask*> masks;
    std::vector<ValueArrayWeight*> weights;
};

float4 AxisAngle(float x, float y, float z, float angle)
{
    return float4(x * std::sin(angle / 2), y * std::sin(angle / 2), z * std::sin(angle / 2), std::cos(angle / 2));
}

void ExpectNear(const float4& a, const float4& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}
} // namespace

TEST(ValueArray, CreationSizesEachTypeAndSetsItsNeutralValues)
{
    Values v({kPositionType, kQuaternionType, kScaleType, kFloatType, kFloatType, kIntType, kTriggerType, 2, 5});
    ValueArray& a = v.Array();
    EXPECT_EQ(a.m_PositionCount, 1u);
    EXPECT_EQ(a.m_FloatCount, 2u);
    EXPECT_EQ(a.m_IntCount, 1u);
    EXPECT_EQ(a.m_BoolCount, 1u);
    EXPECT_EQ(a.m_QuaternionValues[0], kQuatIdentity);
    EXPECT_EQ(a.m_ScaleValues[0], float4(1, 1, 1, 0));
    EXPECT_EQ(a.m_PositionValues[0], float4(0, 0, 0, 0));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&a) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a.m_ScaleValues.Get()) % 16, 0u);

    Values trigger({kTriggerType});
    ValueArray& t = trigger.Array();
    EXPECT_EQ(t.m_BoolCount, 1u);
    EXPECT_EQ(t.m_PositionCount + t.m_QuaternionCount + t.m_ScaleCount + t.m_FloatCount + t.m_IntCount, 0u);

    Values untyped({2, 5});
    ValueArray& none = untyped.Array();
    EXPECT_TRUE(none.m_BoolValues.IsNull() && none.m_FloatValues.IsNull());
    EXPECT_EQ(none.m_BoolCount + none.m_FloatCount + none.m_IntCount, 0u);

    ValueArray* floats = CreateFloatValueArray(v.constant, v.allocator);
    EXPECT_EQ(floats->m_FloatCount, 2u);
    EXPECT_EQ(floats->m_PositionCount, 0u);
    DestroyValueArray(floats, v.allocator);
}

TEST(ValueArray, ABufferTooSmallGivesNoHeader)
{
    Values v({kFloatType});
    alignas(64) uint8_t buffer[64];
    tessik::memory::InPlaceAllocator small(buffer, sizeof(buffer));
    EXPECT_EQ(CreateValueArray(v.constant, small), nullptr);
}

TEST(ValueArray, FindValueIndex)
{
    Values v({kFloatType, kIntType});
    EXPECT_EQ(FindValueIndex(v.constant, 102), 1);
    EXPECT_EQ(FindValueIndex(v.constant, 7), -1);
    EXPECT_EQ(FindValueIndex(nullptr, 101), -1);
    ValueArrayConstant* copy = CopyValueArrayConstant(*v.constant, 1, v.allocator);
    EXPECT_EQ(FindValueIndex(copy, 102), -1);
    DestroyValueArrayConstant(copy, v.allocator);
}

TEST(ValueArray, BlendingTwoInputsCompletesWithTheDefaults)
{
    Values v({kPositionType, kFloatType, kQuaternionType});
    ValueArray &a = v.Array(), &b = v.Array(), &defaults = v.Array(), &acc = v.Array();
    a.m_PositionValues[0] = float4(1, 2, 3, 0);
    b.m_PositionValues[0] = float4(-4, 0, 8, 0);
    defaults.m_PositionValues[0] = float4(10, 10, 10, 0);
    a.m_FloatValues[0] = 1.0f;
    b.m_FloatValues[0] = 2.0f;
    defaults.m_FloatValues[0] = 4.0f;
    a.m_QuaternionValues[0] = AxisAngle(0, 1, 0, 0.4f);
    b.m_QuaternionValues[0] = -AxisAngle(0, 1, 0, 0.4f);
    defaults.m_QuaternionValues[0] = kQuatIdentity;
    ValueArrayMask& all = v.Mask(true);
    ValueArrayMask& accMask = v.Mask(false);
    ValueArrayWeight& weights = v.Weight();
    ValueArrayBlendAdd(a, all, acc, accMask, weights, 0.3f);
    ValueArrayBlendAdd(b, all, acc, accMask, weights, 0.2f);
    // q and -q add up to q times the summed weight.
    ExpectNear(acc.m_QuaternionValues[0], AxisAngle(0, 1, 0, 0.4f) * 0.5f);
    ValueArrayBlendEnd(&defaults, accMask, weights, acc);
    ExpectNear(acc.m_PositionValues[0], float4(1, 2, 3, 0) * 0.3f + float4(-4, 0, 8, 0) * 0.2f + float4(10, 10, 10, 0) * 0.5f);
    EXPECT_NEAR(acc.m_FloatValues[0], 0.3f + 0.4f + 2.0f, 1e-6f);
    ExpectNear(acc.m_QuaternionValues[0], normalize(AxisAngle(0, 1, 0, 0.4f) * 0.5f + kQuatIdentity * 0.5f));
}

TEST(ValueArray, QuaternionDefaultsAndLayersOnTheFarHemisphereAreTurnedToTheValue)
{
    Values v({kQuaternionType});
    ValueArray &a = v.Array(), &defaults = v.Array(), &acc = v.Array();
    const float4 q = AxisAngle(0, 1, 0, 0.4f);
    a.m_QuaternionValues[0] = q;
    defaults.m_QuaternionValues[0] = -kQuatIdentity; // the identity, stored negated
    ValueArrayMask& all = v.Mask(true);
    ValueArrayMask& accMask = v.Mask(false);
    ValueArrayWeight& weights = v.Weight();
    ValueArrayBlendAdd(a, all, acc, accMask, weights, 0.5f);
    ValueArrayBlendEnd(&defaults, accMask, weights, acc);
    ExpectNear(acc.m_QuaternionValues[0], normalize(q * 0.5f + kQuatIdentity * 0.5f));

    ValueArray &base = v.Array(), &layer = v.Array(), &out = v.Array();
    const float4 b = AxisAngle(0, 0, 1, 0.2f);
    const float4 l = AxisAngle(0, 0, 1, 0.6f);
    base.m_QuaternionValues[0] = b;
    layer.m_QuaternionValues[0] = -l;
    ValueArrayMask& outMask = v.Mask(false);
    ValueArrayLayerBlend(base, layer, all, false, out, outMask, 0.5f);
    ExpectNear(out.m_QuaternionValues[0], normalize(b + (l - b) * 0.5f));
}

TEST(ValueArray, TheHeaviestIntWinsAndTiesKeepTheFirst)
{
    struct Case
    {
        float first, second;
        int32_t expected;
    } cases[] = {{0.4f, 0.6f, 2}, {0.5f, 0.5f, 1}, {0.7f, 0.1f, 1}};
    for (const Case& c : cases)
    {
        Values v({kIntType});
        ValueArray &a = v.Array(), &b = v.Array(), &acc = v.Array();
        a.m_IntValues[0] = 1;
        b.m_IntValues[0] = 2;
        ValueArrayMask &all = v.Mask(true), &accMask = v.Mask(false);
        ValueArrayWeight& weights = v.Weight();
        ValueArrayBlendAdd(a, all, acc, accMask, weights, c.first);
        ValueArrayBlendAdd(b, all, acc, accMask, weights, c.second);
        ValueArrayBlendEnd(nullptr, accMask, weights, acc);
        EXPECT_EQ(acc.m_IntValues[0], c.expected) << c.first << " " << c.second;
    }
}

TEST(ValueArray, InputsOutsideTheirMaskAreNotAccumulated)
{
    Values v({kFloatType, kFloatType});
    ValueArray &a = v.Array(), &acc = v.Array();
    a.m_FloatValues[0] = 5.0f;
    a.m_FloatValues[1] = 7.0f;
    ValueArrayMask &input = v.Mask(false), &accMask = v.Mask(false);
    input.m_FloatValues[1] = true;
    ValueArrayWeight& weights = v.Weight();
    ValueArrayBlendAddFloats(a, input, acc, accMask, weights, 0.5f);
    EXPECT_FALSE(accMask.m_FloatValues[0]);
    EXPECT_TRUE(accMask.m_FloatValues[1]);
    EXPECT_EQ(acc.m_FloatValues[1], 3.5f);
    EXPECT_EQ(weights.m_FloatValues[1], 0.5f);
}

TEST(ValueArray, LayerBlendOverridesAddsAndVotesOnInts)
{
    Values v({kFloatType, kQuaternionType, kIntType});
    ValueArray &base = v.Array(), &layer = v.Array(), &out = v.Array();
    base.m_FloatValues[0] = 1.0f;
    layer.m_FloatValues[0] = 3.0f;
    base.m_IntValues[0] = 4;
    layer.m_IntValues[0] = 9;
    const float4 q = AxisAngle(1, 0, 0, 0.6f);
    base.m_QuaternionValues[0] = AxisAngle(0, 0, 1, 0.2f);
    layer.m_QuaternionValues[0] = q;
    ValueArrayMask& layerMask = v.Mask(true);
    struct Case
    {
        bool additive;
        float w;
        float expectedFloat;
        float4 expectedQuat;
        int32_t expectedInt;
        bool intWritten;
    } cases[] = {
        {false, 0.5f, 2.0f, normalize(base.m_QuaternionValues[0] + (q - base.m_QuaternionValues[0]) * 0.5f), 4, false},
        {false, 1.0f, 3.0f, q, 9, true},
        {true, 0.5f, 2.5f, quatMul(base.m_QuaternionValues[0], normalize(float4(0.5f * q.x, 0, 0, q.w))), 4, false},
        {true, 0.75f, 3.25f, quatMul(base.m_QuaternionValues[0], normalize(float4(0.75f * q.x, 0, 0, q.w))), 9, true},
    };
    for (const Case& c : cases)
    {
        ValueArrayMask& outMask = v.Mask(false);
        ValueArrayLayerBlend(base, layer, layerMask, c.additive, out, outMask, c.w);
        EXPECT_FLOAT_EQ(out.m_FloatValues[0], c.expectedFloat);
        ExpectNear(out.m_QuaternionValues[0], c.expectedQuat);
        EXPECT_EQ(out.m_IntValues[0], c.expectedInt);
        EXPECT_EQ(outMask.m_IntValues[0], c.intWritten);
        EXPECT_TRUE(outMask.m_FloatValues[0]);
    }
    // A value the output already holds is what the layer blends over.
    ValueArrayMask& written = v.Mask(true);
    out.m_FloatValues[0] = 11.0f;
    ValueArrayLayerBlendFloats(base, layer, layerMask, true, out, written, 1.0f);
    EXPECT_EQ(out.m_FloatValues[0], 14.0f);
}

TEST(ValueArray, ALightLayerKeepsTheIntALowerLayerWrote)
{
    Values v({kIntType});
    ValueArray &base = v.Array(), &lower = v.Array(), &upper = v.Array(), &out = v.Array();
    base.m_IntValues[0] = 4;
    lower.m_IntValues[0] = 7;
    upper.m_IntValues[0] = 9;
    ValueArrayMask& layerMask = v.Mask(true);
    struct Case
    {
        float upperWeight;
        int32_t expected;
    } cases[] = {{0.4f, 7}, {0.5f, 7}, {0.6f, 9}};
    for (const Case& c : cases)
    {
        ValueArrayMask& outMask = v.Mask(false);
        ValueArrayLayerBlend(base, lower, layerMask, false, out, outMask, 1.0f);
        ValueArrayLayerBlend(base, upper, layerMask, false, out, outMask, c.upperWeight);
        EXPECT_EQ(out.m_IntValues[0], c.expected) << c.upperWeight;
        // Still marked, so the defaults filled in afterwards leave it.
        EXPECT_TRUE(outMask.m_IntValues[0]) << c.upperWeight;
    }
}

// Floats blend eight at a time where the layer wrote all eight over eight marked alike, in
// groups of four otherwise, and one by one at the end: each value, in every part, takes the
// layer only where the layer wrote it, over the output's value where the output holds one and
// over the base's otherwise.
TEST(ValueArray, LayerBlendOfManyFloatsFollowsBothMasksValueByValue)
{
    constexpr int kCount = 38;
    Values v({kFloatType, kFloatType, kFloatType, kFloatType, kFloatType, kFloatType, kFloatType, kFloatType, kFloatType, kFloatType,
              kFloatType, kFloatType, kFloatType, kFloatType, kFloatType, kFloatType, kFloatType, kFloatType, kFloatType, kFloatType,
              kFloatType, kFloatType, kFloatType, kFloatType, kFloatType, kFloatType, kFloatType, kFloatType, kFloatType, kFloatType,
              kFloatType, kFloatType, kFloatType, kFloatType, kFloatType, kFloatType, kFloatType, kFloatType});
    ValueArray &base = v.Array(), &layer = v.Array(), &out = v.Array();
    ValueArrayMask &layerMask = v.Mask(false), &outMask = v.Mask(false);
    // Eights: all over all held, all over none held, all over mixed, mixed over all held; then
    // a four and two alone.
    const char* layerWrote = "11111111111111111111111111011111101101";
    const char* outHeld = "11111111000000001111011111111111011011";
    for (const bool additive : {false, true})
        for (const float w : {0.25f, 1.0f})
        {
            float expected[kCount];
            for (int i = 0; i < kCount; ++i)
            {
                const bool wrote = layerWrote[i] == '1', held = outHeld[i] == '1';
                base.m_FloatValues[i] = 1.0f + float(i);
                layer.m_FloatValues[i] = 10.0f + float(i);
                out.m_FloatValues[i] = 100.0f + float(i);
                layerMask.m_FloatValues[i] = wrote;
                outMask.m_FloatValues[i] = held;
                const float prev = held ? out.m_FloatValues[i] : base.m_FloatValues[i];
                const float l = layer.m_FloatValues[i];
                expected[i] = !wrote ? out.m_FloatValues[i] : additive ? l * w + prev
                                                          : w < 1.0f   ? prev + (l - prev) * w
                                                                       : l;
            }
            ValueArrayLayerBlendFloats(base, layer, layerMask, additive, out, outMask, w);
            for (int i = 0; i < kCount; ++i)
            {
                EXPECT_EQ(out.m_FloatValues[i], expected[i]) << "additive " << additive << " weight " << w << " value " << i;
                EXPECT_EQ(outMask.m_FloatValues[i], layerWrote[i] == '1' || outHeld[i] == '1') << "additive " << additive << " weight " << w << " value " << i;
            }
        }
}

// The first full-weight layer takes over an output that marks nothing: every value it wrote
// and its marks, of every kind, with the output's bools left as they were.
TEST(ValueArray, TakingALayerGivesItsWrittenValuesAndMarks)
{
    Values v({kPositionType, kQuaternionType, kFloatType, kFloatType, kIntType, kBoolType, kScaleType});
    ValueArray &layer = v.Array(), &out = v.Array();
    ValueArrayMask &layerMask = v.Mask(false), &outMask = v.Mask(false);
    layer.m_PositionValues[0] = float4(1, 2, 3, 0);
    layer.m_QuaternionValues[0] = float4(0, 1, 0, 0);
    layer.m_FloatValues[0] = 4.0f;
    layer.m_FloatValues[1] = 5.0f;
    layer.m_IntValues[0] = 6;
    layer.m_BoolValues[0] = true;
    layer.m_ScaleValues[0] = float4(2, 2, 2, 0);
    layerMask.m_PositionValues[0] = layerMask.m_QuaternionValues[0] = layerMask.m_FloatValues[1] = layerMask.m_IntValues[0] = true;
    ValueArrayTakeLayer(layer, layerMask, out, outMask);
    EXPECT_EQ(out.m_PositionValues[0].y, 2.0f);
    EXPECT_EQ(out.m_QuaternionValues[0].y, 1.0f);
    EXPECT_EQ(out.m_FloatValues[1], 5.0f);
    EXPECT_EQ(out.m_IntValues[0], 6);
    EXPECT_FALSE(out.m_BoolValues[0]);
    const bool marks[] = {outMask.m_PositionValues[0], outMask.m_QuaternionValues[0], outMask.m_ScaleValues[0], outMask.m_FloatValues[0], outMask.m_FloatValues[1],
                          outMask.m_IntValues[0]};
    const bool expected[] = {true, true, false, false, true, true};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(marks[i], expected[i]) << "mark " << i;
}

// A masked copy of floats goes four at a time and then one by one: in either part only the
// masked values change.
TEST(ValueArray, AMaskedCopyOfManyFloatsTakesOnlyTheMaskedValues)
{
    Values v({kFloatType, kFloatType, kFloatType, kFloatType, kFloatType, kFloatType});
    ValueArray &from = v.Array(), &to = v.Array();
    ValueArrayMask& mask = v.Mask(false);
    const bool taken[6] = {true, false, false, true, false, true};
    for (int i = 0; i < 6; ++i)
    {
        from.m_FloatValues[i] = 1.0f + float(i);
        to.m_FloatValues[i] = -1.0f - float(i);
        mask.m_FloatValues[i] = taken[i];
    }
    ValueArrayCopyMasked(from, to, mask);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(to.m_FloatValues[i], taken[i] ? 1.0f + float(i) : -1.0f - float(i)) << "value " << i;
}

// Masks combine eight flags at a time and then one by one; every flag gets its own result.
TEST(ValueArray, ManyMaskFlagsCombineOneByOne)
{
    Values v({kFloatType, kFloatType, kFloatType, kFloatType, kFloatType, kFloatType, kFloatType, kFloatType, kFloatType, kFloatType, kFloatType});
    ValueArrayMask &source = v.Mask(false), &destination = v.Mask(false);
    const bool a[11] = {true, false, true, true, false, false, true, false, true, false, true};
    const bool b[11] = {true, true, false, true, false, true, false, false, true, true, false};
    const struct
    {
        const char* name;
        void (*combine)(const ValueArrayMask&, ValueArrayMask&);
        bool (*expected)(bool destination, bool source);
    } cases[] = {
        {"and", &ValueArrayMaskAnd, [](bool d, bool s) { return d && s; }},
        {"or", &ValueArrayMaskOr, [](bool d, bool s) { return d || s; }},
        {"copy", &ValueArrayMaskCopy, [](bool, bool s) { return s; }},
    };
    for (const auto& c : cases)
    {
        for (int i = 0; i < 11; ++i)
        {
            source.m_FloatValues[i] = a[i];
            destination.m_FloatValues[i] = b[i];
        }
        c.combine(source, destination);
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(destination.m_FloatValues[i], c.expected(b[i], a[i])) << c.name << " flag " << i;
    }
}

// Masks of one shape combine as whole runs across their kinds; masks of two shapes whose runs
// happen to be as long combine kind by kind, each flag with the flag of its own value.
TEST(ValueArray, WholeMasksCombineFlagByFlagOfTheSameValue)
{
    Values mixed({kPositionType, kFloatType, kFloatType, kIntType, kPositionType, kQuaternionType, kFloatType, kFloatType, kIntType, kScaleType});
    ValueArrayMask &source = mixed.Mask(false), &destination = mixed.Mask(false);
    ASSERT_NE(source.m_RunCount, 0u);
    // Position, quaternion, scale, float and int flags: (d, s) per value, the same in all three cases.
    const bool d[10] = {true, false, true, false, true, true, false, true, false, true};
    const bool s[10] = {true, true, false, false, true, false, true, true, false, true};
    auto set = [](ValueArrayMask& m, const bool* f) {
        m.m_PositionValues[0] = f[0], m.m_PositionValues[1] = f[1], m.m_QuaternionValues[0] = f[2], m.m_ScaleValues[0] = f[3];
        for (int i = 0; i < 4; ++i)
            m.m_FloatValues[i] = f[4 + i];
        m.m_IntValues[0] = f[8], m.m_IntValues[1] = f[9];
    };
    auto get = [](const ValueArrayMask& m, int i) {
        return i < 2 ? m.m_PositionValues[i] : i == 2 ? m.m_QuaternionValues[0]
                                           : i == 3   ? m.m_ScaleValues[0]
                                           : i < 8    ? m.m_FloatValues[i - 4]
                                                      : m.m_IntValues[i - 8];
    };
    for (auto [name, combine, expected] : {std::tuple{"and", &ValueArrayMaskAnd, +[](bool x, bool y) { return x && y; }},
                                           std::tuple{"or", &ValueArrayMaskOr, +[](bool x, bool y) { return x || y; }},
                                           std::tuple{"copy", &ValueArrayMaskCopy, +[](bool, bool y) { return y; }}})
    {
        set(source, s);
        set(destination, d);
        combine(source, destination);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(get(destination, i), expected(d[i], s[i])) << name << " value " << i;
    }
    // Three flags each: a position and two floats against three floats.
    Values one({kPositionType, kFloatType, kFloatType}), other({kFloatType, kFloatType, kFloatType});
    ValueArrayMask &a = one.Mask(false), &b = other.Mask(false);
    ASSERT_EQ(a.m_RunCount, b.m_RunCount);
    a.m_PositionValues[0] = true;
    ValueArrayMaskOr(a, b);
    EXPECT_FALSE(b.m_FloatValues[0] || b.m_FloatValues[1] || b.m_FloatValues[2]) << "a position flag is no float flag";
    a.m_FloatValues[1] = true;
    ValueArrayMaskOr(a, b);
    EXPECT_TRUE(b.m_FloatValues[1]);
    EXPECT_FALSE(b.m_FloatValues[0] || b.m_FloatValues[2]);
}

TEST(ValueArray, CopiesTakeTheCommonPrefixAndFollowMasksAndMaps)
{
    Values three({kFloatType, kFloatType, kFloatType, kBoolType}), two({kFloatType, kFloatType});
    ValueArray &source = three.Array(), &destination = two.Array();
    for (int i = 0; i < 3; ++i)
        source.m_FloatValues[i] = float(i + 1);
    ValueArrayCopy(source, destination);
    EXPECT_EQ(destination.m_FloatValues[1], 2.0f);

    ValueArray& target = three.Array();
    ValueArrayMask& mask = three.Mask(false);
    mask.m_FloatValues[2] = true;
    ValueArrayCopyMasked(source, target, mask);
    EXPECT_EQ(target.m_FloatValues[1], 0.0f);
    EXPECT_EQ(target.m_FloatValues[2], 3.0f);

    // Destination value 0 takes source value 2; value 1 maps to the bool, of another type.
    const int32_t map[2] = {2, 3};
    ValueArray& mapped = two.Array();
    ValueArrayCopyByMap(*three.constant, source, *two.constant, mapped, map);
    EXPECT_EQ(mapped.m_FloatValues[0], 3.0f);
    EXPECT_EQ(mapped.m_FloatValues[1], 0.0f);
    const int32_t reverse[4] = {1, -1, 0, 0};
    ValueArray& reversed = two.Array();
    ValueArrayCopyByReverseMap(*three.constant, source, *two.constant, reversed, reverse);
    EXPECT_EQ(reversed.m_FloatValues[1], 1.0f);
    EXPECT_EQ(reversed.m_FloatValues[0], 3.0f);
}

TEST(ValueArray, MaskOperations)
{
    Values v({kFloatType, kFloatType, kIntType, kPositionType});
    ValueArrayMask &a = v.Mask(false), &b = v.Mask(false);
    a.m_FloatValues[0] = true;
    b.m_FloatValues[1] = true;
    ValueArrayMaskOr(a, b);
    EXPECT_TRUE(b.m_FloatValues[0] && b.m_FloatValues[1]);
    ValueArrayMaskAnd(a, b);
    EXPECT_TRUE(b.m_FloatValues[0]);
    EXPECT_FALSE(b.m_FloatValues[1]);
    ValueArrayMaskInvert(b);
    EXPECT_TRUE(b.m_IntValues[0] && b.m_PositionValues[0] && b.m_FloatValues[1]);
    ValueArrayMaskClearFloats(b);
    EXPECT_FALSE(b.m_FloatValues[1]);
    EXPECT_TRUE(b.m_IntValues[0]);
    ValueArrayMaskSetSlots(0, -1, -1, a, false);
    EXPECT_FALSE(a.m_PositionValues[0]);
    EXPECT_TRUE(a.m_FloatValues[0]);
}

// Each pairing of written and bound: only a bound value nobody wrote takes its default and
// stays unwritten; the unbound count as written.
// Fills of every length around the word-store steps set exactly the flags asked for: none
// before, none after, and a slot alone.
TEST(ValueArray, MaskFillsOfEveryLengthStayWithinTheirFlags)
{
    for (uint32_t count = 0; count <= 70; ++count)
        for (bool value : {true, false})
        {
            bool flags[76];
            std::fill_n(flags, 76, !value);
            ValueArrayMask mask;
            mask.m_FloatCount = count;
            mask.m_FloatValues.Set(flags + 2);
            mask.m_PositionCount = count;
            mask.m_PositionValues.Set(flags + 2);
            ValueArrayMaskSetAll(mask, value);
            for (uint32_t i = 0; i < 76; ++i)
                EXPECT_EQ(flags[i], i >= 2 && i < 2 + count ? value : !value) << count << " flags, flag " << i;
            std::fill_n(flags, 76, !value);
            if (count > 0)
            {
                ValueArrayMaskSetSlots(int32_t(count - 1), -1, -1, mask, value);
                for (uint32_t i = 0; i < 76; ++i)
                    EXPECT_EQ(flags[i], i == 1 + count ? value : !value) << "slot " << count - 1 << ", flag " << i;
            }
        }
}

// A mask made for a set fills all its kinds' flags whole, whatever kinds the set mixes.
TEST(ValueArray, AWholeMaskFillReachesEveryKind)
{
    Values v({kPositionType, kFloatType, kQuaternionType, kIntType, kFloatType, kScaleType, kBoolType, kFloatType});
    ValueArrayMask& mask = v.Mask(false);
    for (const bool value : {true, false})
    {
        ValueArrayMaskSetAll(mask, value);
        const std::pair<const bool*, uint32_t> kinds[] = {
            {mask.m_PositionValues.Get(), mask.m_PositionCount},
            {mask.m_QuaternionValues.Get(), mask.m_QuaternionCount},
            {mask.m_ScaleValues.Get(), mask.m_ScaleCount},
            {mask.m_FloatValues.Get(), mask.m_FloatCount},
            {mask.m_IntValues.Get(), mask.m_IntCount},
        };
        uint32_t flags = 0;
        for (const auto& [entries, count] : kinds)
            for (uint32_t i = 0; i < count; ++i, ++flags)
                EXPECT_EQ(entries[i], value) << "flag " << flags;
        EXPECT_EQ(flags, 7u);
    }
}

TEST(ValueArray, FillingTheUnwrittenTakesDefaultsForBoundValuesOnly)
{
    Values v({kFloatType, kFloatType, kFloatType, kFloatType, kPositionType, kIntType});
    ValueArray &defaults = v.Array(), &values = v.Array();
    ValueArrayMask &written = v.Mask(false), &bound = v.Mask(false);
    const bool wrote[4] = {true, true, false, false}, binds[4] = {true, false, true, false};
    for (int i = 0; i < 4; ++i)
    {
        defaults.m_FloatValues[i] = -1.0f - float(i);
        values.m_FloatValues[i] = float(i + 1);
        written.m_FloatValues[i] = wrote[i];
        bound.m_FloatValues[i] = binds[i];
    }
    defaults.m_PositionValues[0] = float4(7, 8, 9, 0);
    bound.m_PositionValues[0] = true;
    values.m_IntValues[0] = 5;
    defaults.m_IntValues[0] = 6;
    written.m_IntValues[0] = true;
    bound.m_IntValues[0] = true;
    ValueArrayFillUnwritten(defaults, bound, values, written);
    const float expected[4] = {1.0f, 2.0f, -3.0f, 4.0f};
    const bool flags[4] = {true, true, false, true};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(values.m_FloatValues[i], expected[i]) << i;
        EXPECT_EQ(written.m_FloatValues[i], flags[i]) << i;
    }
    ExpectNear(values.m_PositionValues[0], float4(7, 8, 9, 0));
    EXPECT_FALSE(written.m_PositionValues[0]);
    EXPECT_EQ(values.m_IntValues[0], 5);
    EXPECT_TRUE(written.m_IntValues[0]);
}

TEST(ValueArray, SubtractionAndLoopCorrection)
{
    Values v({kPositionType, kQuaternionType, kFloatType});
    ValueArray &values = v.Array(), &reference = v.Array(), &start = v.Array(), &stop = v.Array();
    const float4 qr = AxisAngle(0, 1, 0, 0.3f), qv = AxisAngle(0, 1, 0, 0.9f);
    values.m_PositionValues[0] = float4(5, 5, 5, 0);
    reference.m_PositionValues[0] = float4(1, 2, 3, 0);
    values.m_QuaternionValues[0] = qv;
    reference.m_QuaternionValues[0] = qr;
    ValueArrayMask& all = v.Mask(true);
    ValueArraySub(reference, all, values);
    EXPECT_EQ(values.m_PositionValues[0], float4(4, 3, 2, 0));
    ExpectNear(values.m_QuaternionValues[0], AxisAngle(0, 1, 0, 0.6f));

    start.m_FloatValues[0] = 1.0f;
    stop.m_FloatValues[0] = 3.0f;
    values.m_FloatValues[0] = 10.0f;
    start.m_QuaternionValues[0] = AxisAngle(0, 0, 1, 0.2f);
    stop.m_QuaternionValues[0] = AxisAngle(0, 0, 1, 1.0f);
    values.m_QuaternionValues[0] = kQuatIdentity;
    ValueArrayLoop(start, stop, all, values, 0.5f);
    EXPECT_EQ(values.m_FloatValues[0], 9.0f);
    // Half the turn from stop back to start: conj(stop) * start is -0.8 about z.
    const float4 d = quatMul(quatConj(stop.m_QuaternionValues[0]), start.m_QuaternionValues[0]);
    ExpectNear(values.m_QuaternionValues[0], normalize(float4(0.5f * d.x, 0.5f * d.y, 0.5f * d.z, d.w)));

    // The indexed forms against transforms touch only their slots.
    ValueArray& slots = v.Array();
    slots.m_PositionValues[0] = float4(2, 2, 2, 0);
    slots.m_FloatValues[0] = 8.0f;
    ValueArraySubSlots(0, -1, -1, xform{float4(1, 1, 1, 0), kQuatIdentity, kScaleOne}, all, slots);
    EXPECT_EQ(slots.m_PositionValues[0], float4(1, 1, 1, 0));
    EXPECT_EQ(slots.m_FloatValues[0], 8.0f);
    ValueArrayLoopSlots(0, -1, -1, xform{float4(0, 0, 0, 0), kQuatIdentity, kScaleOne}, xform{float4(4, 0, 0, 0), kQuatIdentity, kScaleOne}, all, slots, 0.25f);
    EXPECT_EQ(slots.m_PositionValues[0], float4(0, 1, 1, 0));
}

TEST(ValueArray, IndexedBlendTouchesOnlyItsSlots)
{
    Values v({kPositionType, kPositionType, kFloatType});
    ValueArray &input = v.Array(), &acc = v.Array();
    input.m_PositionValues[0] = float4(1, 0, 0, 0);
    input.m_PositionValues[1] = float4(2, 0, 0, 0);
    input.m_FloatValues[0] = 3.0f;
    ValueArrayMask &all = v.Mask(true), &accMask = v.Mask(false);
    ValueArrayWeight& weights = v.Weight();
    ValueArrayBlendAddSlots(1, -1, -1, input, all, acc, accMask, weights, 1.0f);
    EXPECT_FALSE(accMask.m_PositionValues[0]);
    EXPECT_TRUE(accMask.m_PositionValues[1]);
    EXPECT_FALSE(accMask.m_FloatValues[0]);
    EXPECT_EQ(acc.m_PositionValues[1], float4(2, 0, 0, 0));
}

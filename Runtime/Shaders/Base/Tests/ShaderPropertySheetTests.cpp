#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/Base/ShaderPropertyLookup.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/Base/Tests/ShaderBaseTestSupport.h"

namespace
{
int gColorSpace = 0;
int ColorSpaceQuery() { return gColorSpace; }

// The sheet passes textures through as opaque pointers; the fake queries read them as this.
struct FakeTexture
{
    bool nothingToSample = false;
    TextureID id, currentID;
    TextureDimension dimension = kTexDim2D;
    bool multisampled = false;
    uint32_t extraWord = 0;
    TextureSize deviceSize{0, 0}, dataSize{0, 0};
    int32_t hdr = 0, secondHdr = 0;

    const Texture* AsTexture() const { return reinterpret_cast<const Texture*>(this); }
};

struct FakeTextureQueries : ITextureQueries
{
    static const FakeTexture& Of(const Texture& t) { return reinterpret_cast<const FakeTexture&>(t); }
    bool HasNothingToSample(const Texture& t) const override { return Of(t).nothingToSample; }
    TextureID GetTextureID(const Texture& t) const override { return Of(t).id; }
    TextureID GetCurrentTextureID(const Texture& t) const override { return Of(t).currentID; }
    TextureDimension GetDimension(const Texture& t) const override { return Of(t).dimension; }
    bool IsMultisampledBinding(const Texture& t) const override { return Of(t).multisampled; }
    uint32_t GetBindingExtraWord(const Texture& t) const override { return Of(t).extraWord; }
    TextureSize GetDeviceSize(const Texture& t) const override { return Of(t).deviceSize; }
    TextureSize GetDataSize(const Texture& t) const override { return Of(t).dataSize; }
    Vector2f GetTexelSize(const Texture& t) const override { return Vector2f(1.0f / float(Of(t).deviceSize.width), 1.0f / float(Of(t).deviceSize.height)); }
    int32_t GetHDREncoding(const Texture& t) const override { return Of(t).hdr; }
    int32_t GetSecondHDREncoding(const Texture& t) const override { return Of(t).secondHdr; }
};

// Shows which encoding words reached it.
Vector4f FakeDecodeValues(int32_t encoding, int32_t second) { return Vector4f(float(encoding), float(second), 0.5f, 1.0f); }

bool SameVector(const Vector4f& a, const Vector4f& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// Distance in representable floats.
int UlpDistance(float a, float b)
{
    int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    return std::abs(ia - ib);
}

class ShaderPropertySheetTest : public PropertyNameTest
{
protected:
    void SetUp() override
    {
        PropertyNameTest::SetUp();
        gColorSpace = 0;
    }

    FakeTextureQueries m_Queries;
    ScopedSlotInstall<ITextureQueries> m_InstallQueries{gTextureQueries, &m_Queries};
    ScopedSlotInstall<ActiveColorSpaceQuery> m_InstallColorSpace{gActiveColorSpaceQuery, &ColorSpaceQuery};
    ScopedTestHook<Vector4f(int32_t, int32_t)> m_InstallDecode{gTextureDecodeValuesHook, &FakeDecodeValues};
    ShaderPropertySheet m_Sheet{kMemShader};
};

TEST_F(ShaderPropertySheetTest, AFloatAddedAfterTwoVectorsGoesFirstWhileValueOffsetsStay)
{
    m_Sheet.SetVector(Id("_A"), Vector4f(1, 2, 3, 4), 0);
    m_Sheet.SetVector(Id("_B"), Vector4f(5, 6, 7, 8), 0);
    m_Sheet.SetFloat(Id("_F"), 0, 9.0f);

    EXPECT_EQ(m_Sheet.FindPropertyIndex(Id("_F"), kShaderPropFloat), 0);
    EXPECT_EQ(m_Sheet.FindVectorPropertyIndex(Id("_A")), 1);
    EXPECT_EQ(m_Sheet.FindVectorPropertyIndex(Id("_B")), 2);
    EXPECT_EQ(m_Sheet.FindVectorPropertyOffset(Id("_A")), 0);
    EXPECT_EQ(m_Sheet.FindVectorPropertyOffset(Id("_B")), 16);
    EXPECT_EQ(m_Sheet.FindFloatPropertyOffset(Id("_F")), 32);
    const int starts[] = {0, 1, 3, 3, 3, 3};
    for (int t = 0; t <= kShaderPropTypeCount; ++t)
        EXPECT_EQ(m_Sheet.GetTypeStart(t), starts[t]) << t;
    EXPECT_EQ(m_Sheet.GetValueBufferSize(), 36u);
    EXPECT_EQ(m_Sheet.GetFloat(0), 9.0f);
    EXPECT_TRUE(SameVector(m_Sheet.GetVector(2), Vector4f(5, 6, 7, 8)));
    EXPECT_EQ(m_Sheet.FindPropertyIndex(Id("_A"), kShaderPropFloat), -1);
    EXPECT_TRUE(m_Sheet.HasProperty(Id("_B")));
    EXPECT_FALSE(m_Sheet.HasProperty(Id("_C")));
}

TEST_F(ShaderPropertySheetTest, EveryPropertyIsFoundWhileInsertionsMoveTheOthers)
{
    // More names than the search keeps hints for, of two types, so insertions shift indices
    // and ids share hint slots.
    std::vector<FastPropertyName> ids;
    for (int n = 0; n < 80; ++n)
    {
        ids.push_back(Id(("_P" + std::to_string(n)).c_str()));
        if (n % 3 == 0)
            m_Sheet.SetFloat(ids.back(), 0, float(n));
        else
            m_Sheet.SetVector(ids.back(), Vector4f(float(n), 0, 0, 0), 0);
        for (int k = 0; k <= n; ++k)
        {
            const int type = k % 3 == 0 ? kShaderPropFloat : kShaderPropVector;
            const int index = m_Sheet.FindPropertyIndex(ids[size_t(k)], type);
            ASSERT_GE(index, 0) << n << " " << k;
            ASSERT_EQ(m_Sheet.GetName(index), ids[size_t(k)]) << n << " " << k;
            ASSERT_EQ(m_Sheet.FindPropertyIndex(ids[size_t(k)], type == kShaderPropFloat ? kShaderPropVector : kShaderPropFloat), -1);
        }
    }
    ShaderPropertySheet copy(kMemShader);
    copy.CopyFrom(m_Sheet);
    for (int k = 0; k < 80; ++k)
        ASSERT_EQ(copy.GetValueAt<float>(copy.GetValueOffset(copy.FindPropertyIndex(ids[size_t(k)], k % 3 == 0 ? kShaderPropFloat : kShaderPropVector))), float(k));
}

// The conversions as the formulas give them, in float.
float ExpectedLinear(float v)
{
    if (v <= 0.04045f)
        return v / 12.92f;
    if (v < 1.0f)
        return std::pow((v + 0.055f) / 1.055f, 2.4f);
    return v == 1.0f ? 1.0f : std::pow(v, 2.2f);
}

TEST_F(ShaderPropertySheetTest, ColoursAreStoredLinearInLinearSpaceAndReadBackInGamma)
{
    EXPECT_NEAR(ExpectedLinear(0.5f), 0.2140411f, 1e-7f);
    // The round trip, in float with the rounded exponents, within a few ulps (one for 0.5).
    const std::pair<float, int> values[] = {{0.5f, 1}, {0.02f, 1}, {0.25f, 2}, {0.9f, 2}, {1.0f, 0}, {2.0f, 2}};
    for (const auto& [v, ulps] : values)
    {
        gColorSpace = 1;
        const FastPropertyName id = Id(("_Linear" + std::to_string(v)).c_str());
        m_Sheet.SetFloat(id, kSheetSetColor, v);
        const int index = m_Sheet.FindPropertyIndex(id, kShaderPropFloat);
        EXPECT_EQ(m_Sheet.GetValueAt<float>(m_Sheet.GetValueOffset(index)), ExpectedLinear(v)) << v;
        EXPECT_LE(UlpDistance(m_Sheet.GetFloat(index), v), ulps) << v;

        gColorSpace = 0;
        const FastPropertyName gammaId = Id(("_Gamma" + std::to_string(v)).c_str());
        m_Sheet.SetFloat(gammaId, kSheetSetColor, v);
        const int gammaIndex = m_Sheet.FindPropertyIndex(gammaId, kShaderPropFloat);
        EXPECT_EQ(m_Sheet.GetValueAt<float>(m_Sheet.GetValueOffset(gammaIndex)), v) << v;
        EXPECT_EQ(m_Sheet.GetFloat(gammaIndex), v) << v;
    }
}

TEST_F(ShaderPropertySheetTest, TheColourMarkStaysAndNeverTouchesW)
{
    gColorSpace = 1;
    m_Sheet.SetFloat(Id("_Tint"), kSheetSetColor, 0.5f);
    m_Sheet.SetFloat(Id("_Tint"), 0, 0.25f);
    EXPECT_EQ(m_Sheet.GetValueAt<float>(m_Sheet.FindFloatPropertyOffset(Id("_Tint"))), ExpectedLinear(0.25f));

    m_Sheet.SetVector(Id("_Color"), Vector4f(0.5f, 0.25f, 2.0f, 0.5f), kSheetSetColor);
    const Vector4f stored = m_Sheet.GetValueAt<Vector4f>(m_Sheet.FindVectorPropertyOffset(Id("_Color")));
    EXPECT_TRUE(SameVector(stored, Vector4f(ExpectedLinear(0.5f), ExpectedLinear(0.25f), ExpectedLinear(2.0f), 0.5f)));
    EXPECT_TRUE((m_Sheet.GetDescriptor(m_Sheet.FindVectorPropertyIndex(Id("_Color"))) & kSheetColorFlag) != 0);

    // One component of an absent colour: the default's x, y, z are converted too, w is not.
    m_Sheet.SetVectorComponent(Id("_Emission"), 1, Vector4f(0.5f, 0.5f, 0.5f, 0.5f), kSheetSetColor, 0.25f);
    const Vector4f emission = m_Sheet.GetValueAt<Vector4f>(m_Sheet.FindVectorPropertyOffset(Id("_Emission")));
    EXPECT_TRUE(SameVector(emission, Vector4f(ExpectedLinear(0.5f), ExpectedLinear(0.25f), ExpectedLinear(0.5f), 0.5f)));
    m_Sheet.SetVectorComponent(Id("_Emission"), 3, Vector4f(), kSheetSetColor, 0.75f);
    EXPECT_EQ(m_Sheet.GetValueAt<Vector4f>(m_Sheet.FindVectorPropertyOffset(Id("_Emission"))).w, 0.75f);
    EXPECT_EQ(m_Sheet.GetValueAt<Vector4f>(m_Sheet.FindVectorPropertyOffset(Id("_Emission"))).y, ExpectedLinear(0.25f));
}

TEST_F(ShaderPropertySheetTest, APlainVectorMarkedAsColourLaterIsConvertedByEveryLaterSet)
{
    // Each way an existing plain vector can gain the colour mark; a plain set after it must
    // still convert, however the sheet found the property before.
    gColorSpace = 1;
    ShaderPropertySheet colours(kMemShader);
    colours.SetVector(Id("_Marked"), Vector4f(0.5f, 0.5f, 0.5f, 1), kSheetSetColor);
    const std::pair<const char*, void (*)(ShaderPropertySheet&, const ShaderPropertySheet&)> marks[] = {
        {"SetVector", [](ShaderPropertySheet& s, const ShaderPropertySheet&) { s.SetVector(Id("_Marked"), Vector4f(1, 1, 1, 1), kSheetSetColor); }},
        {"SetVectorComponent", [](ShaderPropertySheet& s, const ShaderPropertySheet&) { s.SetVectorComponent(Id("_Marked"), 0, Vector4f(), kSheetSetColor, 1); }},
        {"CopyVectorPropertyFrom", [](ShaderPropertySheet& s, const ShaderPropertySheet& c) { s.CopyVectorPropertyFrom(c, c.FindVectorPropertyIndex(Id("_Marked"))); }},
        {"StageVector", [](ShaderPropertySheet& s, const ShaderPropertySheet&) { s.StageVector(Id("_Marked"), Vector4f(1, 1, 1, 1), kSheetSetColor); }},
        {"CopyFrom", [](ShaderPropertySheet& s, const ShaderPropertySheet& c) { s.CopyFrom(c); }},
    };
    for (const auto& [how, mark] : marks)
    {
        ShaderPropertySheet sheet(kMemShader);
        sheet.SetVector(Id("_Marked"), Vector4f(0, 0, 0, 0), 0);
        sheet.SetVector(Id("_Marked"), Vector4f(0.25f, 0.25f, 0.25f, 0.25f), 0); // found in place
        mark(sheet, colours);
        // A float of the same name is another property: its mark must not reach the vector.
        sheet.SetVector(Id("_Plain"), Vector4f(0.5f, 0.5f, 0.5f, 0.5f), 0);
        sheet.SetFloat(Id("_Plain"), kSheetSetColor, 0.5f);
        sheet.SetVector(Id("_Marked"), Vector4f(0.5f, 0.25f, 0.5f, 0.25f), 0);
        sheet.SetVector(Id("_Plain"), Vector4f(0.25f, 0.25f, 0.25f, 0.25f), 0);
        EXPECT_TRUE(SameVector(sheet.GetValueAt<Vector4f>(sheet.FindVectorPropertyOffset(Id("_Marked"))), Vector4f(ExpectedLinear(0.5f), ExpectedLinear(0.25f), ExpectedLinear(0.5f), 0.25f))) << how;
        EXPECT_TRUE(SameVector(sheet.GetValueAt<Vector4f>(sheet.FindVectorPropertyOffset(Id("_Plain"))), Vector4f(0.25f, 0.25f, 0.25f, 0.25f))) << how;
        EXPECT_EQ(sheet.GetValueAt<float>(sheet.FindFloatPropertyOffset(Id("_Plain"))), ExpectedLinear(0.5f)) << how;
    }
}

TEST_F(ShaderPropertySheetTest, ArrayPropertiesAreCappedAndKeepTheirFirstSize)
{
    std::vector<float> data(2000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = float(i);
    const int index = m_Sheet.SetArrayProperty(Id("_Weights"), kShaderPropFloat, data.data(), 2000);
    ASSERT_GE(index, 0);
    EXPECT_EQ(m_Sheet.GetArraySize(index), 1023);
    EXPECT_EQ(m_Sheet.GetValueBufferSize(), 1023u * 4);
    EXPECT_EQ(CountLogged(LogType_Warning, "Property (_Weights) exceeds maximum allowed array size (2000). Cap to (1023)."), 1);

    std::vector<float> more(1100, -1.0f);
    EXPECT_EQ(m_Sheet.SetArrayProperty(Id("_Weights"), kShaderPropFloat, more.data(), 1100), index);
    EXPECT_EQ(CountLogged(LogType_Warning, "exceeds maximum allowed array size (1100)"), 1);
    EXPECT_EQ(CountLogged(LogType_Warning, "exceeds previous array size"), 0);

    const float two[] = {7.0f, 8.0f};
    m_Sheet.SetArrayProperty(Id("_Weights"), kShaderPropFloat, two, 2);
    const float* stored = &m_Sheet.GetValueAt<float>(m_Sheet.GetValueOffset(index));
    EXPECT_EQ(stored[0], 7.0f);
    EXPECT_EQ(stored[1], 8.0f);
    EXPECT_EQ(stored[2], -1.0f);

    const int small = m_Sheet.SetArrayProperty(Id("_Small"), kShaderPropVector, nullptr, 2);
    m_Sheet.SetArrayProperty(Id("_Small"), kShaderPropVector, nullptr, 3);
    EXPECT_EQ(CountLogged(LogType_Warning, "Property (_Small) exceeds previous array size (3 vs 2). Cap to previous size."), 1);
    EXPECT_TRUE(SameVector(m_Sheet.GetValueAt<Vector4f>(m_Sheet.GetValueOffset(small) + 16), Vector4f()));

    const int count = m_Sheet.GetPropertyCount();
    EXPECT_EQ(m_Sheet.SetArrayProperty(Id("_None"), kShaderPropFloat, data.data(), 0), -1);
    EXPECT_EQ(m_Sheet.GetPropertyCount(), count);
}

TEST_F(ShaderPropertySheetTest, APropertyWhoseValueWouldLieBeyondTheOffsetFieldIsRefused)
{
    // Matrix arrays of 1023 elements take 65472 bytes: the 17th starts below 2^20, the 18th would not.
    for (int i = 0; i < 17; ++i)
        ASSERT_GE(m_Sheet.SetArrayProperty(Id(("_M" + std::to_string(i)).c_str()), kShaderPropMatrix, nullptr, 1023), 0) << i;
    const size_t bytes = m_Sheet.GetValueBufferSize();
    EXPECT_EQ(m_Sheet.SetArrayProperty(Id("_M17"), kShaderPropMatrix, nullptr, 1023), -1);
    m_Sheet.SetFloat(Id("_Late"), 0, 1.0f);
    m_Sheet.SetTexture(FastTexturePropertyName(Id("_LateTex")), nullptr);
    EXPECT_EQ(m_Sheet.GetPropertyCount(), 17);
    EXPECT_EQ(m_Sheet.GetValueBufferSize(), bytes);
    EXPECT_FALSE(m_Sheet.HasProperty(Id("_M17")));
    EXPECT_EQ(CountLogged(LogType_Error, "Property (_M17) cannot be added"), 1);
    // What is there still reads and writes.
    m_Sheet.SetArrayProperty(Id("_M16"), kShaderPropMatrix, nullptr, 1);
    EXPECT_EQ(m_Sheet.GetValueOffset(m_Sheet.FindPropertyIndex(Id("_M16"), kShaderPropMatrix)), 16 * 65472);
}

TEST_F(ShaderPropertySheetTest, ATextureComesWithItsThreeCompanions)
{
    m_Sheet.SetTexture(FastTexturePropertyName(Id("_MainTex")), nullptr);
    const int offset = m_Sheet.FindTexturePropertyOffset(Id("_MainTex"));
    ASSERT_GE(offset, 0);
    struct Companion
    {
        const char* name;
        Vector4f value;
    };
    const Companion companions[] = {
        {"_MainTex_ST", Vector4f(1, 1, 0, 0)}, {"_MainTex_TexelSize", Vector4f(1, 1, 1, 1)}, {"_MainTex_HDR", FakeDecodeValues(0, 0)}};
    const TexturePropertyValue& value = m_Sheet.GetValueAt<TexturePropertyValue>(offset);
    for (int c = 0; c < 3; ++c)
    {
        const int index = m_Sheet.FindVectorPropertyIndex(Id(companions[c].name));
        ASSERT_GE(index, 0) << companions[c].name;
        EXPECT_TRUE((m_Sheet.GetDescriptor(index) & kSheetCompanionFlag) != 0) << companions[c].name;
        EXPECT_EQ(value.companions[c], index - m_Sheet.GetTypeStart(kShaderPropVector)) << companions[c].name;
        EXPECT_TRUE(SameVector(m_Sheet.GetVector(index), companions[c].value)) << companions[c].name;
    }
    EXPECT_EQ(value.textureID.m_ID, 0);
    EXPECT_EQ(value.declaredDimension, kTexDimAny);
    EXPECT_EQ(value.defaultTexture.index, -1);
    EXPECT_TRUE(SameVector(m_Sheet.GetTextureScaleAndOffsetAt(value.companions[0]), Vector4f(1, 1, 0, 0)));
    EXPECT_TRUE(SameVector(m_Sheet.GetTextureScaleAndOffsetAt(-1), Vector4f(1, 1, 0, 0)));

    // A float added later shifts every vector's index but not the cached companion indices.
    m_Sheet.SetFloat(Id("_Cutoff"), 0, 0.5f);
    m_Sheet.SetTextureScaleOffset(FastTexturePropertyName(Id("_MainTex")), Vector2f(2, 3), Vector2f(4, 5));
    EXPECT_TRUE(SameVector(m_Sheet.GetVector(m_Sheet.FindVectorPropertyIndex(Id("_MainTex_ST"))), Vector4f(2, 3, 4, 5)));
    EXPECT_EQ(m_Sheet.GetPropertyCount(), 5);
}

TEST_F(ShaderPropertySheetTest, TextureSettersTakeWhatTheTextureReports)
{
    FakeTexture texture;
    texture.id = TextureID{77};
    texture.currentID = TextureID{78};
    texture.dimension = kTexDim2D;
    texture.multisampled = true;
    texture.extraWord = 5;
    texture.deviceSize = {64, 32};
    texture.dataSize = {60, 30};
    texture.hdr = 3;
    texture.secondHdr = 4;
    const FastTexturePropertyName name(Id("_MainTex"));
    auto binding = [&] { return m_Sheet.GetValueAt<TexturePropertyValue>(m_Sheet.FindTexturePropertyOffset(name.name)); };
    auto vector = [&](const char* n) { return m_Sheet.GetVector(m_Sheet.FindVectorPropertyIndex(Id(n))); };

    m_Sheet.SetTexture(name, texture.AsTexture());
    EXPECT_EQ(binding().textureID.m_ID, 77);
    EXPECT_EQ(binding().dimension, kTexDim2D);
    EXPECT_EQ(binding().extraWord, 5u);
    EXPECT_EQ(binding().multisampled, 1);
    EXPECT_TRUE(SameVector(vector("_MainTex_TexelSize"), Vector4f(1.0f / 64, 1.0f / 32, 64, 32)));
    EXPECT_TRUE(SameVector(vector("_MainTex_HDR"), FakeDecodeValues(3, 0))) << "the second word only in linear space";

    gColorSpace = 1;
    m_Sheet.SetTextureWithDataSize(name, texture.AsTexture());
    EXPECT_EQ(binding().textureID.m_ID, 78);
    EXPECT_TRUE(SameVector(vector("_MainTex_TexelSize"), Vector4f(1.0f / 64, 1.0f / 32, 60, 30)));
    EXPECT_TRUE(SameVector(vector("_MainTex_HDR"), FakeDecodeValues(3, 4)));

    texture.nothingToSample = true;
    m_Sheet.SetTextureAndScaleOffset(name, texture.AsTexture(), Vector2f(1.0000005f, 1), Vector2f(0.0000004f, 0.2f));
    EXPECT_EQ(binding().textureID.m_ID, 0);
    EXPECT_EQ(binding().dimension, kTexDimNone);
    EXPECT_EQ(binding().multisampled, 0);
    EXPECT_TRUE(SameVector(vector("_MainTex_TexelSize"), Vector4f(1, 1, 1, 1)));
    EXPECT_TRUE(SameVector(vector("_MainTex_ST"), Vector4f(1, 1, 0.0000004f, 0.2f)));

    m_Sheet.SetTextureFromValues(name, TextureID{90}, 128, 16, 0.25f, 0.5f);
    EXPECT_EQ(binding().textureID.m_ID, 90);
    EXPECT_EQ(binding().dimension, kTexDim2D);
    EXPECT_TRUE(SameVector(vector("_MainTex_TexelSize"), Vector4f(0.25f, 0.5f, 128, 16)));

    const TextureBindingRecord record{TextureID{91}, kTexDimCube, 2, 1, Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8)};
    m_Sheet.SetTextureBinding(name, &record);
    EXPECT_EQ(binding().textureID.m_ID, 91);
    EXPECT_EQ(binding().dimension, kTexDimCube);
    EXPECT_TRUE(SameVector(vector("_MainTex_TexelSize"), Vector4f(1, 2, 3, 4)));
    EXPECT_TRUE(SameVector(vector("_MainTex_HDR"), Vector4f(5, 6, 7, 8)));
    EXPECT_EQ(m_Sheet.GetPropertyCount(), 4);

    m_Sheet.ClearTextureReferences(TextureID{91});
    EXPECT_EQ(binding().textureID.m_ID, 0);
}

TEST_F(ShaderPropertySheetTest, ADeclaredDimensionRejectsOtherTexturesWithAnErrorButStoresThem)
{
    TexturePropertyDescription flat;
    flat.dimension = kTexDim2D;
    flat.defaultTextureName = "bump";
    m_Sheet.AddTextureProperty(FastTexturePropertyName(Id("_Flat")), &flat);
    m_Sheet.AddTextureProperty(FastTexturePropertyName(Id("_Any")), nullptr);
    EXPECT_EQ(uint32_t(m_Sheet.GetValueAt<TexturePropertyValue>(m_Sheet.FindTexturePropertyOffset(Id("_Flat"))).defaultTexture.index), 0xC0000009u);

    m_Sheet.SetTextureFromId(Id("_Flat"), TextureID{12}, kTexDim3D, 0);
    EXPECT_EQ(CountLogged(LogType_Error, "Error assigning 3D texture to 2D texture property '_Flat': Dimensions must match"), 1);
    EXPECT_EQ(m_Sheet.GetValueAt<TexturePropertyValue>(m_Sheet.FindTexturePropertyOffset(Id("_Flat"))).textureID.m_ID, 12);

    m_Sheet.SetTextureFromId(Id("_Any"), TextureID{13}, kTexDim3D, 0);
    m_Sheet.SetTextureFromId(Id("_Flat"), TextureID(), kTexDimNone, 0);
    EXPECT_EQ(CountLogged(LogType_Error, "Dimensions must match"), 1);

    // By id, an absent texture property is appended bare: no companions until written.
    const int count = m_Sheet.GetPropertyCount();
    m_Sheet.SetTextureFromId(Id("_Bare"), TextureID{14}, kTexDimCube, 9);
    EXPECT_EQ(m_Sheet.GetPropertyCount(), count + 1);
    const TexturePropertyValue bare = m_Sheet.GetValueAt<TexturePropertyValue>(m_Sheet.FindTexturePropertyOffset(Id("_Bare")));
    EXPECT_EQ(bare.textureID.m_ID, 14);
    EXPECT_EQ(bare.extraWord, 9u);
    EXPECT_EQ(bare.companions[0], -1);
}

TEST_F(ShaderPropertySheetTest, CopyingATexturePropertyBringsItsCompanionsAndFlags)
{
    ShaderPropertySheet other(kMemShader);
    const FastTexturePropertyName name(Id("_MainTex"));
    other.SetTextureFromValues(name, TextureID{40}, 8, 8, 0.125f, 0.125f);
    other.SetTextureScaleOffset(name, Vector2f(2, 2), Vector2f(0.5f, 0));
    gColorSpace = 1;
    other.SetVector(Id("_Color"), Vector4f(0.5f, 0.5f, 0.5f, 1), kSheetSetColor);

    m_Sheet.SetFloat(Id("_First"), 0, 1.0f);
    m_Sheet.CopyTexturePropertyFrom(name, other);
    const TexturePropertyValue copied = m_Sheet.GetValueAt<TexturePropertyValue>(m_Sheet.FindTexturePropertyOffset(name.name));
    EXPECT_EQ(copied.textureID.m_ID, 40);
    EXPECT_EQ(copied.dimension, kTexDim2D);
    EXPECT_EQ(copied.companions[0], -1);
    const int st = m_Sheet.FindVectorPropertyIndex(Id("_MainTex_ST"));
    EXPECT_TRUE(SameVector(m_Sheet.GetVector(st), Vector4f(2, 2, 0.5f, 0)));
    EXPECT_TRUE((m_Sheet.GetDescriptor(st) & kSheetCompanionFlag) != 0);
    EXPECT_TRUE(SameVector(m_Sheet.GetVector(m_Sheet.FindVectorPropertyIndex(Id("_MainTex_TexelSize"))), Vector4f(0.125f, 0.125f, 8, 8)));

    m_Sheet.CopyVectorPropertyFrom(other, other.FindVectorPropertyIndex(Id("_Color")));
    const int color = m_Sheet.FindVectorPropertyIndex(Id("_Color"));
    EXPECT_TRUE((m_Sheet.GetDescriptor(color) & kSheetColorFlag) != 0);
    EXPECT_TRUE(SameVector(m_Sheet.GetValueAt<Vector4f>(m_Sheet.GetValueOffset(color)), other.GetValueAt<Vector4f>(other.FindVectorPropertyOffset(Id("_Color")))));
}

TEST_F(ShaderPropertySheetTest, StagedValuesLandAtTheEndOfTheirTypeRangesOnCommit)
{
    m_Sheet.SetVector(Id("_V"), Vector4f(1, 1, 1, 1), 0);
    m_Sheet.SetMatrix(Id("_M"), Matrix4x4f(), 0);
    m_Sheet.StageVector(Id("_V2"), Vector4f(2, 2, 2, 2), 0);
    m_Sheet.StageFloat(Id("_F"), 3.0f, 0);
    m_Sheet.StageVector(Id("_V"), Vector4f(4, 4, 4, 4), 0); // existing: written in place
    m_Sheet.StageFloat(Id("_F"), 5.0f, 0);                  // staged: written in place
    EXPECT_EQ(m_Sheet.GetStagedCount(), 2);
    EXPECT_EQ(m_Sheet.FindStagedProperty(Id("_F"), kShaderPropFloat), 1);
    EXPECT_EQ(m_Sheet.FindStagedProperty(Id("_F"), kShaderPropVector), -1);
    EXPECT_EQ(m_Sheet.GetPropertyCount(), 2);
    EXPECT_TRUE(SameVector(m_Sheet.GetVector(0), Vector4f(4, 4, 4, 4)));

    m_Sheet.CommitStagedProperties();
    EXPECT_EQ(m_Sheet.GetStagedCount(), 0);
    const int starts[] = {0, 1, 3, 4, 4, 4};
    for (int t = 0; t <= kShaderPropTypeCount; ++t)
        EXPECT_EQ(m_Sheet.GetTypeStart(t), starts[t]) << t;
    EXPECT_EQ(m_Sheet.GetName(0), Id("_F"));
    EXPECT_EQ(m_Sheet.GetName(1), Id("_V"));
    EXPECT_EQ(m_Sheet.GetName(2), Id("_V2"));
    EXPECT_EQ(m_Sheet.GetName(3), Id("_M"));
    EXPECT_EQ(m_Sheet.FindPropertyIndex(Id("_F"), kShaderPropFloat), 0);
    EXPECT_EQ(m_Sheet.FindVectorPropertyIndex(Id("_V2")), 2);
    EXPECT_EQ(m_Sheet.FindPropertyIndex(Id("_M"), kShaderPropMatrix), 3);
    EXPECT_EQ(m_Sheet.GetFloat(0), 5.0f);
    EXPECT_TRUE(SameVector(m_Sheet.GetVector(2), Vector4f(2, 2, 2, 2)));
    EXPECT_EQ(m_Sheet.GetArraySize(2), 1);
}

TEST_F(ShaderPropertySheetTest, HashesFollowContentAndOrder)
{
    EXPECT_EQ(m_Sheet.ComputeHash(), 0u);
    EXPECT_EQ(m_Sheet.GetLayoutHash(), 0u);
    EXPECT_EQ(m_Sheet.GetFlattenedSize(), 32u);

    ShaderPropertySheet same(kMemShader), reordered(kMemShader), otherValue(kMemShader);
    for (ShaderPropertySheet* sheet : {&m_Sheet, &same})
    {
        sheet->SetFloat(Id("_A"), 0, 1.0f);
        sheet->SetFloat(Id("_B"), 0, 2.0f);
    }
    reordered.SetFloat(Id("_B"), 0, 2.0f);
    reordered.SetFloat(Id("_A"), 0, 1.0f);
    otherValue.SetFloat(Id("_A"), 0, 1.0f);
    otherValue.SetFloat(Id("_B"), 0, 3.0f);
    const uint32_t hash = m_Sheet.ComputeHash();
    EXPECT_NE(hash, 0u);
    EXPECT_EQ(same.ComputeHash(), hash);
    EXPECT_EQ(same.GetLayoutHash(), m_Sheet.GetLayoutHash());
    EXPECT_NE(reordered.ComputeHash(), hash);
    EXPECT_NE(otherValue.ComputeHash(), hash);
    EXPECT_EQ(otherValue.GetLayoutHash(), m_Sheet.GetLayoutHash());

    ShaderPropertySheet copy(m_Sheet, kMemShader);
    EXPECT_EQ(copy.GetContentHash(), hash);
    m_Sheet.Clear(true);
    EXPECT_EQ(m_Sheet.GetPropertyCount(), 0);
    EXPECT_EQ(m_Sheet.GetContentHash(), 0u);
    m_Sheet.CopyFrom(copy);
    EXPECT_EQ(m_Sheet.ComputeHash(), hash);
}

TEST_F(ShaderPropertySheetTest, TheFlattenedFormIsLaidOutWordByWordAndInflatesInPlace)
{
    const FastPropertyName a = Id("_A"), b = Id("_B");
    ASSERT_EQ(a.index, 1);
    ASSERT_EQ(b.index, 2);
    m_Sheet.SetVector(b, Vector4f(1, 2, 3, 4), 0);
    m_Sheet.SetFloat(a, 0, 1.5f);
    m_Sheet.ComputeHash();

    std::vector<uint8_t> expected = {
        0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, // boundaries 0 1 2 2 2 2
        1, 0, 0, 0, 2, 0, 0, 0,                                                 // names _A, _B
        0x10, 0, 0x10, 0, 0, 0, 0x10, 0,                                        // offset 16 / 0, array size 1
        0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40, 0, 0, 0x80, 0x40,    // the vector 1 2 3 4
        0, 0, 0xC0, 0x3F,                                                       // the float 1.5
    };
    for (uint32_t hash : {m_Sheet.GetContentHash(), m_Sheet.GetLayoutHash()})
        for (int shift = 0; shift < 32; shift += 8)
            expected.push_back(uint8_t(hash >> shift));
    ASSERT_EQ(m_Sheet.GetFlattenedSize(), 32u + 8 * 2 + 20);
    ASSERT_EQ(expected.size(), m_Sheet.GetFlattenedSize());
    std::vector<uint8_t> block(m_Sheet.GetFlattenedSize());
    m_Sheet.Flatten(block.data());
    EXPECT_EQ(block, expected);

    ShaderPropertySheet inflated(kMemShader);
    ASSERT_TRUE(inflated.InitFromFlattened(block.data(), block.size()));
    EXPECT_EQ(inflated.GetFloat(inflated.FindPropertyIndex(a, kShaderPropFloat)), 1.5f);
    EXPECT_TRUE(SameVector(inflated.GetVector(inflated.FindVectorPropertyIndex(b)), Vector4f(1, 2, 3, 4)));
    EXPECT_EQ(inflated.GetContentHash(), m_Sheet.GetContentHash());
    EXPECT_EQ(inflated.GetValueBuffer(), block.data() + 40);
    // Growing moves the sheet to storage of its own; the block is left alone.
    inflated.SetFloat(Id("_C"), 0, 2.5f);
    EXPECT_EQ(block, expected);
    EXPECT_EQ(inflated.GetFloat(inflated.FindPropertyIndex(a, kShaderPropFloat)), 1.5f);
    EXPECT_EQ(inflated.GetPropertyCount(), 3);
}

TEST_F(ShaderPropertySheetTest, ADamagedFlattenedBlockIsRefused)
{
    m_Sheet.SetFloat(Id("_A"), 0, 1.0f);
    std::vector<uint8_t> block(m_Sheet.GetFlattenedSize());
    m_Sheet.Flatten(block.data());

    ShaderPropertySheet inflated(kMemShader);
    EXPECT_FALSE(inflated.InitFromFlattened(block.data(), 31));
    std::vector<uint8_t> lying = block;
    lying[20] = 9; // a count the block has no room for
    EXPECT_FALSE(inflated.InitFromFlattened(lying.data(), lying.size()));
    std::vector<uint8_t> unordered = block;
    unordered[4] = 2; // the float range would end after the vector range
    EXPECT_FALSE(inflated.InitFromFlattened(unordered.data(), unordered.size()));
    std::vector<uint8_t> outside = block;
    outside[28] = 4; // the float's value would start at byte 4 of a 4-byte buffer
    EXPECT_FALSE(inflated.InitFromFlattened(outside.data(), outside.size()));
    EXPECT_EQ(inflated.GetPropertyCount(), 0);
    EXPECT_EQ(CountLogged(LogType_Error, "flattened shader property sheet is damaged"), 4);
}
} // namespace

TEST_F(ShaderPropertySheetTest, TheMatrixLookupSearchesOnlyMatrixProperties)
{
    ShaderPropertySheet sheet(kMemShader);
    const FastPropertyName floatName = ResolveFastPropertyName("_Scale"), vectorName = ResolveFastPropertyName("_Tint");
    const FastPropertyName matrixName = ResolveFastPropertyName("_Frame"), arrayName = ResolveFastPropertyName("_Bones");
    EXPECT_EQ(sheet.FindMatrixPropertyOffset(matrixName), -1) << "an empty sheet";
    sheet.SetFloat(floatName, 0, 1.0f);
    sheet.SetVector(vectorName, Vector4f(1, 2, 3, 4), 0);
    EXPECT_EQ(sheet.FindMatrixPropertyOffset(floatName), -1);
    EXPECT_EQ(sheet.FindMatrixPropertyOffset(vectorName), -1);
    sheet.SetMatrix(matrixName, Matrix4x4f::identity, 0);
    const Matrix4x4f bones[3] = {Matrix4x4f::identity, Matrix4x4f::identity, Matrix4x4f::identity};
    sheet.SetArrayProperty(arrayName, kShaderPropMatrix, bones, 3);
    const int matrix = sheet.FindPropertyIndex(matrixName, kShaderPropMatrix), array = sheet.FindPropertyIndex(arrayName, kShaderPropMatrix);
    ASSERT_GE(matrix, 0);
    ASSERT_GE(array, 0);
    // The array's size rides in the descriptor's upper bits; the answer is the low 20 bits only.
    ASSERT_NE(sheet.GetDescriptor(array) >> kSheetArraySizeShift, 0u);
    EXPECT_EQ(sheet.FindMatrixPropertyOffset(matrixName), int(sheet.GetDescriptor(matrix) & 0xFFFFF));
    EXPECT_EQ(sheet.FindMatrixPropertyOffset(arrayName), int(sheet.GetDescriptor(array) & 0xFFFFF));
    EXPECT_EQ(std::memcmp(sheet.GetValueBuffer() + sheet.FindMatrixPropertyOffset(matrixName), &Matrix4x4f::identity, 64), 0);
    EXPECT_EQ(sheet.FindMatrixPropertyOffset(ResolveFastPropertyName("_Missing")), -1);
}

TEST_F(ShaderPropertySheetTest, AValueNothingHoldsReadsAsTheDefaultOfItsType)
{
    const FastPropertyName held = ResolveFastPropertyName("_HeldLookupMatrix"), absent = ResolveFastPropertyName("_AbsentLookupMatrix");
    Matrix4x4f scaled = Matrix4x4f::identity;
    scaled[0] = 3.0f;
    m_Sheet.SetMatrix(held, scaled, 0);
    const PropertyValueLookup found = LookupMatrixValue(&m_Sheet, nullptr, nullptr, held.index);
    EXPECT_EQ(found.source, kPropertySourceLocal);
    EXPECT_EQ(static_cast<const float*>(found.data)[0], 3.0f);

    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int32_t id : {absent.index, -1})
    {
        const PropertyValueLookup matrix = LookupMatrixValue(&m_Sheet, nullptr, nullptr, id);
        EXPECT_EQ(matrix.source, id == -1 ? kPropertySourceNoName : kPropertySourceNotFound);
        EXPECT_EQ(matrix.count, 1);
        EXPECT_EQ(std::memcmp(matrix.data, identity, sizeof(identity)), 0) << id;
        const PropertyValueLookup vector = LookupVectorValue(&m_Sheet, nullptr, nullptr, id);
        EXPECT_TRUE(SameVector(*static_cast<const Vector4f*>(vector.data), Vector4f(0, 0, 0, 0)));
    }
}

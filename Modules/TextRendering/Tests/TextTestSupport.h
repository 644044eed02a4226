#pragma once
// Helpers of the text tests: the object model and the font system started once, the recording
// device around each test, a dynamic font over the installed DejaVuSans.ttf, and FreeType
// opened by the test itself to work out expected metrics.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>
#include <gtest/gtest.h>
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/FreeTypeLibrary.h"
#include "Runtime/Graphics/Mesh/Tests/MeshDeviceTestSupport.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Utilities/UTF16String.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

constexpr const char* kDejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline std::vector<uint8_t> ReadFileBytes(const char* path)
{
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path, "rb"))
    {
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

// Makes `font` a dynamic font over DejaVuSans at `size` pixels drawing into `texture`, loaded as
// the player loads one.
inline TextRendering::Font* LoadDejaVuSans(TextRendering::Font& font, Texture2D& texture, int32_t size)
{
    font.m_Texture = &texture;
    font.m_FontSize = size;
    TextRendering::FontImpl& impl = *font.GetImpl();
    impl.m_ConvertCase = -2;
    const std::vector<uint8_t> bytes = ReadFileBytes(kDejaVuSansPath);
    impl.m_FontData.assign(reinterpret_cast<const char*>(bytes.data()), reinterpret_cast<const char*>(bytes.data()) + bytes.size());
    impl.m_FontNames.push_back(core::string("DejaVu Sans"));
    font.InitAfterLoad(0);
    return &font;
}

class TextTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
        ExecuteRuntimeInitializations();
        if (TextRendering::GetFreeTypeLibrary() == nullptr)
            TextRendering::InitializeFontSystem();
    }
};
inline testing::Environment* const gTextTestEnvironment = testing::AddGlobalTestEnvironment(new TextTestEnvironment);

// The test's own view of DejaVuSans through FreeType, as glyph rendering sets it up.
class ReferenceFace
{
public:
    ReferenceFace()
    {
        FT_Init_FreeType(&m_Library);
        FT_New_Face(m_Library, kDejaVuSansPath, 0, &m_Face);
    }
    ~ReferenceFace()
    {
        FT_Done_Face(m_Face);
        FT_Done_FreeType(m_Library);
    }
    bool Loaded() const { return m_Face != nullptr; }
    // The advance glyph rendering hands out: unhinted, rounded to whole pixels.
    float Advance(uint32_t code, int32_t size)
    {
        FT_Set_Char_Size(m_Face, 0, size * 64, 72, 72);
        FT_Load_Char(m_Face, code, FT_LOAD_NO_HINTING);
        return std::floor(float(m_Face->glyph->metrics.horiAdvance) / 64.0f + 0.5f);
    }
    // Bitmap width and rows of a rendered glyph.
    void BitmapSize(uint32_t code, int32_t size, int32_t& width, int32_t& rows)
    {
        FT_Set_Char_Size(m_Face, 0, size * 64, 72, 72);
        FT_Load_Char(m_Face, code, FT_LOAD_NO_HINTING | FT_LOAD_RENDER);
        width = int32_t(m_Face->glyph->bitmap.width);
        rows = int32_t(m_Face->glyph->bitmap.rows);
    }
    float Ascent(int32_t size)
    {
        FT_Set_Pixel_Sizes(m_Face, FT_UInt(size), 0);
        return float(m_Face->ascender) * float(m_Face->size->metrics.y_ppem) / float(m_Face->units_per_EM);
    }
    float LineSpacing(int32_t size)
    {
        FT_Set_Pixel_Sizes(m_Face, FT_UInt(size), 0);
        return float(m_Face->height) * float(m_Face->size->metrics.y_ppem) / float(m_Face->units_per_EM);
    }

private:
    FT_Library m_Library = nullptr;
    FT_Face m_Face = nullptr;
};

class TextTest : public MeshDeviceTest
{
protected:
    void SetUp() override
    {
        MeshDeviceTest::SetUp();
        device.Caps().maxTextureSize = 4096;
        device.Caps().npotSupport = 0;
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        {
            (*it)->CleanupBeforeDestroy();
            DeleteObjectInternal(*it);
        }
        m_Objects.clear();
        MeshDeviceTest::TearDown();
    }
    template <class T>
    T* Make()
    {
        T* object = CreateObjectFromCode<T>(kInitAfterLoadInstantiate);
        m_Objects.push_back(object);
        return object;
    }
    // A dynamic font over DejaVuSans at `size` pixels, loaded as the player loads one.
    TextRendering::Font* MakeDynamicFont(int32_t size) { return LoadDejaVuSans(*Make<TextRendering::Font>(), *Make<Texture2D>(), size); }

    std::vector<Object*> m_Objects;
};

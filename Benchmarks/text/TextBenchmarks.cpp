// Text layout and glyph rendering against plain FreeType loops over the same DejaVuSans: a
// wrapped 2,000-character paragraph with its glyphs cached against summing FT_Get_Advance and
// breaking at spaces; 1,000 new glyphs requested against FT_Load_Char rendering them.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/FreeTypeLibrary.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/ObjectModelStartup.h"
#include FT_ADVANCES_H

using namespace TextRendering;

namespace
{
constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int32_t kSize = 16;
constexpr float kWidth = 400;

std::vector<char> ReadFile()
{
    std::vector<char> bytes;
    if (FILE* f = std::fopen(kFontPath, "rb"))
    {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

std::string Paragraph()
{
    const char* words[] = {"rhythm", "jump", "beat", "platform", "over", "the", "bright", "neon", "city", "and", "into", "music"};
    std::string text;
    for (size_t i = 0; text.size() < 2000; ++i)
        text += std::string(words[i % 12]) + " ";
    text.resize(2000);
    return text;
}

struct World
{
    NullGfxDevice device;
    Font* font = nullptr;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::vector<uint16_t> newGlyphs;

    World()
    {
        StartObjectModelAsTheEngineDoes();
        ExecuteRuntimeInitializations();
        if (GetFreeTypeLibrary() == nullptr)
            InitializeFontSystem();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        GetGraphicsCaps().maxTextureSize = 4096;
        font = CreateObjectFromCode<Font>(kInitAfterLoadInstantiate);
        font->m_Texture = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate);
        font->m_FontSize = kSize;
        FontImpl& impl = *font->GetImpl();
        impl.m_ConvertCase = -2;
        const std::vector<char> bytes = ReadFile();
        impl.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
        impl.m_FontNames.push_back(core::string("DejaVu Sans"));
        font->InitAfterLoad(0);
        FT_Init_FreeType(&library);
        FT_New_Face(library, kFontPath, 0, &face);
        FT_Set_Char_Size(face, 0, kSize * 64, 72, 72);
        for (uint32_t code = 33; newGlyphs.size() < 1000 && code < 0xFFFF; ++code)
            if (FT_Get_Char_Index(face, code) != 0)
                newGlyphs.push_back(uint16_t(code));
    }
};
World& GetWorld()
{
    static World world;
    return world;
}

void BM_PopulateParagraph_Vx(benchmark::State& state)
{
    World& w = GetWorld();
    const UTF16String text(Paragraph().c_str(), kMemTempAlloc);
    TextRenderingPrivate::TextGenerator generator;
    TextRenderingPrivate::TextGenerationSettings settings;
    settings.extents = Vector2f(kWidth, 100000);
    uint32_t error = 0;
    generator.Populate(text, w.font, settings, error); // glyphs cached from here on
    for (auto _ : state)
    {
        generator.Populate(text, w.font, settings, error);
        benchmark::DoNotOptimize(generator.lines.size());
    }
}
BENCHMARK(BM_PopulateParagraph_Vx);

void BM_PopulateParagraph_Base(benchmark::State& state)
{
    World& w = GetWorld();
    const std::string text = Paragraph();
    for (auto _ : state)
    {
        float x = 0, wordStart = 0;
        int lines = 1;
        for (char c : text)
        {
            FT_Fixed advance = 0;
            FT_Get_Advance(w.face, FT_Get_Char_Index(w.face, FT_ULong(uint8_t(c))), FT_LOAD_NO_HINTING, &advance);
            const float a = float(advance) / 65536.0f;
            if (c == ' ')
                wordStart = x + a;
            else if (x + a > kWidth)
            {
                x -= wordStart;
                wordStart = 0;
                ++lines;
            }
            x += a;
        }
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_PopulateParagraph_Base);

void BM_NewGlyphs_Vx(benchmark::State& state)
{
    World& w = GetWorld();
    FontImpl& impl = *w.font->GetImpl();
    for (auto _ : state)
    {
        state.PauseTiming();
        impl.m_TextureWidth = impl.m_TextureHeight = 1024; // room for all, so the run renders and packs only
        impl.ResetCachedTexture();
        state.ResumeTiming();
        impl.RequestCharacters(w.newGlyphs.data(), int32_t(w.newGlyphs.size()), kSize, 0, nullptr, 1.0f);
        benchmark::DoNotOptimize(impl.m_CharacterRects.size());
    }
}
BENCHMARK(BM_NewGlyphs_Vx);

void BM_NewGlyphs_Base(benchmark::State& state)
{
    World& w = GetWorld();
    for (auto _ : state)
    {
        size_t pixels = 0;
        for (uint16_t code : w.newGlyphs)
        {
            FT_Load_Char(w.face, code, FT_LOAD_NO_HINTING | FT_LOAD_RENDER);
            pixels += w.face->glyph->bitmap.rows;
        }
        benchmark::DoNotOptimize(pixels);
    }
}
BENCHMARK(BM_NewGlyphs_Base);
} // namespace

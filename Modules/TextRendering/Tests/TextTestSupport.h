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
#include "Modules/TextRendering/Tests/ReferenceFace.h"
#include "Runtime/Graphics/Mesh/Tests/MeshDeviceTestSupport.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Utilities/UTF16String.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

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

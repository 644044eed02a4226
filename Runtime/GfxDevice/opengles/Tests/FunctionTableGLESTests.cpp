#include <gtest/gtest.h>
#include <map>
#include <string>
#include "Runtime/GfxDevice/opengles/FunctionTableGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GLExtensions.h"
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
using Entry = void (*)();

// A platform that exports exactly the names a test lists; each resolves to its own address.
// The addresses are only compared, never called.
struct FakePlatform
{
    static inline std::map<std::string, int> exported;
    static inline char marks[1024];
    static Entry Resolve(const char* name)
    {
        auto it = exported.find(name);
        return it == exported.end() ? nullptr : reinterpret_cast<Entry>(&marks[it->second]);
    }
    static void Export(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            exported.emplace(name, static_cast<int>(exported.size()));
    }
    // Every core name of the table.
    static void ExportCore()
    {
#define GLES_SLOT(index, member, core, known, ...) \
    if (const char* name = core) \
        Export({name});
#include "Runtime/GfxDevice/opengles/FunctionTableGLES.def"
#undef GLES_SLOT
    }
};

template <typename F>
bool Holds(F slot, const char* name)
{
    return reinterpret_cast<Entry>(slot) == FakePlatform::Resolve(name);
}

class FunctionTableGLESTest : public LogCaptureTest
{
protected:
    FunctionTableGLES table;
    void SetUp() override
    {
        LogCaptureTest::SetUp();
        ExecuteRuntimeInitializations();
        ClearLogMessagesOnce();
        FakePlatform::exported.clear();
        ClearExtensionBits();
    }
    void TearDown() override
    {
        ClearExtensionBits();
        LogCaptureTest::TearDown();
    }
};

TEST(GLContextLevelInfo, RowsOfTheVersionTable)
{
    struct Row
    {
        int32_t level, major, minor;
        uint32_t mask;
    };
    for (const Row& row : {Row{kGLContextLevelES20, 2, 0, 0xE3}, Row{kGLContextLevelES30, 3, 0, 0xEEB},
                           Row{kGLContextLevelES31AEP, 3, 1, 0x10CEEB}, Row{kGLContextLevelGL32, 3, 2, 0x1EFF},
                           Row{kGLContextLevelGL41, 4, 1, 0x133EFF}, Row{kGLContextLevelGL45, 4, 5, 0x13FEFF}})
    {
        const GLContextLevelInfo* info = GetContextLevelInfo(row.level);
        ASSERT_NE(info, nullptr) << row.level;
        EXPECT_EQ(info->major, row.major) << row.level;
        EXPECT_EQ(info->minor, row.minor) << row.level;
        EXPECT_EQ(info->featureMask, row.mask) << row.level;
    }
    EXPECT_EQ(GetContextLevelInfo(kGLContextLevelNone), nullptr);
    EXPECT_EQ(GetContextLevelInfo(13), nullptr);
}

TEST_F(FunctionTableGLESTest, WithoutExtensionsOnlyCoreNamesFillTheTable)
{
    FakePlatform::ExportCore();
    FakePlatform::Export({"glTextureViewOES", "glDrawElementsBaseVertexOES", "glTexImage3DOES", "glBlendBarrierKHR"});
    table.Load(kGLContextLevelES30, FakePlatform::Resolve);

    EXPECT_TRUE(table.IsLoaded(kSlot_glDrawElements));
    EXPECT_TRUE(Holds(table.glDrawElements, "glDrawElements"));
    EXPECT_TRUE(Holds(table.glDrawElementsBaseVertex, "glDrawElementsBaseVertex"));
    // Exported, but no extension bit lets them in.
    for (FunctionSlotGLES slot : {kSlot_glTextureView, kSlot_glBlendBarrier, kSlot_glTexBuffer, kSlot_glMapBufferOES})
        EXPECT_FALSE(table.IsLoaded(slot)) << GetFunctionSlotNameGLES(slot);
}

TEST_F(FunctionTableGLESTest, CompressedVolumeStorageHasItsEntryPoint)
{
    FakePlatform::Export({"glCompressedTexImage3D"});
    table.Load(kGLContextLevelES30, FakePlatform::Resolve);
    EXPECT_TRUE(table.IsLoaded(kSlot_glCompressedTexImage3D));
    EXPECT_TRUE(Holds(table.glCompressedTexImage3D, "glCompressedTexImage3D"));
}

TEST_F(FunctionTableGLESTest, TheEXTMultisampleRenderbufferEntryWinsOverTheCoreOne)
{
    FakePlatform::Export({"glRenderbufferStorageMultisample", "glRenderbufferStorageMultisampleEXT",
                          "glRenderbufferStorageMultisampleIMG"});
    table.Load(kGLContextLevelES30, FakePlatform::Resolve);
    EXPECT_TRUE(Holds(table.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleEXT"));
}

TEST_F(FunctionTableGLESTest, TextureBufferEntryFollowsTheLevel)
{
    FakePlatform::Export({"glTexBuffer", "glTexBufferEXT"});
    struct Case
    {
        int32_t level;
        const char* expected; // nullptr: stays empty
    };
    for (const Case& c : {Case{kGLContextLevelES30, nullptr}, Case{kGLContextLevelES31, "glTexBufferEXT"},
                          Case{kGLContextLevelES31AEP, "glTexBufferEXT"}, Case{kGLContextLevelGL32, nullptr},
                          Case{kGLContextLevelGL42, nullptr}, Case{kGLContextLevelGL43, "glTexBuffer"}})
    {
        FunctionTableGLES fresh;
        fresh.Load(c.level, FakePlatform::Resolve);
        EXPECT_EQ(fresh.IsLoaded(kSlot_glTexBuffer), c.expected != nullptr) << c.level;
        if (c.expected)
        {
            EXPECT_TRUE(Holds(fresh.glTexBuffer, c.expected)) << c.level;
        }
    }
}

TEST_F(FunctionTableGLESTest, DebugEntriesTakeTheSuffixOfTheirKindOfContext)
{
    FakePlatform::Export({"glObjectLabel", "glObjectLabelKHR", "glPushDebugGroup", "glPushDebugGroupKHR"});
    table.Load(kGLContextLevelES31, FakePlatform::Resolve);
    EXPECT_TRUE(Holds(table.glObjectLabel, "glObjectLabelKHR"));
    EXPECT_TRUE(Holds(table.glPushDebugGroup, "glPushDebugGroupKHR"));

    FunctionTableGLES desktop;
    desktop.Load(kGLContextLevelGL43, FakePlatform::Resolve);
    EXPECT_TRUE(Holds(desktop.glObjectLabel, "glObjectLabel"));
}

TEST_F(FunctionTableGLESTest, ExtensionBitsChooseAmongAlternatives)
{
    FakePlatform::Export({"glTextureViewOES", "glTextureViewEXT", "glDrawBuffersEXT", "glDrawBuffersNV",
                          "glDiscardFramebufferEXT", "glBindVertexArrayOES", "glGenVertexArraysOES",
                          "glFramebufferTextureMultiviewOVR"});
    SetGLExtension(kGL_EXT_texture_view, true);
    SetGLExtension(kGL_OES_texture_view, true);
    SetGLExtension(kGL_NV_draw_buffers, true);
    SetGLExtension(kGL_EXT_draw_buffers, true);
    SetGLExtension(kGL_EXT_discard_framebuffer, true);
    SetGLExtension(kGL_OES_vertex_array_object, true);
    SetGLExtension(kGL_OVR_multiview, true);
    table.Load(kGLContextLevelES20, FakePlatform::Resolve);
    EXPECT_TRUE(Holds(table.glTextureView, "glTextureViewOES"));
    EXPECT_TRUE(Holds(table.glDrawBuffers, "glDrawBuffersEXT"));
    EXPECT_TRUE(Holds(table.glInvalidateFramebuffer, "glDiscardFramebufferEXT"));
    EXPECT_TRUE(Holds(table.glBindVertexArray, "glBindVertexArrayOES"));
    EXPECT_TRUE(Holds(table.glGenVertexArrays, "glGenVertexArraysOES"));
    // Multiview starts at ES 3.0.
    EXPECT_FALSE(table.IsLoaded(kSlot_glFramebufferTextureMultiviewOVR));
}

TEST_F(FunctionTableGLESTest, AMissingEntryIsSkippedAndReportedOnce)
{
    table.Load(kGLContextLevelES30, FakePlatform::Resolve);
    ASSERT_FALSE(table.IsLoaded(kSlot_glGetError));
    EXPECT_EQ(table.glGetError(), 0u);
    EXPECT_EQ(table.glMapBufferRange(0, 0, 16, 0), nullptr);
    table.glGetError();
    int reports = 0;
    for (const CapturedWrite& write : writes)
        reports += write.text.find("OpenGL: glGetError is not available on this device; the call is skipped.") != std::string::npos;
    EXPECT_EQ(reports, 1);
}

TEST_F(FunctionTableGLESTest, BootstrapLoadsTheStringAndIntegerQueries)
{
    FakePlatform::ExportCore();
    table.LoadBootstrap(FakePlatform::Resolve);
    EXPECT_TRUE(Holds(table.glGetString, "glGetString"));
    EXPECT_TRUE(Holds(table.glGetStringi, "glGetStringi"));
    EXPECT_TRUE(Holds(table.glGetIntegerv, "glGetIntegerv"));
    EXPECT_FALSE(table.IsLoaded(kSlot_glDrawArrays));
    EXPECT_NE(table.glDrawArrays, nullptr); // its stand-in
}
} // namespace

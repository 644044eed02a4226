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

// Where two extensions offer the same slot the first one named wins; an alternative only fills
// an empty slot.
TEST_F(FunctionTableGLESTest, EachAlternativeFillsItsSlotInItsOrder)
{
    using AnyEntry = void (*)();
#define GLES_SLOT_OF(member) [](const FunctionTableGLES& t) { return reinterpret_cast<AnyEntry>(t.member); }
    struct Case
    {
        int32_t level;
        std::initializer_list<GLExtension> extensions;
        std::initializer_list<const char*> exported;
        AnyEntry (*slot)(const FunctionTableGLES&);
        const char* expected;
    };
    const Case cases[] = {
        {kGLContextLevelGL32, {kGL_ARB_draw_buffers_blend}, {"glBlendFuncSeparateiARB"}, GLES_SLOT_OF(glBlendFuncSeparatei), "glBlendFuncSeparateiARB"},
        {kGLContextLevelES30, {kGL_OES_copy_image, kGL_EXT_copy_image}, {"glCopyImageSubDataOES", "glCopyImageSubDataEXT"}, GLES_SLOT_OF(glCopyImageSubData), "glCopyImageSubDataOES"},
        {kGLContextLevelES30, {kGL_EXT_copy_image}, {"glCopyImageSubDataOES", "glCopyImageSubDataEXT"}, GLES_SLOT_OF(glCopyImageSubData), "glCopyImageSubDataEXT"},
        {kGLContextLevelES31, {kGL_OES_tessellation_shader, kGL_EXT_tessellation_shader}, {"glPatchParameteriOES", "glPatchParameteriEXT"}, GLES_SLOT_OF(glPatchParameteri), "glPatchParameteriOES"},
        {kGLContextLevelES30, {kGL_OES_draw_elements_base_vertex, kGL_EXT_draw_elements_base_vertex}, {"glDrawElementsInstancedBaseVertexOES", "glDrawElementsInstancedBaseVertexEXT"}, GLES_SLOT_OF(glDrawElementsInstancedBaseVertex), "glDrawElementsInstancedBaseVertexOES"},
        {kGLContextLevelGL45, {kGL_ARB_sparse_texture, kGL_EXT_sparse_texture}, {"glTexPageCommitmentARB", "glTexPageCommitmentEXT"}, GLES_SLOT_OF(glTexPageCommitment), "glTexPageCommitmentARB"},
        {kGLContextLevelES30, {kGL_KHR_blend_equation_advanced, kGL_NV_blend_equation_advanced}, {"glBlendBarrierKHR", "glBlendBarrierNV"}, GLES_SLOT_OF(glBlendBarrier), "glBlendBarrierKHR"},
        {kGLContextLevelES30, {kGL_NV_blend_equation_advanced}, {"glBlendBarrierKHR", "glBlendBarrierNV"}, GLES_SLOT_OF(glBlendBarrier), "glBlendBarrierNV"},
        {kGLContextLevelES20, {}, {"glGetQueryObjectui64vNV"}, GLES_SLOT_OF(glGetQueryObjectui64v), "glGetQueryObjectui64vNV"},
        {kGLContextLevelES20, {}, {"glGetQueryObjectui64vEXT", "glGetQueryObjectui64vNV"}, GLES_SLOT_OF(glGetQueryObjectui64v), "glGetQueryObjectui64vEXT"},
        {kGLContextLevelES20, {kGL_EXT_map_buffer_range}, {"glUnmapBufferOES", "glUnmapBufferEXT"}, GLES_SLOT_OF(glUnmapBuffer), "glUnmapBufferOES"},
        {kGLContextLevelES20, {kGL_OES_texture_3D}, {"glTexSubImage3DOES"}, GLES_SLOT_OF(glTexSubImage3D), "glTexSubImage3DOES"},
        {kGLContextLevelES20, {kGL_OES_get_program_binary}, {"glProgramBinaryOES"}, GLES_SLOT_OF(glProgramBinary), "glProgramBinaryOES"},
        {kGLContextLevelES20, {kGL_EXT_texture_storage}, {"glTexStorage3DEXT"}, GLES_SLOT_OF(glTexStorage3D), "glTexStorage3DEXT"},
        {kGLContextLevelES30, {kGL_OVR_multiview, kGL_OVR_multiview_multisampled_render_to_texture}, {"glFramebufferTextureMultisampleMultiviewOVR"}, GLES_SLOT_OF(glFramebufferTextureMultisampleMultiviewOVR), "glFramebufferTextureMultisampleMultiviewOVR"},
        {kGLContextLevelGL43, {}, {"glTextureView", "glTextureViewOES"}, GLES_SLOT_OF(glTextureView), "glTextureView"},
        // The core entry stays where it was found.
        {kGLContextLevelES30, {kGL_OES_copy_image}, {"glCopyImageSubData", "glCopyImageSubDataOES"}, GLES_SLOT_OF(glCopyImageSubData), "glCopyImageSubData"},
    };
#undef GLES_SLOT_OF
    for (const Case& c : cases)
    {
        FakePlatform::exported.clear();
        ClearExtensionBits();
        FakePlatform::Export(c.exported);
        for (GLExtension extension : c.extensions)
            SetGLExtension(extension, true);
        FunctionTableGLES fresh;
        fresh.Load(c.level, FakePlatform::Resolve);
        EXPECT_EQ(c.slot(fresh), reinterpret_cast<AnyEntry>(FakePlatform::Resolve(c.expected))) << c.expected << " at level " << c.level;
    }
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

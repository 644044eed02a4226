#include <gtest/gtest.h>
#include "Runtime/GfxDevice/opengles/ContextRegistryGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GLExtensions.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDriverTest.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
class GLExtensionsTest : public GLESDriverTest
{
protected:
    GLWrapperGLES gl;
    void SetUp() override
    {
        GLESDriverTest::SetUp();
        gl.LoadBootstrap(FakeGLES::Resolve);
    }
    std::vector<std::string> Query(int32_t level)
    {
        GLExtensionList list;
        QueryExtensionList(gl, level, list);
        return std::vector<std::string>(list.begin(), list.end());
    }
    static GLExtensionList ListOf(std::initializer_list<std::string_view> names)
    {
        GLExtensionList list;
        for (std::string_view name : names)
            list.push_back(name);
        return list;
    }
};

using Names = std::vector<std::string>;

TEST_F(GLExtensionsTest, TheListComesFromTheSingleStringOrFromIndexedQueries)
{
    driver.strings[GL_EXTENSIONS] = "GL_A  GL_B GL_C ";
    driver.extensions = {"GL_X", "GL_Y"};
    struct Case
    {
        int32_t level;
        const char* renderer;
        Names expected;
    };
    for (const Case& c : {Case{kGLContextLevelES20, "Mali-400", {"GL_A", "GL_B", "GL_C"}},
                          Case{kGLContextLevelES30, "Adreno (TM) 330", {"GL_A", "GL_B", "GL_C"}},
                          Case{kGLContextLevelES30, "Adreno (TM) 430", {"GL_X", "GL_Y"}},
                          Case{kGLContextLevelES31, "llvmpipe", {"GL_X", "GL_Y"}},
                          // The Adreno single-string path is for ES contexts only.
                          Case{kGLContextLevelGL43, "Adreno (TM) 330", {"GL_X", "GL_Y"}}})
    {
        driver.strings[GL_RENDERER] = c.renderer;
        EXPECT_EQ(Query(c.level), c.expected) << c.level << " " << c.renderer;
    }
}

TEST_F(GLExtensionsTest, AnUnsetExtensionCountGivesAnEmptyList)
{
    driver.extensions = {"GL_X"};
    driver.integers[GL_NUM_EXTENSIONS] = 0;
    EXPECT_TRUE(Query(kGLContextLevelES30).empty());
    EXPECT_EQ(driver.CountCalls("glGetStringi"), 0);
}

TEST_F(GLExtensionsTest, NoExtensionsHidesEveryNameWhateverItsCase)
{
    const char* arguments[] = {"brellix", "-NO-EXTENSIONS"};
    ParseCommandLine(2, arguments);
    driver.strings[GL_EXTENSIONS] = "GL_EXT_sRGB";
    driver.extensions = {"GL_EXT_sRGB"};
    EXPECT_TRUE(Query(kGLContextLevelES20).empty());
    EXPECT_TRUE(Query(kGLContextLevelES30).empty());
    for (int32_t level : {kGLContextLevelES20, kGLContextLevelES30})
    {
        GetGraphicsCaps().gles.featureLevel = level;
        EXPECT_FALSE(gl.HasExtension("GL_EXT_sRGB")) << level;
    }
}

TEST_F(GLExtensionsTest, ParsingSetsTheBitOfEachKnownWholeName)
{
    ParseExtensions(ListOf({"GL_EXT_sRGB", "EXT_sRGB", "GLX_MESA_query_renderer", "GL_UNKNOWN_thing", "GL_EXT_sRGB_"}));
    EXPECT_TRUE(HasGLExtension(GLExtension(75)));
    EXPECT_EQ(kGL_EXT_sRGB, 75);
    EXPECT_FALSE(HasGLExtension(kGL_EXT_sRGB_write_control));
    EXPECT_TRUE(HasWebGLExtension(WebGLExtension(2)));
    EXPECT_EQ(kEXT_sRGB, 2);
    EXPECT_TRUE(HasGLExtension(GLExtension(103)));
    EXPECT_EQ(kGLX_MESA_query_renderer, 103);
    EXPECT_EQ(kGL_WEBGL_depth_texture, 144);
    EXPECT_EQ(kWEBKIT_WEBGL_compressed_texture_s3tc, 13);

    // Each parse starts from nothing.
    ParseExtensions(ListOf({"GL_EXT_sRGB_write_control"}));
    EXPECT_FALSE(HasGLExtension(kGL_EXT_sRGB));
    EXPECT_FALSE(HasWebGLExtension(kEXT_sRGB));
    EXPECT_TRUE(HasGLExtension(GLExtension(76)));
    int set = 0;
    for (int i = 0; i < kGLExtensionCount; ++i)
        set += HasGLExtension(GLExtension(i));
    EXPECT_EQ(set, 1);
}

TEST_F(GLExtensionsTest, APrefixedNameIsNeverTakenForAWebGLOne)
{
    // "GL_" entries are looked up among the GL names only, so a GL-prefixed spelling of a
    // WebGL name sets nothing.
    ParseExtensions(ListOf({"GL_ANGLE_instanced_arrays", "WEBGL_draw_buffers"}));
    EXPECT_FALSE(HasWebGLExtension(kANGLE_instanced_arrays));
    EXPECT_TRUE(HasWebGLExtension(kWEBGL_draw_buffers));
    ClearExtensionBits();
    EXPECT_FALSE(HasWebGLExtension(kWEBGL_draw_buffers));
}

TEST_F(GLExtensionsTest, JoiningPutsASpaceBeforeEachName)
{
    EXPECT_EQ(std::string(JoinExtensionList(ListOf({})).c_str()), "");
    EXPECT_EQ(std::string(JoinExtensionList(ListOf({"GL_A", "GL_B"})).c_str()), " GL_A GL_B");
}

TEST_F(GLExtensionsTest, HasExtensionMatchesWholeNamesOnly)
{
    struct Case
    {
        const char* all;
        const char* name;
        bool expected;
    };
    GetGraphicsCaps().gles.featureLevel = kGLContextLevelES20;
    for (const Case& c : {Case{"GL_EXT_sRGB_write_control", "GL_EXT_sRGB", false},
                          Case{"GL_A GL_EXT_sRGB", "GL_EXT_sRGB", true}, Case{"GL_EXT_sRGB GL_B", "GL_EXT_sRGB", true},
                          // Only the first occurrence counts.
                          Case{"GL_EXT_sRGB_write_control GL_EXT_sRGB", "GL_EXT_sRGB", false}})
    {
        driver.strings[GL_EXTENSIONS] = c.all;
        EXPECT_EQ(gl.HasExtension(c.name), c.expected) << c.all;
    }
    driver.strings.erase(GL_EXTENSIONS);
    EXPECT_FALSE(gl.HasExtension("GL_EXT_sRGB"));

    GetGraphicsCaps().gles.featureLevel = kGLContextLevelES30;
    driver.strings[GL_EXTENSIONS] = "GL_EXT_sRGB";
    driver.extensions = {"GL_EXT_sRGB_write_control", "GL_KHR_debug"};
    EXPECT_TRUE(gl.HasExtension("GL_KHR_debug"));
    EXPECT_FALSE(gl.HasExtension("GL_EXT_sRGB"));
}

TEST_F(GLExtensionsTest, GetStringNamesTheFourDriverStrings)
{
    driver.strings[GL_VENDOR] = "V";
    driver.strings[GL_RENDERER] = "R";
    driver.strings[GL_VERSION] = "OpenGL ES 3.2";
    driver.strings[GL_SHADING_LANGUAGE_VERSION] = "S";
    EXPECT_STREQ(gl.GetString(0), "V");
    EXPECT_STREQ(gl.GetString(1), "R");
    EXPECT_STREQ(gl.GetString(2), "OpenGL ES 3.2");
    EXPECT_STREQ(gl.GetString(3), "S");
    EXPECT_EQ(gl.GetString(4), nullptr);
}
} // namespace

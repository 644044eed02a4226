#include "Runtime/GfxDevice/opengles/GLExtensions.h"
#include <cstring>
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
// Enumerator names with their k; matching skips it.
constexpr const char* kGLNames[kGLExtensionCount] = {
#define GLES_EXTENSION(name) #name,
#include "Runtime/GfxDevice/opengles/GLExtensions.def"
#undef GLES_EXTENSION
};
constexpr const char* kWebGLNames[kWebGLExtensionCount] = {
#define GLES_WEBGL_EXTENSION(name) #name,
#include "Runtime/GfxDevice/opengles/WebGLExtensions.def"
#undef GLES_WEBGL_EXTENSION
};

uint32_t gGLExtensionBits[5];
uint32_t gWebGLExtensionBits[1];
static_assert(kGLExtensionCount <= 5 * 32 && kWebGLExtensionCount <= 32);

bool ReadBit(const uint32_t* words, int32_t index, int32_t count)
{
    return index >= 0 && index < count && ((words[index / 32] >> (index % 32)) & 1);
}

// The index of the first name equal to the entry, or -1.
template <size_t N>
int32_t FindName(const char* const (&names)[N], std::string_view entry)
{
    for (size_t i = 0; i < N; ++i)
        if (entry == std::string_view(names[i] + 1))
            return static_cast<int32_t>(i);
    return -1;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

const char* GetStringOrNull(const GLWrapperGLES& gl, GLenum name)
{
    return reinterpret_cast<const char*>(gl.glGetString(name));
}

GLint GetExtensionCount(const GLWrapperGLES& gl)
{
    GLint count = 0;
    gl.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    return count;
}
} // namespace

void QueryExtensionList(const GLWrapperGLES& gl, int32_t level, GLExtensionList& list)
{
    if (IsCommandLineFlagSet("no-extensions"))
        return;
    const char* renderer = GetStringOrNull(gl, GL_RENDERER);
    const bool singleString = level == kGLContextLevelES20 ||
                              (IsESLevel(level) && renderer && StartsWith(renderer, "Adreno (TM) 3"));
    if (singleString)
    {
        const char* all = GetStringOrNull(gl, GL_EXTENSIONS);
        std::string_view rest = all ? all : "";
        while (!rest.empty())
        {
            const size_t end = rest.find(' ');
            const std::string_view part = rest.substr(0, end);
            if (!part.empty())
                list.push_back(part);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
        return;
    }
    const GLint count = GetExtensionCount(gl);
    if (count > 0)
        list.reserve(static_cast<size_t>(count));
    for (GLint i = 0; i < count; ++i)
    {
        const char* name = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        list.push_back(name ? std::string_view(name) : std::string_view());
    }
}

void ParseExtensions(const GLExtensionList& list)
{
    ClearExtensionBits();
    for (std::string_view entry : list)
    {
        if (StartsWith(entry, "GL_") || StartsWith(entry, "GLX_"))
        {
            if (const int32_t index = FindName(kGLNames, entry); index >= 0)
                gGLExtensionBits[index / 32] |= 1u << (index % 32);
        }
        else if (const int32_t index = FindName(kWebGLNames, entry); index >= 0)
            gWebGLExtensionBits[index / 32] |= 1u << (index % 32);
    }
}

core::string JoinExtensionList(const GLExtensionList& list)
{
    core::string joined;
    for (std::string_view entry : list)
    {
        joined.append(" ");
        joined.append(entry);
    }
    return joined;
}

bool HasGLExtension(GLExtension extension) { return ReadBit(gGLExtensionBits, extension, kGLExtensionCount); }

bool HasWebGLExtension(WebGLExtension extension) { return ReadBit(gWebGLExtensionBits, extension, kWebGLExtensionCount); }

void SetGLExtension(GLExtension extension, bool present)
{
    if (extension < 0 || extension >= kGLExtensionCount)
        return;
    const uint32_t bit = 1u << (extension % 32);
    uint32_t& word = gGLExtensionBits[extension / 32];
    word = present ? word | bit : word & ~bit;
}

void ClearExtensionBits()
{
    for (uint32_t& word : gGLExtensionBits)
        word = 0;
    gWebGLExtensionBits[0] = 0;
}

bool GLWrapperGLES::HasExtension(const char* name) const
{
    if (!name || IsCommandLineFlagSet("no-extensions"))
        return false;
    if (GetGraphicsCaps().gles.featureLevel == kGLContextLevelES20)
    {
        const char* all = GetStringOrNull(*this, GL_EXTENSIONS);
        const char* found = all ? std::strstr(all, name) : nullptr;
        if (!found)
            return false;
        const char after = found[std::strlen(name)];
        return after == '\0' || after == ' ';
    }
    const GLint count = GetExtensionCount(*this);
    for (GLint i = 0; i < count; ++i)
    {
        const char* entry = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (entry && std::strcmp(entry, name) == 0)
            return true;
    }
    return false;
}

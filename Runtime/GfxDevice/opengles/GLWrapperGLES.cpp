#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include <iterator>
#include "Runtime/GfxDevice/opengles/DetectCapabilitiesGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GLExtensions.h"
#include "Runtime/GfxDevice/opengles/TranslationTablesGLES.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

namespace
{
GLWrapperGLES* gLiveWrapper = nullptr;
}

GLWrapperGLES* GetLiveGLWrapper() { return gLiveWrapper; }

GLWrapperGLES::GLWrapperGLES()
    : m_Tables(std::make_unique<TranslationTablesGLES>()), m_DebugMessages(new DebugMessageRecord{this, {}}), m_OwnerThread(std::this_thread::get_id())
{
    // Nothing is loaded yet; a call before Init meets the stand-ins, never a null pointer.
    FillMissing();
    for (TargetQuery& query : m_TargetQueries)
        query = &GLWrapperGLES::ChooseTargetQuery;
}

GLWrapperGLES::~GLWrapperGLES()
{
    // The live pointer must not outlive the wrapper it names.
    if (gLiveWrapper == this)
        gLiveWrapper = nullptr;
}

void GLWrapperGLES::Init(ContextRegistryGLES& registry, int32_t& level, GLEntryPointResolver resolve)
{
    m_CurrentContext = GetCurrentPlatformContext();
    gLiveWrapper = this;
    GetGraphicsCaps().gles.featureLevel = level;

    LoadBootstrap(resolve);
    {
        // Extensions are known before the alternatives are chosen by them.
        GLExtensionList extensions;
        QueryExtensionList(*this, level, extensions);
        ParseExtensions(extensions);
        Load(level, resolve);
        // Lowers the level only now: the alternatives were chosen for the requested one.
        DetectCapabilitiesGLES(*this, GetGraphicsCaps(), level, extensions);
    }
    m_Tables->Init(GetGraphicsCaps(), level);
    for (uint32_t& target : m_Cache.textureTargets)
        target = GL_TEXTURE_2D;
}

bool GLWrapperGLES::SetCurrentContext(PlatformContextGLES context)
{
    if (context == kNoContext)
        return false;
    m_CurrentContext = context;
    return true;
}

const char* GLWrapperGLES::GetString(int index) const
{
    // GL_VENDOR + 3 would be the extension string; the shading-language version has its own enum.
    constexpr GLenum kNames[] = {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_SHADING_LANGUAGE_VERSION};
    if (index < 0 || index >= static_cast<int>(std::size(kNames)))
        return nullptr;
    return reinterpret_cast<const char*>(glGetString(kNames[index]));
}

uint32_t GLWrapperGLES::NameInCurrentContext(const ContextBoundName& object) const
{
    return object.name != 0 && object.context != m_CurrentContext ? kNoGLName : object.name;
}

ContextBoundName GLWrapperGLES::GenVertexArray()
{
    GLuint name = 0;
    glGenVertexArrays(1, &name);
    return {name, m_CurrentContext};
}

bool GLWrapperGLES::IsVertexArray(const ContextBoundName& vertexArray)
{
    return glIsVertexArray(NameInCurrentContext(vertexArray)) != GL_FALSE;
}

void GLWrapperGLES::BindVertexArray(const ContextBoundName& vertexArray)
{
    // Two zero names match whatever their contexts.
    const bool same = m_Cache.vertexArray == vertexArray || (m_Cache.vertexArray.name == 0 && vertexArray.name == 0);
    if (m_CacheValid && same)
        return;
    m_Cache.vertexArray = vertexArray;
    glBindVertexArray(NameInCurrentContext(vertexArray));
}

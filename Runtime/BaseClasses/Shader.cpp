#include "Runtime/BaseClasses/Shader.h"
#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
dynamic_array<int32_t> s_ShadersToResolvePasses(kMemShader);
dynamic_array<int32_t> s_ShadersToResetToDefault(kMemShader);

void InitShaderQueues(void*) {}
void CleanupShaderQueues(void*)
{
    s_ShadersToResolvePasses.clear_dealloc();
    s_ShadersToResetToDefault.clear_dealloc();
}
RuntimeInitCleanupNode s_ShaderQueuesNode;
REGISTER_RUNTIME_INIT_CLEANUP(s_ShaderQueuesNode, InitShaderQueues, CleanupShaderQueues, 0, nullptr);
} // namespace

Slot<IShaderSystem> gShaderSystem("IShaderSystem");

dynamic_array<int32_t>& GetShadersToResolvePasses() { return s_ShadersToResolvePasses; }
dynamic_array<int32_t>& GetShadersToResetToDefault() { return s_ShadersToResetToDefault; }

Shader::Shader(MemLabelId label, CreationMode mode) : NamedObject(label, mode)
{
    if (IShaderSystem* system = GetIShaderSystem())
        m_RuntimeShader = system->GetDefaultRuntimeShader();
    for (TextureSlot& slot : m_TextureSlots)
        slot = TextureSlot{-1, 0};
    m_ParsedForm = VX_NEW(SerializedShader, kMemShader);
    // Objects made by the loading thread resolve their passes once their runtime form is built.
    if (mode != CreationMode::DeferredRegistration)
        ResolveActivePasses();
}

Shader::~Shader()
{
    VX_DELETE(m_ParsedForm, kMemShader);
}

void Shader::ResolveActivePasses()
{
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    IShaderSystem* system = GetIShaderSystem();
    if (m_RuntimeShader == nullptr || system == nullptr)
        return;
    system->ResolveActiveSubShaders(*m_RuntimeShader);
    const int subShaders = system->GetSubShaderCount(*m_RuntimeShader);
    for (int s = 0; s < subShaders; ++s)
    {
        const int passes = system->GetPassCount(*m_RuntimeShader, s);
        for (int p = 0; p < passes; ++p)
        {
            const char* mode = system->GetPassTag(*m_RuntimeShader, s, p, "LIGHTMODE");
            if (mode != nullptr && std::strcmp(mode, "SHADOWCASTER") == 0)
            {
                m_ShadowCasterPass = system->GetPass(*m_RuntimeShader, s, p);
                m_ShadowCasterPassIndex = p;
                return;
            }
        }
    }
}

VX_IMPLEMENT_OBJECT(Shader, Shader, kTypeFlagsNone);

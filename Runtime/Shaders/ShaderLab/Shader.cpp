#include "Runtime/Shaders/ShaderLab/Shader.h"
#include <cstring>
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Graphics/TextureClasses/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Serialize/Transfers/PairListTransfer.h"
#include "Runtime/Shaders/ShaderLab/ShaderBlob.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Utilities/Word.h"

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

void Shader::DropParsedForm()
{
    VX_DELETE(m_ParsedForm, kMemShader);
    m_ParsedForm = nullptr;
    m_DecompressedBlob.clear_dealloc();
}

bool Shader::GetBlobEntry(uint32_t index, const uint8_t*& data, uint32_t& length) const
{
    return FindShaderBlobEntry(m_DecompressedBlob, index, data, length);
}

namespace
{
typedef StoredPair<core::string, PPtr<Texture>> StoredTexture;
}

template <class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
    {
        if (m_ParsedForm == nullptr)
        {
            // Parsing dropped the description: a copy made now would be empty.
            if constexpr (TransferFunction::IsWriting())
                ErrorString(Format("Trying to clone shader (%s) at runtime.\nAs we unload shader source data after loading it, we cannot create a copy, so error shader will be used instead.", GetName()).c_str());
            m_ParsedForm = VX_NEW(SerializedShader, kMemShader);
        }
        transfer.Transfer(*m_ParsedForm, "m_ParsedForm");

        // The compressed programs live only for the transfer; a written shader carries none.
        dynamic_array<uint32_t> platforms(kMemTempAlloc), offsets(kMemTempAlloc), compressedLengths(kMemTempAlloc), decompressedLengths(kMemTempAlloc);
        dynamic_array<uint8_t> compressedBlob(kMemTempAlloc);
        transfer.Transfer(platforms, "platforms");
        transfer.Align();
        transfer.Transfer(offsets, "offsets");
        transfer.Align();
        transfer.Transfer(compressedLengths, "compressedLengths");
        transfer.Align();
        transfer.Transfer(decompressedLengths, "decompressedLengths");
        transfer.Align();
        transfer.Transfer(compressedBlob, "compressedBlob");
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
            if (!platforms.empty())
                ReadShaderBlob(platforms, offsets, compressedLengths, decompressedLengths, compressedBlob, m_DecompressedBlob);
    }

    TRANSFER(m_Dependencies);
    transfer.Align();

    PairList<StoredTexture> textures(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
        for (const auto& [name, texture] : m_NonModifiableTextures)
            textures.push_back(StoredTexture{name, texture});
    transfer.Transfer(textures, "m_NonModifiableTextures");
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapPPtrTransfer())
    {
        m_NonModifiableTextures.clear();
        for (const StoredTexture& pair : textures)
            m_NonModifiableTextures.emplace(pair.first, pair.second); // the first of equal names stays
    }

    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
    {
        // Names of a written shader resolve through its dependencies only.
        bool baked = m_ShaderIsBaked;
        if constexpr (TransferFunction::IsWriting())
            baked = true;
        transfer.Transfer(baked, "m_ShaderIsBaked");
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
            m_ShaderIsBaked = baked;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Shader)
VX_IMPLEMENT_OBJECT(Shader, Shader, kTypeFlagsNone);

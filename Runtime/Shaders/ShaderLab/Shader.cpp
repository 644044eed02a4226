#include "Runtime/Shaders/ShaderLab/Shader.h"
#include <cstring>
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Graphics/TextureClasses/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Serialize/Transfers/PairListTransfer.h"
#include "Runtime/GfxDevice/ImmediateModePassCache.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Shaders/ShaderLab/ShaderBlob.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Utilities/Word.h"

namespace
{
dynamic_array<int32_t> s_ShadersToRecheck(kMemShader);
dynamic_array<int32_t> s_ShadersToReset(kMemShader);
Shader* s_ErrorShader = nullptr;
Shader* s_ClearShader = nullptr;
bool s_MaximumLODSet = false;
bool s_LoadingErrorShader = false;

void InitShaderQueues(void*) {}
void CleanupShaderQueues(void*)
{
    s_ShadersToRecheck.clear_dealloc();
    s_ShadersToReset.clear_dealloc();
}
RuntimeInitCleanupNode s_ShaderQueuesNode;
REGISTER_RUNTIME_INIT_CLEANUP(s_ShaderQueuesNode, InitShaderQueues, CleanupShaderQueues, 0, nullptr);

void InvalidateMaterials(Shader* shader)
{
    if (auto invalidate = gInvalidateShaderReferencesHook.Resolve(&Material::InvalidateShaderReferences))
        invalidate(shader);
}

Shader* LoadBuiltinShader(const char* name)
{
    return dynamic_cast<Shader*>(GetBuiltinResourceManager().GetResource(Shader::GetTypeStatic(), name));
}

// The error shader's runtime form, loading the error shader when no one asked for it yet (a run
// that draws nothing does not load it at start).
ShaderLabShader* DefaultRuntimeShader()
{
    if (GetDefaultShaderLabShader() == nullptr && !s_LoadingErrorShader)
        GetErrorShader();
    return GetDefaultShaderLabShader();
}
} // namespace

TestHook<void(Shader* shader)> gInvalidateShaderReferencesHook;

Shader::Shader(MemLabelId label, CreationMode mode) : NamedObject(label, mode)
{
    if (!s_MaximumLODSet)
    {
        SetGlobalMaximumShaderLOD(2147483647);
        s_MaximumLODSet = true;
    }
    m_RuntimeShader = GetDefaultShaderLabShader();
    m_ParsedForm = VX_NEW(SerializedShader, kMemShader);
    if (mode != CreationMode::DeferredRegistration)
        AnalyseRuntimeShader();
}

Shader::~Shader()
{
    VX_DELETE(m_ParsedForm, kMemShader);
    if (s_ErrorShader == this)
        s_ErrorShader = nullptr;
    if (s_ClearShader == this)
        s_ClearShader = nullptr;
}

const char* Shader::GetShaderName() const
{
    return m_ParsedForm != nullptr && !m_ParsedForm->m_Name.empty() ? m_ParsedForm->m_Name.c_str() : GetName();
}

void Shader::DestroyRuntimeShader()
{
    if (m_RuntimeShader != GetDefaultShaderLabShader())
    {
        ForgetImmediateModePass(GetInstanceID());
        VX_DELETE(m_RuntimeShader, kMemShader);
    }
    m_RuntimeShader = nullptr;
}

void Shader::CleanupBeforeDestroy()
{
    ForgetImmediateModePass(GetInstanceID());
    DestroyRuntimeShader();
    VX_DELETE(m_ParsedForm, kMemShader);
    m_ParsedForm = nullptr;
    InvalidateMaterials(this);
    Super::CleanupBeforeDestroy();
}

void Shader::InitAfterLoadOnLoadingThread()
{
    if (m_RuntimeShader == GetDefaultShaderLabShader())
    {
        m_RuntimeShader = nullptr;
        m_ShadowCasterPass = nullptr;
        m_ShadowCasterPassIndex = 0;
        m_NeedsParse = true;
    }
}

void Shader::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    if (!NeedsParse())
        return;
    // Parsed (and its programs made) when a material, a look-up or a draw first asks for it: a
    // shader nothing uses costs its read only.
    if (m_NeedsParse)
    {
        // Named as parsing would name it: its name is seen before its runtime form is.
        if (m_ParsedForm != nullptr && !m_ParsedForm->m_Name.empty())
            SetName(m_ParsedForm->m_Name.c_str());
        m_ParsePutOff = true;
        return;
    }
    Parse();
    AnalyseRuntimeShader();
}

void Shader::ParsePutOff()
{
    if (!CurrentThreadIsMainThread())
    {
        // Parsing reaches the name look-ups and the built-in resources, which are the main
        // thread's. A job asking first would draw without the shader's passes: said once.
        if (!m_AskedOffMainThread.exchange(true))
            ErrorStringObject(Format("Shader '%s' was first asked for off the main thread: it reads as the default shader until the main thread asks", GetName()).c_str(),
                              GetInstanceID());
        return;
    }
    Parse();
    AnalyseRuntimeShader();
}

ShaderLabShader* Shader::DefaultWhileUnparsed() { return GetDefaultShaderLabShader(); }

void Shader::Parse()
{
    m_NeedsParse = false;
    m_ParsePutOff = false;
    DestroyRuntimeShader();
    if (m_ParsedForm == nullptr)
        m_ParsedForm = VX_NEW(SerializedShader, kMemShader);
    if (!m_ParsedForm->m_Name.empty())
        SetName(m_ParsedForm->m_Name.c_str());
    m_RuntimeShader = BuildShaderLabShader(*m_ParsedForm, *this);
    AnalyseConstantBufferLayouts();
    DropParsedForm();
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (m_RuntimeShader == nullptr)
    {
        PrintfConsole("WARNING: Shader ");
        PrintfConsole("Unsupported: '%s' - Setting to default shader.\n", GetName());
        m_RuntimeShader = DefaultRuntimeShader();
    }
}

void Shader::AnalyseConstantBufferLayouts()
{
    m_Layout = ShaderLayoutResults();
    if (m_RuntimeShader == nullptr || m_RuntimeShader == GetDefaultShaderLabShader())
        return;
    std::vector<LayoutSubShader> subShaders;
    subShaders.reserve(m_RuntimeShader->subShaders.size());
    for (ShaderLabSubShader* sub : m_RuntimeShader->subShaders)
    {
        LayoutSubShader& layout = subShaders.emplace_back();
        layout.result = &sub->batch;
        for (const ShaderLabPass* pass : sub->passes)
        {
            LayoutPass& entry = layout.passes.emplace_back();
            entry.name = pass->name.c_str();
            for (int stage = 0; stage < kShaderStageCount; ++stage)
                entry.programs[stage] = pass->state.programs[stage];
        }
    }
    ::AnalyseConstantBufferLayouts(*m_RuntimeShader->defaultProperties, subShaders, m_Layout);
}

void Shader::AnalyseRuntimeShader()
{
    if (m_RuntimeShader != nullptr)
        AnalyseShaderLabShader(*m_RuntimeShader, GetName());
    FindShadowCasterPass();
}

void Shader::FindShadowCasterPass()
{
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (m_RuntimeShader == nullptr)
        return;
    for (const ShaderLabSubShader* sub : m_RuntimeShader->subShaders)
        for (size_t p = 0; p < sub->passes.size(); ++p)
        {
            auto mode = sub->passes[p]->tags.find(kShaderTagLightMode);
            if (mode != sub->passes[p]->tags.end() && mode->second == gLightModeTags[kLightModeShadowCaster])
            {
                m_ShadowCasterPass = sub->passes[p];
                m_ShadowCasterPassIndex = int32_t(p);
                return;
            }
        }
}

ShaderLabPass* Shader::GetShadowCasterPass(int subShader, int32_t& passIndex) const
{
    ParseIfPutOff();
    passIndex = 0;
    if (m_RuntimeShader == nullptr)
        return nullptr;
    const ShaderLabSubShader& sub = *m_RuntimeShader->subShaders[size_t(subShader)];
    if (!sub.castsShadows)
        return nullptr;
    if (sub.shadowCasterPass >= 0 && size_t(sub.shadowCasterPass) < sub.passes.size())
    {
        passIndex = sub.shadowCasterPass;
        return sub.passes[size_t(sub.shadowCasterPass)];
    }
    passIndex = m_ShadowCasterPassIndex;
    return m_ShadowCasterPass;
}

bool Shader::IsSupported() const
{
    ParseIfPutOff();
    return m_RuntimeShader != GetDefaultShaderLabShader();
}

void Shader::DropParsedForm()
{
    VX_DELETE(m_ParsedForm, kMemShader);
    m_ParsedForm = nullptr;
    m_DecompressedBlob.clear_dealloc();
}

void Shader::ResetToDefaultShader()
{
    m_ParsePutOff = false;
    ForgetImmediateModePass(GetInstanceID());
    DestroyRuntimeShader();
    m_RuntimeShader = DefaultRuntimeShader();
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
}

bool Shader::RecheckSubShaders()
{
    ParseIfPutOff();
    if (m_RuntimeShader == nullptr || m_RuntimeShader == GetDefaultShaderLabShader())
        return true;
    RemoveUnsupportedSubShaders(*m_RuntimeShader);
    if (m_ShadowCasterPass != nullptr)
        FindShadowCasterPass();
    return !m_RuntimeShader->subShaders.empty();
}

Shader* GetErrorShader()
{
    if (s_ErrorShader == nullptr && !s_LoadingErrorShader)
    {
        s_LoadingErrorShader = true;
        s_ErrorShader = LoadBuiltinShader("Internal-ErrorShader.shader");
        s_LoadingErrorShader = false;
        if (s_ErrorShader != nullptr)
            SetDefaultShaderLabShader(s_ErrorShader->GetShaderLabShader());
    }
    return s_ErrorShader;
}

Shader* GetLoadedErrorShader() { return s_ErrorShader; }

Shader* GetClearShader()
{
    if (s_ClearShader == nullptr)
        s_ClearShader = LoadBuiltinShader("Internal-Clear.shader");
    return s_ClearShader;
}

void ReleaseBuiltinShaders()
{
    ShaderLabShader* defaultShader = GetDefaultShaderLabShader();
    SetDefaultShaderLabShader(nullptr);
    if (s_ErrorShader != nullptr && s_ErrorShader->GetShaderLabShader() == defaultShader)
        s_ErrorShader->ForgetRuntimeShader();
    VX_DELETE(defaultShader, kMemShader);
    s_MaximumLODSet = false;
    s_ErrorShader = nullptr;
    s_ClearShader = nullptr;
}

void MarkShaderForRecheck(Shader* shader) { s_ShadersToRecheck.push_back(shader != nullptr ? shader->GetInstanceID() : 0); }
void MarkShaderForReset(Shader* shader) { s_ShadersToReset.push_back(shader != nullptr ? shader->GetInstanceID() : 0); }

void ProcessPendingShaderResets()
{
    if (s_ShadersToRecheck.empty() && s_ShadersToReset.empty())
        return;
    auto live = [](int32_t id) {
        Shader* shader = dynamic_cast<Shader*>(Object::IDToPointer(id));
        return shader != nullptr && shader->IsSupported() ? shader : nullptr;
    };
    for (int32_t id : s_ShadersToRecheck)
        if (Shader* shader = live(id))
            if (!shader->RecheckSubShaders())
                s_ShadersToReset.push_back(id);
    s_ShadersToRecheck.clear();
    for (int32_t id : s_ShadersToReset)
        if (Shader* shader = live(id))
            shader->ResetToDefaultShader();
    s_ShadersToReset.clear();
    InvalidateMaterials(nullptr);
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

        // The compressed programs live only for the transfer; a written shader carries those a
        // data build gave it.
        dynamic_array<uint32_t> platforms(kMemTempAlloc), offsets(kMemTempAlloc), compressedLengths(kMemTempAlloc), decompressedLengths(kMemTempAlloc);
        dynamic_array<uint8_t> compressedBlob(kMemTempAlloc);
        if constexpr (TransferFunction::IsWriting())
        {
            platforms.assign(m_ProgramsToStore.platforms.data(), m_ProgramsToStore.platforms.data() + m_ProgramsToStore.platforms.size());
            offsets.assign(m_ProgramsToStore.offsets.data(), m_ProgramsToStore.offsets.data() + m_ProgramsToStore.offsets.size());
            compressedLengths.assign(m_ProgramsToStore.compressedLengths.data(), m_ProgramsToStore.compressedLengths.data() + m_ProgramsToStore.compressedLengths.size());
            decompressedLengths.assign(m_ProgramsToStore.decompressedLengths.data(), m_ProgramsToStore.decompressedLengths.data() + m_ProgramsToStore.decompressedLengths.size());
            compressedBlob.assign(m_ProgramsToStore.compressedBlob.data(), m_ProgramsToStore.compressedBlob.data() + m_ProgramsToStore.compressedBlob.size());
        }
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

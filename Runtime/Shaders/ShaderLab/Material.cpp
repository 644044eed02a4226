#include "Runtime/Shaders/ShaderLab/Material.h"
#include <algorithm>
#include <cstring>
#include <map>
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/ScriptableRenderPipelineService.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/TextureClasses/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Serialize/Transfers/PairListTransfer.h"
#include "Runtime/Shaders/ShaderLab/PassApplication.h"
#include "Runtime/Shaders/ShaderLab/ScriptMapper.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr uint32_t kHideAndDontSave = 61;

Material* s_ErrorMaterial = nullptr;
Material* s_StandardMaterial = nullptr;
Material* s_StencilWriteMaterial = nullptr;

// No device sets up instanced drawing yet, so no instancing keyword is asked for.
bool IsGPUInstancingSupported() { return false; }

const ShaderPropertySheet* GlobalSheet()
{
    const ShaderStateContext* global = ShaderStateContext::GetGlobal();
    return global != nullptr ? &global->properties : nullptr;
}

Material* CachedMaterial(Material*& cache, const char* shaderName)
{
    if (cache == nullptr)
    {
        Shader* shader = nullptr;
        if (ScriptMapper* mapper = GetScriptMapper())
            shader = mapper->FindShader(shaderName);
        cache = Material::CreateMaterial(shader != nullptr ? shader : GetErrorShader(), kHideAndDontSave);
    }
    return cache;
}

// Inserts the pair in key order, or gives an equal key the value.
void SetTagPair(std::vector<std::pair<ShaderTag, ShaderTag>>& overrides, ShaderTag key, ShaderTag value)
{
    auto at = std::lower_bound(overrides.begin(), overrides.end(), key, [](const auto& pair, ShaderTag k) { return pair.first < k; });
    if (at != overrides.end() && at->first == key)
        at->second = value;
    else
        overrides.insert(at, {key, value});
}

// A device that draws nothing gets the error material (and so the error shader) at the first ask.
bool s_ErrorMaterialPutOff = false;

void MakeErrorMaterial()
{
    s_ErrorMaterialPutOff = false;
    if (s_ErrorMaterial == nullptr)
    {
        s_ErrorMaterial = Material::Produce(kMemBaseObject);
        s_ErrorMaterial->SetHideFlags(kHideAndDontSave);
    }
}

void CreateErrorMaterial()
{
    if (GfxDeviceDrawsNothing() && s_ErrorMaterial == nullptr)
        s_ErrorMaterialPutOff = true;
    else
        MakeErrorMaterial();
}

// At shut-down, once the other objects are gone, the remaining materials give up their sheets.
void ClearAllMaterialProperties()
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    FindObjectsOfType(Material::GetTypeStatic(), materials, false);
    for (Object* object : materials)
        static_cast<Material*>(object)->ClearProperties();
}

// What render nodes hold of materials.
class MaterialSharedDataService final : public IMaterialSharedData
{
public:
    SharedMaterialData* Acquire(int32_t materialID, bool mainThread, int32_t& customRenderQueue) override
    {
        Material* material = mainThread ? PPtr<Material>(materialID).Get() : dynamic_cast<Material*>(Object::IDToPointer(materialID));
        if (material == nullptr)
            return nullptr;
        SharedMaterialData* data = mainThread ? material->AcquireSharedMaterialData() : material->TryAcquireSharedMaterialData();
        if (data != nullptr)
            customRenderQueue = material->GetCustomRenderQueue();
        return data;
    }
    SharedMaterialData* AcquireFallback() override
    {
        Material* error = Material::GetErrorMaterial();
        return error != nullptr ? error->AcquireSharedMaterialData() : nullptr;
    }
    void Release(SharedMaterialData* data) override { data->Release(); }
    bool IsReady(int32_t materialID) override
    {
        const Material* material = dynamic_cast<Material*>(Object::IDToPointer(materialID));
        return material != nullptr && material->IsSharedMaterialDataReady();
    }
};
MaterialSharedDataService s_SharedDataService;

void SelectDefinesAtStartup() { SelectRunningPlatformDefines(); }

void InitMaterials(void*)
{
    // The defines first: everything made at start-up compiles against them.
    GlobalCallbacks::Get().afterGraphicsInitialized.Register(&SelectDefinesAtStartup);
    GlobalCallbacks::Get().afterGraphicsInitialized.Register(&CreateErrorMaterial);
    GlobalCallbacks::Get().afterCleanupNonManagerObjects.Register(&ClearAllMaterialProperties);
    gMaterialSharedData.Install(&s_SharedDataService);
}
void CleanupMaterials(void*)
{
    gMaterialSharedData.Uninstall(&s_SharedDataService);
    GlobalCallbacks::Get().afterCleanupNonManagerObjects.Unregister(&ClearAllMaterialProperties);
    GlobalCallbacks::Get().afterGraphicsInitialized.Unregister(&CreateErrorMaterial);
    GlobalCallbacks::Get().afterGraphicsInitialized.Unregister(&SelectDefinesAtStartup);
    s_ErrorMaterial = s_StandardMaterial = s_StencilWriteMaterial = nullptr;
    s_ErrorMaterialPutOff = false;
}
RuntimeInitCleanupNode s_MaterialsNode;
} // namespace
REGISTER_RUNTIME_INIT_CLEANUP(s_MaterialsNode, InitMaterials, CleanupMaterials, 1, nullptr);

// ---- SharedMaterialData ----

SharedMaterialData::SharedMaterialData(MemLabelId label) : ThreadSharedObject(label), properties(label), disabledPasses(label) {}

SharedMaterialData::SharedMaterialData(const SharedMaterialData& other)
    : ThreadSharedObject(other.GetMemoryLabel()), shader(other.shader), properties(other.properties, other.GetMemoryLabel()), keywords(other.keywords),
      shadowCasterHash(other.shadowCasterHash), stateKey(other.stateKey), flags(other.flags), ownerMaterialID(other.ownerMaterialID),
      disabledPasses(other.disabledPasses), tagOverrides(other.tagOverrides)
{
}

// ---- creation ----

Material::Material(MemLabelId label, CreationMode mode) : NamedObject(label, mode) {}

Material::~Material()
{
    if (m_Shared != nullptr)
        m_Shared->Release();
    if (s_ErrorMaterial == this)
        s_ErrorMaterial = nullptr;
    if (s_StandardMaterial == this)
        s_StandardMaterial = nullptr;
    if (s_StencilWriteMaterial == this)
        s_StencilWriteMaterial = nullptr;
}

void Material::CleanupBeforeDestroy()
{
    if (m_Shared != nullptr)
    {
        // Holders keep their reference; the built flag tells them the material is going.
        m_Shared->flags &= uint8_t(~kMaterialBuilt);
        m_Shared->Release();
        m_Shared = nullptr;
    }
    Super::CleanupBeforeDestroy();
}

Material* Material::Produce(MemLabelId label) { return CreateObjectFromCode<Material>(kInitAfterLoadInstantiate, label); }

Material* Material::CreateMaterial(Shader* shader, uint32_t hideFlags)
{
    Material* material = Produce(kMemBaseObject);
    material->SetHideFlags(hideFlags);
    if (shader != nullptr)
        material->SetName(shader->GetName());
    material->m_Shader = shader;
    material->PrivateShared().shader = material->m_Shader.Get();
    material->BuildProperties();
    return material;
}

Material* Material::CreateMaterialCopy(const Material& source, uint32_t hideFlags)
{
    Material* material = Produce(kMemBaseObject);
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    material->m_Shader = source.m_Shader;
    material->PrivateShared().shader = material->m_Shader.Get();
    material->m_SavedProperties.AddMissingFrom(source.m_SavedProperties);
    material->BuildProperties();
    material->CopySettingsFrom(source);
    return material;
}

Material* Material::GetInstanceForRenderer(Material* material, const Object& renderer)
{
    if (material == nullptr)
        material = GetDefaultMaterial();
    if (material == nullptr)
        return nullptr;
    if (renderer.GetInstanceID() == material->m_OwnerRendererID)
        return material;
    material->EnsureBuilt();
    Material* instance = Produce(kMemBaseObject);
    const core::string name = core::string(material->GetName(), kMemString) + " (Instance)";
    instance->SetName(name.c_str());
    instance->m_Shader = material->m_Shader;
    instance->m_OwnerRendererID = renderer.GetInstanceID();
    if (instance->m_Shared != nullptr)
        instance->m_Shared->Release();
    instance->m_Shared = VX_NEW(SharedMaterialData, kMemMaterial, material->EnsureShared());
    instance->m_Shared->ownerMaterialID = instance->GetInstanceID();
    instance->CopySettingsFrom(*material);
    instance->m_SavedProperties = material->m_SavedProperties;
    return instance;
}

Material* Material::GetErrorMaterial()
{
    // Made where objects are made; a render job that asks first goes without, as before start-up.
    if (s_ErrorMaterialPutOff && CurrentThreadIsMainThread())
        MakeErrorMaterial();
    return s_ErrorMaterial;
}
Material* Material::GetStandardMaterial() { return CachedMaterial(s_StandardMaterial, "Standard"); }
Material* Material::GetStencilWriteMaterial() { return CachedMaterial(s_StencilWriteMaterial, "Hidden/Internal-StencilWrite"); }
// A render pipeline asset may supply its own; no renderer module supplies a built-in one yet.
Material* Material::GetDefaultMaterial()
{
    const int32_t id = GetPipelineDefaultMaterialID(kDefaultMaterial);
    Material* pipeline = id != 0 ? dynamic_cast<Material*>(DereferenceInstanceIDUntyped(id)) : nullptr;
    return pipeline != nullptr ? pipeline : GetStandardMaterial();
}

void Material::InvalidateShaderReferences(Shader* shader)
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    FindObjectsOfType(Material::GetTypeStatic(), materials, false);
    for (Object* object : materials)
    {
        Material& material = *static_cast<Material*>(object);
        if (material.m_Shared == nullptr)
            continue;
        SharedMaterialData& data = material.PrivateShared();
        if (data.shader == shader)
            data.shader = GetLoadedErrorShader();
    }
}

void Material::ResetToDefaults()
{
    Super::ResetToDefaults();
    ResetWithShader(m_Shader.Get());
}

void Material::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    SharedMaterialData& data = PrivateShared();
    ShaderKeywordSet::SetFromString(m_ShaderKeywords, data.keywords);
    data.properties.Clear(false);
    data.flags &= uint8_t(~kMaterialBuilt);
    data.flags = uint8_t(m_EnableInstancingVariants ? (data.flags | kMaterialInstancing) : (data.flags & ~kMaterialInstancing));
    BuildProperties();
}

size_t Material::GetMemoryUsage() const
{
    size_t usage = Super::GetMemoryUsage();
    if (m_Shared != nullptr && (m_Shared->flags & kMaterialBuilt) != 0)
        usage += m_Shared->properties.GetValueBufferSize() + sizeof(ShaderPropertySheet);
    return usage;
}

// ---- shared data ----

SharedMaterialData& Material::EnsureShared()
{
    if (m_Shared == nullptr)
        m_Shared = VX_NEW(SharedMaterialData, kMemMaterial, kMemMaterial);
    return *m_Shared;
}

SharedMaterialData& Material::PrivateShared()
{
    EnsureShared();
    UnshareMaterialData();
    return *m_Shared;
}

void Material::UnshareMaterialData()
{
    if (m_Shared == nullptr || m_Shared->GetRefCount() == 1)
        return;
    SharedMaterialData* copy = VX_NEW(SharedMaterialData, kMemMaterial, *m_Shared);
    m_Shared->Release();
    m_Shared = copy;
}

void Material::EnsureBuilt()
{
    if (m_Shared == nullptr || !m_Shared->IsBuilt())
        BuildProperties();
}

void Material::MarkStateStale()
{
    if (m_Shared != nullptr)
        PrivateShared().flags |= kMaterialStale;
}

SharedMaterialData* Material::AcquireSharedMaterialData()
{
    EnsureBuilt();
    EnsureShared();
    if ((m_Shared->flags & kMaterialStale) != 0)
        UpdateShaderState();
    m_Shared->AddRef();
    return m_Shared;
}

bool Material::IsSharedMaterialDataReady() const
{
    return m_Shared != nullptr && (m_Shared->flags & (kMaterialBuilt | kMaterialStale)) == kMaterialBuilt;
}

SharedMaterialData* Material::TryAcquireSharedMaterialData()
{
    if (!IsSharedMaterialDataReady())
        return nullptr;
    m_Shared->AddRef();
    return m_Shared;
}

// ---- building ----

void Material::BuildProperties()
{
    Shader* shader = m_Shader.Get();
    if (shader == nullptr)
        shader = GetErrorShader();
    if (shader == nullptr || shader->GetShaderLabShader() == nullptr)
        return;
    ShaderLabShader& form = *shader->GetShaderLabShader();
    SharedMaterialData& data = PrivateShared();
    if (form.defaultProperties != nullptr)
    {
        data.properties.CopyFrom(*form.defaultProperties);
        m_SavedProperties.AddMissingFromSheet(*form.defaultProperties);
    }
    else
        data.properties.Clear(false);
    m_SavedProperties.ApplyToSheet(data.properties);
    data.shader = shader;
    data.flags |= kMaterialBuilt;
    data.ownerMaterialID = GetInstanceID();
    UpdateShaderState();
    for (const auto& [name, texture] : shader->GetNonModifiableTextures())
        SetTexture(ResolveFastPropertyName(name.c_str()), texture.Get());
}

void Material::UpdateShaderState()
{
    SharedMaterialData& data = PrivateShared();
    data.flags &= uint8_t(~kMaterialStale);
    data.shadowCasterHash = 0;
    data.stateKey = 0;
    Shader* shader = m_Shader.Get();
    if (shader == nullptr || (data.flags & kMaterialBuilt) == 0 || shader->GetShaderLabShader() == nullptr)
        return;
    if (ShaderLabPass* caster = shader->GetShadowCasterPass())
    {
        ShaderKeywordSet keywords = data.keywords;
        if (IsGPUInstancingSupported())
        {
            if ((data.flags & kMaterialInstancing) != 0 && caster->hasInstancingVariant)
                keywords.Enable(kKeywordInstancingOn);
            else if (caster->hasProceduralInstancingVariant)
                keywords.Enable(kKeywordProceduralInstancingOn);
        }
        data.shadowCasterHash = ComputePassProgramHash(*caster, keywords, data.properties, *shader);
    }
    ShaderLabShader& form = *shader->GetShaderLabShader();
    data.stateKey = ComputeMaterialStateKey(form.statePropertyIds, &data.properties, GlobalSheet());
    EnsureStateObjectsForKey(form, data.stateKey, &data.properties, GlobalSheet());
}

void Material::OnPropertyChanged(FastPropertyName id)
{
    Shader* shader = m_Shader.Get();
    if (shader == nullptr || m_Shared == nullptr || (m_Shared->flags & kMaterialBuilt) == 0)
        return;
    SharedMaterialData& data = PrivateShared();
    data.shader = shader;
    bool stateRelevant = false;
    if (const ShaderLabPass* caster = shader->GetShadowCasterPass())
        stateRelevant = caster->programPropertyIds.Contains(id.index);
    if (const ShaderLabShader* form = shader->GetShaderLabShader())
        stateRelevant = stateRelevant || std::find(form->statePropertyIds.begin(), form->statePropertyIds.end(), id.index) != form->statePropertyIds.end();
    if (stateRelevant)
        data.flags |= kMaterialStale;
}

void Material::ApplyShaderChange()
{
    m_CustomRenderQueue = -1;
    SetTagOverride(ShaderTagRegistry::Intern("RenderType"), ShaderTagRegistry::Intern(""));
    ShaderKeywordSet::SetFromString(m_ShaderKeywords, PrivateShared().keywords);
    BuildProperties();
}

void Material::ResetWithShader(Shader* shader)
{
    SharedMaterialData& data = PrivateShared();
    data.properties.Clear(false);
    data.flags &= uint8_t(~kMaterialBuilt);
    m_SavedProperties = SavedProperties();
    data.shader = shader;
    if (shader == nullptr && GetErrorShader() == nullptr)
        return;
    m_EnableInstancingVariants = false;
    m_DoubleSidedGI = false;
    ApplyShaderChange();
}

void Material::ClearProperties()
{
    SharedMaterialData& data = PrivateShared();
    data.properties.Clear(false);
    data.flags &= uint8_t(~kMaterialBuilt);
}

void Material::CopySettingsFrom(const Material& source)
{
    EnsureBuilt();
    m_ShaderKeywords = source.m_ShaderKeywords;
    m_EnableInstancingVariants = source.m_EnableInstancingVariants;
    m_DoubleSidedGI = source.m_DoubleSidedGI;
    m_CustomRenderQueue = source.m_CustomRenderQueue;
    m_LightmapFlags = source.m_LightmapFlags;
    SharedMaterialData& data = PrivateShared();
    if (source.m_Shared != nullptr)
    {
        data.keywords = source.m_Shared->keywords;
        if (source.m_Shared != &data)
        {
            data.tagOverrides = source.m_Shared->tagOverrides;
            data.disabledPasses = source.m_Shared->disabledPasses;
        }
        data.flags = uint8_t((data.flags & ~kMaterialInstancing) | (source.m_Shared->flags & kMaterialInstancing));
    }
    MarkStateStale();
}

// ---- shader and passes ----

Shader* Material::GetShader() const
{
    Shader* shader = m_Shader.Get();
    return shader != nullptr ? shader : GetErrorShader();
}

void Material::SetShader(Shader* shader)
{
    m_Shader = shader;
    ApplyShaderChange();
}

int Material::GetPassCount() const
{
    Shader* shader = GetShader();
    const ShaderLabShader* form = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    if (form == nullptr || form->activeSubShader < 0 || size_t(form->activeSubShader) >= form->subShaders.size())
        return 0;
    return int(form->subShaders[size_t(form->activeSubShader)]->passes.size());
}

uint32_t Material::SetPass(int passIndex, ShaderStateContext& context, int subShaderIndex)
{
    Shader* shader = GetShader();
    ShaderLabShader* form = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    if (form == nullptr || subShaderIndex < 0 || size_t(subShaderIndex) >= form->subShaders.size())
        return 0xFFFFFFFFu;
    ShaderLabSubShader& sub = *form->subShaders[size_t(subShaderIndex)];
    if (passIndex < 0 || size_t(passIndex) >= sub.passes.size())
        return 0xFFFFFFFFu;
    return SetShaderPass(*sub.passes[size_t(passIndex)], context, shader, passIndex);
}

uint32_t Material::SetShaderPass(ShaderLabPass& pass, ShaderStateContext& context, Shader* shader, int passIndex)
{
    struct KeywordRestore
    {
        ShaderStateContext& context;
        ShaderKeywordSet saved;
        ~KeywordRestore() { context.keywords = saved; }
    } restore{context, context.keywords};
    EnsureBuilt();
    SharedMaterialData& data = EnsureShared();
    if ((data.flags & kMaterialStale) != 0)
        UpdateShaderState();
    for (int w = 0; w < ShaderKeywordSet::kWordCount; ++w)
        context.keywords.words[w] |= m_Shared->keywords.words[w];
    return pass.ApplyPass(m_Shared->stateKey, &m_Shared->properties, context, shader, passIndex, nullptr, nullptr, nullptr);
}

// ---- properties ----

ShaderPropertySheet& Material::WritableSheet()
{
    EnsureBuilt();
    return PrivateShared().properties;
}

void Material::SetFloat(FastPropertyName id, float value)
{
    if (auto found = m_SavedProperties.m_Floats.find(id); found != m_SavedProperties.m_Floats.end())
        found->second = value;
    WritableSheet().SetFloat(id, 0, value);
    OnPropertyChanged(id);
}

void Material::SetColor(FastPropertyName id, const ColorRGBAf& color)
{
    if (auto found = m_SavedProperties.m_Colors.find(id); found != m_SavedProperties.m_Colors.end())
        found->second = color;
    SetColorIndirect(id, color);
}

void Material::SetColorIndirect(FastPropertyName id, const ColorRGBAf& color)
{
    WritableSheet().SetVector(id, Vector4f(color.r, color.g, color.b, color.a), 0);
    OnPropertyChanged(id);
}

void Material::SetMatrix(FastPropertyName id, const Matrix4x4f& matrix)
{
    WritableSheet().SetMatrix(id, matrix, 0);
    OnPropertyChanged(id);
}

void Material::SetFloatArray(FastPropertyName id, const float* data, int count)
{
    WritableSheet().SetArrayProperty(id, kShaderPropFloat, data, count);
    OnPropertyChanged(id);
}

void Material::SetVectorArray(FastPropertyName id, const Vector4f* data, int count)
{
    WritableSheet().SetArrayProperty(id, kShaderPropVector, data, count);
    OnPropertyChanged(id);
}

void Material::SetMatrixArray(FastPropertyName id, const Matrix4x4f* data, int count)
{
    WritableSheet().SetArrayProperty(id, kShaderPropMatrix, data, count);
    OnPropertyChanged(id);
}

void Material::SetBuffer(FastPropertyName id, uint32_t handle)
{
    WritableSheet().SetBuffer(id, handle, 0);
    OnPropertyChanged(id);
}

void Material::SetTexture(FastPropertyName id, Texture* texture)
{
    if (auto found = m_SavedProperties.m_TexEnvs.find(id); found != m_SavedProperties.m_TexEnvs.end())
        found->second.m_Texture = texture;
    Shader* shader = m_Shader.Get();
    if (shader != nullptr && shader->GetShaderLabShader() != nullptr)
        WritableSheet().SetTexture(FastTexturePropertyName(id), texture);
    OnPropertyChanged(id);
}

void Material::SetTextureScaleAndOffset(FastPropertyName id, Vector2f scale, Vector2f offset)
{
    if (auto found = m_SavedProperties.m_TexEnvs.find(id); found != m_SavedProperties.m_TexEnvs.end())
    {
        found->second.m_Scale = scale;
        found->second.m_Offset = offset;
    }
    WritableSheet().SetTextureScaleOffset(FastTexturePropertyName(id), scale, offset);
    OnPropertyChanged(id);
}

void Material::SetTextureScale(FastPropertyName id, Vector2f scale)
{
    const Vector4f current = GetTextureScaleAndOffset(id);
    SetTextureScaleAndOffset(id, scale, Vector2f(current.z, current.w));
}

void Material::SetTextureOffset(FastPropertyName id, Vector2f offset)
{
    const Vector4f current = GetTextureScaleAndOffset(id);
    SetTextureScaleAndOffset(id, Vector2f(current.x, current.y), offset);
}

bool Material::HasUnusableShader() const
{
    const Shader* shader = m_Shader.Get();
    return shader == nullptr || !shader->IsSupported();
}

float Material::GetFloat(FastPropertyName id)
{
    EnsureBuilt();
    const int index = m_Shared != nullptr ? m_Shared->properties.FindPropertyIndex(id, kShaderPropFloat) : -1;
    if (index >= 0)
        return m_Shared->properties.GetFloat(index);
    if (!HasUnusableShader())
        ErrorStringObject(Format("Material doesn't have a float or range property '%s'", id.GetName()).c_str(), GetInstanceID());
    return 0.0f;
}

ColorRGBAf Material::GetColor(FastPropertyName id)
{
    EnsureBuilt();
    const int index = m_Shared != nullptr ? m_Shared->properties.FindPropertyIndex(id, kShaderPropVector) : -1;
    if (index >= 0)
    {
        const Vector4f v = m_Shared->properties.GetVector(index);
        return ColorRGBAf(v.x, v.y, v.z, v.w);
    }
    if (!HasUnusableShader())
        ErrorStringObject(Format("Material doesn't have a color property '%s'", id.GetName()).c_str(), GetInstanceID());
    return ColorRGBAf(0, 0, 0, 0);
}

Texture* Material::GetTexture(FastPropertyName id)
{
    EnsureBuilt();
    if (auto found = m_SavedProperties.m_TexEnvs.find(id); found != m_SavedProperties.m_TexEnvs.end())
        return found->second.m_Texture.Get();
    if (!HasUnusableShader())
        ErrorStringObject(Format("Material doesn't have a texture property '%s'", id.GetName()).c_str(), GetInstanceID());
    return nullptr;
}

Vector4f Material::GetTextureScaleAndOffset(FastPropertyName id)
{
    EnsureBuilt();
    const int index = m_Shared != nullptr ? m_Shared->properties.FindPropertyIndex(id, kShaderPropTexture) : -1;
    if (index >= 0)
    {
        const ShaderPropertySheet& sheet = m_Shared->properties;
        const TexturePropertyValue& texture = sheet.GetValueAt<TexturePropertyValue>(sheet.GetValueOffset(index));
        return sheet.GetTextureScaleAndOffsetAt(texture.companions[kTextureCompanionScaleOffset]);
    }
    if (auto found = m_SavedProperties.m_TexEnvs.find(id); found != m_SavedProperties.m_TexEnvs.end())
        return Vector4f(found->second.m_Scale.x, found->second.m_Scale.y, found->second.m_Offset.x, found->second.m_Offset.y);
    if (!HasUnusableShader())
        ErrorStringObject(Format("Material doesn't have a texture property '%s'", id.GetName()).c_str(), GetInstanceID());
    return Vector4f(1, 1, 0, 0);
}

bool Material::HasProperty(FastPropertyName id)
{
    EnsureBuilt();
    return m_Shared != nullptr && m_Shared->properties.HasProperty(id);
}

// ---- keywords and tags ----

void Material::EnableKeyword(const core::string& name)
{
    SharedMaterialData& data = PrivateShared();
    const int index = ShaderKeywordRegistry::RegisterUserKeyword(name.c_str());
    if (index < 0 || data.keywords.IsEnabled(index))
        return;
    data.keywords.Enable(index);
    ShaderKeywordSet::ToString(data.keywords, m_ShaderKeywords);
    MarkStateStale();
}

void Material::DisableKeyword(const core::string& name)
{
    SharedMaterialData& data = PrivateShared();
    const int index = ShaderKeywordRegistry::RegisterUserKeyword(name.c_str());
    if (index < 0 || !data.keywords.IsEnabled(index))
        return;
    data.keywords.Disable(index);
    ShaderKeywordSet::ToString(data.keywords, m_ShaderKeywords);
    MarkStateStale();
}

bool Material::IsKeywordEnabled(const core::string& name)
{
    const int index = ShaderKeywordRegistry::RegisterUserKeyword(name.c_str());
    return index >= 0 && EnsureShared().keywords.IsEnabled(index);
}

void Material::SetShaderKeywords(const std::vector<core::string>& names)
{
    core::string text(kMemString);
    JoinSortedKeywordNames(names, text);
    ShaderKeywordSet set;
    ShaderKeywordSet::SetFromString(text, set);
    SetShaderKeywordSet(set);
}

void Material::SetShaderKeywordSet(const ShaderKeywordSet& set)
{
    SharedMaterialData& data = PrivateShared();
    if (data.keywords == set)
        return;
    data.keywords = set;
    ShaderKeywordSet::ToString(data.keywords, m_ShaderKeywords);
    MarkStateStale();
}

void Material::SetTagOverride(ShaderTag key, ShaderTag value)
{
    auto& overrides = PrivateShared().tagOverrides;
    if (value > 0)
    {
        SetTagPair(overrides, key, value);
        return;
    }
    auto at = std::lower_bound(overrides.begin(), overrides.end(), key, [](const auto& pair, ShaderTag k) { return pair.first < k; });
    if (at != overrides.end() && at->first == key)
        overrides.erase(at);
}

// ---- content hash ----

uint32_t Material::ComputeContentCRC()
{
    uint32_t crc = 0xFFFFFFFFu;
    auto add = [&crc](const void* data, size_t size) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        crc = Crc32Update(crc, bytes, bytes + size);
    };
    const int32_t shaderID = m_Shader.GetInstanceID();
    add(&shaderID, 4);
    add(EnsureShared().keywords.words, sizeof(ShaderKeywordSet::words));
    for (const auto& [id, env] : m_SavedProperties.m_TexEnvs)
    {
        const int32_t texture = env.m_Texture.GetInstanceID();
        add(&id.index, 4);
        add(&env.m_Scale, 8);
        add(&env.m_Offset, 8);
        add(&texture, 4);
    }
    for (const auto& [id, value] : m_SavedProperties.m_Floats)
    {
        add(&id.index, 4);
        add(&value, 4);
    }
    for (const auto& [id, color] : m_SavedProperties.m_Colors)
    {
        add(&id.index, 4);
        add(&color, 16);
    }
    return ~crc;
}

// ---- stored form ----

void Material::CompleteSavedProperties()
{
    if (m_Shared != nullptr && (m_Shared->flags & kMaterialBuilt) != 0)
        return;
    Shader* shader = m_Shader.Get();
    if (shader != nullptr && shader->GetShaderLabShader() != nullptr && shader->GetShaderLabShader()->defaultProperties != nullptr)
        m_SavedProperties.AddMissingFromSheet(*shader->GetShaderLabShader()->defaultProperties);
}

namespace
{
typedef StoredPair<core::string, core::string> StoredTagPair;

// Byte-wise, the shorter first on a common prefix.
struct ByteLess
{
    bool operator()(const core::string& a, const core::string& b) const
    {
        const int c = std::memcmp(a.c_str(), b.c_str(), std::min(a.size(), b.size()));
        return c != 0 ? c < 0 : a.size() < b.size();
    }
};
} // namespace

template <class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    if constexpr (TransferFunction::IsWriting())
        CompleteSavedProperties();
    TRANSFER(m_Shader);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_SavedProperties, "m_SavedProperties");
        return;
    }
    else
    {
        bool readKeywords = true;
        if constexpr (std::is_same_v<TransferFunction, ConvertingBinaryRead>)
            readKeywords = !transfer.IsVersionSmallerOrEqual(3);
        if (readKeywords)
            TRANSFER(m_ShaderKeywords);
        TRANSFER(m_LightmapFlags);
        TRANSFER(m_EnableInstancingVariants);
        TRANSFER(m_DoubleSidedGI);
        transfer.Align();
        TRANSFER(m_CustomRenderQueue);

        PairList<StoredTagPair> tags(kMemTempAlloc);
        dynamic_array<core::string> passes(kMemTempAlloc);
        if constexpr (!TransferFunction::IsReading())
        {
            std::map<core::string, core::string, ByteLess> named;
            if (m_Shared != nullptr)
                for (const auto& [key, value] : m_Shared->tagOverrides)
                    named.emplace(ShaderTagRegistry::GetName(key), ShaderTagRegistry::GetName(value));
            for (const auto& [key, value] : named)
                tags.push_back(StoredTagPair{key, value});
            if (m_Shared != nullptr)
                for (ShaderTag pass : m_Shared->disabledPasses)
                    passes.push_back(ShaderTagRegistry::GetName(pass));
        }
        transfer.Transfer(tags, "stringTagMap");
        const bool readTags = ReadLastField(transfer);
        transfer.Transfer(passes, "disabledShaderPasses");
        const bool readPasses = ReadLastField(transfer);
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
        {
            SharedMaterialData& data = PrivateShared();
            if (readTags)
            {
                std::map<core::string, core::string, ByteLess> named;
                for (const StoredTagPair& pair : tags)
                    named.emplace(pair.first, pair.second); // a later equal key is dropped
                data.tagOverrides.clear();
                for (const auto& [key, value] : named)
                    SetTagPair(data.tagOverrides, ShaderTagRegistry::Intern(key), ShaderTagRegistry::Intern(value));
            }
            if (readPasses)
            {
                data.disabledPasses.clear_dealloc();
                for (const core::string& name : passes)
                    data.disabledPasses.push_back(ShaderTagRegistry::Intern(name));
            }
        }
        transfer.Transfer(m_SavedProperties, "m_SavedProperties");
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Material)
VX_IMPLEMENT_OBJECT(Material, Material, kTypeFlagsNone);

#pragma once
// A material: a shader with values for its properties, keywords, tag overrides and disabled
// passes. The saved properties are what its file holds; the runtime half (the property sheet
// built from the shader's defaults and the saved values, the keyword bits, the state hashes) is
// a reference-counted SharedMaterialData that render nodes hold while they draw, copied before
// any change while someone else holds it.
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectSerializeDeclare.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Base/ShaderKeywords.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/Base/ShaderTags.h"
#include "Runtime/Shaders/ShaderLab/MaterialSavedProperties.h"
#include "Runtime/Utilities/SharedObject.h"

class Shader;
class ShaderLabPass;
class Texture;
struct ShaderStateContext;

enum SharedMaterialFlags : uint8_t
{
    kMaterialBuilt = 1,      // the sheet matches the shader
    kMaterialInstancing = 2, // instancing variants enabled
    kMaterialStale = 4,      // keywords or a state property changed since the hashes
};

class SharedMaterialData : public ThreadSharedObject<SharedMaterialData>
{
public:
    explicit SharedMaterialData(MemLabelId label);
    // Every field but the count, which starts at 1.
    SharedMaterialData(const SharedMaterialData& other);

    bool IsBuilt() const { return (flags & kMaterialBuilt) != 0 && shader != nullptr; }

    Shader* shader = nullptr;
    ShaderPropertySheet properties;
    ShaderKeywordSet keywords;
    uint32_t shadowCasterHash = 0;
    uint32_t stateKey = 0;
    uint8_t flags = 0;
    int32_t ownerMaterialID = 0;
    dynamic_array<ShaderTag> disabledPasses;
    // Sorted by key, keys unique.
    std::vector<std::pair<ShaderTag, ShaderTag>> tagOverrides;
};

class Material : public NamedObject
{
    VX_DECLARE_OBJECT(Material, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Material(MemLabelId label, CreationMode mode);
    ~Material() override;

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    void ResetToDefaults() override;
    size_t GetMemoryUsage() const override;

    static Material* Produce(MemLabelId label = kMemBaseObject);
    static Material* CreateMaterial(Shader* shader, uint32_t hideFlags);
    static Material* CreateMaterialCopy(const Material& source, uint32_t hideFlags);
    // The material this renderer may change: the material itself when it was made for it, else
    // a new " (Instance)" copy owned by the renderer. Null stands for the default material.
    static Material* GetInstanceForRenderer(Material* material, const Object& renderer);
    static Material* GetErrorMaterial();
    static Material* GetStandardMaterial();
    static Material* GetStencilWriteMaterial();
    static Material* GetDefaultMaterial();
    // Every loaded material whose data was built from `shader` falls back on the error shader.
    static void InvalidateShaderReferences(Shader* shader);

    Shader* GetShader() const;
    int32_t GetShaderInstanceID() const { return m_Shader.GetInstanceID(); }
    void SetShader(Shader* shader);
    int GetPassCount() const;
    // -1 for a sub-shader or pass index out of range.
    uint32_t SetPass(int passIndex, ShaderStateContext& context, int subShaderIndex);
    uint32_t SetShaderPass(ShaderLabPass& pass, ShaderStateContext& context, Shader* shader, int passIndex);

    void SetFloat(FastPropertyName id, float value);
    void SetColor(FastPropertyName id, const ColorRGBAf& color);
    void SetColorIndirect(FastPropertyName id, const ColorRGBAf& color);
    void SetMatrix(FastPropertyName id, const Matrix4x4f& matrix);
    void SetFloatArray(FastPropertyName id, const float* data, int count);
    void SetVectorArray(FastPropertyName id, const Vector4f* data, int count);
    void SetMatrixArray(FastPropertyName id, const Matrix4x4f* data, int count);
    void SetBuffer(FastPropertyName id, uint32_t handle);
    void SetTexture(FastPropertyName id, Texture* texture);
    void SetTextureScaleAndOffset(FastPropertyName id, Vector2f scale, Vector2f offset);
    void SetTextureScale(FastPropertyName id, Vector2f scale);
    void SetTextureOffset(FastPropertyName id, Vector2f offset);
    float GetFloat(FastPropertyName id);
    ColorRGBAf GetColor(FastPropertyName id);
    Texture* GetTexture(FastPropertyName id);
    Vector4f GetTextureScaleAndOffset(FastPropertyName id);
    bool HasProperty(FastPropertyName id);

    void EnableKeyword(const core::string& name);
    void DisableKeyword(const core::string& name);
    bool IsKeywordEnabled(const core::string& name);
    void SetShaderKeywords(const std::vector<core::string>& names);
    void SetShaderKeywordSet(const ShaderKeywordSet& set);
    const core::string& GetShaderKeywords() const { return m_ShaderKeywords; }

    // A value of 0 or below removes the key's override.
    void SetTagOverride(ShaderTag key, ShaderTag value);

    // One reference, built and up to date; the holder releases it.
    SharedMaterialData* AcquireSharedMaterialData();
    // Null unless built and not stale; never builds (safe from job threads).
    SharedMaterialData* TryAcquireSharedMaterialData();
    bool IsSharedMaterialDataReady() const;
    const SharedMaterialData* GetSharedMaterialData() const { return m_Shared; }
    void UnshareMaterialData();
    void MarkStateStale();

    void BuildProperties();
    void UpdateShaderState();
    void ClearProperties();
    void CopySettingsFrom(const Material& source);
    uint32_t ComputeContentCRC();
    // The shader, then every saved texture, to the unused-asset collection.
    template <class Report>
    void MarkReferencedObjects(Report&& report) const
    {
        report(m_Shader.GetInstanceID());
        for (const auto& [id, env] : m_SavedProperties.m_TexEnvs)
            report(env.m_Texture.GetInstanceID());
    }

    int32_t GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetCustomRenderQueue(int32_t queue) { m_CustomRenderQueue = queue; }
    int32_t GetOwnerRendererID() const { return m_OwnerRendererID; }
    uint32_t GetLightmapFlags() const { return m_LightmapFlags; }
    bool GetEnableInstancingVariants() const { return m_EnableInstancingVariants; }
    bool GetDoubleSidedGI() const { return m_DoubleSidedGI; }
    const SavedProperties& GetSavedProperties() const { return m_SavedProperties; }
    SavedProperties& GetSavedProperties() { return m_SavedProperties; }

private:
    SharedMaterialData& EnsureShared();
    SharedMaterialData& PrivateShared();
    void EnsureBuilt();
    void OnPropertyChanged(FastPropertyName id);
    void ApplyShaderChange();
    void ResetWithShader(Shader* shader);
    bool HasUnusableShader() const;
    void CompleteSavedProperties();
    // The sheet after building and making the data private.
    ShaderPropertySheet& WritableSheet();

    PPtr<Shader> m_Shader;
    int32_t m_CustomRenderQueue = -1;
    int32_t m_OwnerRendererID = 0;
    SavedProperties m_SavedProperties;
    core::string m_ShaderKeywords{kMemString};
    bool m_EnableInstancingVariants = false;
    bool m_DoubleSidedGI = false;
    uint32_t m_LightmapFlags = 4;
    SharedMaterialData* m_Shared = nullptr;
};

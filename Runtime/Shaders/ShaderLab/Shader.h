#pragma once
// The shader asset: its stored description and the running device's compiled programs as a
// read leaves them, the layout results of its variants, and the runtime form that rendering
// uses (built by the shader system).
#include <map>
#include <vector>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/ObjectSerializeDeclare.h"
#include "Runtime/Shaders/ShaderLab/ConstantBufferLayout.h"
#include "Runtime/Shaders/ShaderLab/SerializedShader.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Slot.h"

class Texture;
class Shader;

// The shader system's runtime form of a shader and one of its passes; opaque here.
struct RuntimeShader;
struct RuntimeShaderPass;

// What the object model asks of the shader system; null until that system installs itself.
class IShaderSystem
{
public:
    virtual ~IShaderSystem() = default;
    // The runtime form of the built-in error shader, shared by every shader without its own;
    // null while that shader is not loaded.
    virtual RuntimeShader* GetDefaultRuntimeShader() = 0;
    // Picks the subshaders that are active under the current level-of-detail settings.
    virtual void ResolveActiveSubShaders(RuntimeShader& shader) = 0;
    virtual int GetSubShaderCount(const RuntimeShader& shader) = 0;
    virtual int GetPassCount(const RuntimeShader& shader, int subShader) = 0;
    virtual RuntimeShaderPass* GetPass(RuntimeShader& shader, int subShader, int pass) = 0;
    // The value of the pass's tag, or null when it has none.
    virtual const char* GetPassTag(const RuntimeShader& shader, int subShader, int pass, const char* tag) = 0;
};
extern Slot<IShaderSystem> gShaderSystem;
inline IShaderSystem* GetIShaderSystem() { return gShaderSystem.Get(); }

class Shader : public NamedObject
{
    VX_DECLARE_OBJECT(Shader, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Shader(MemLabelId label, CreationMode mode);
    ~Shader() override;

    // Finds the first pass tagged LIGHTMODE = SHADOWCASTER, in subshader then pass order.
    void ResolveActivePasses();

    RuntimeShader* GetRuntimeShader() const { return m_RuntimeShader; }
    RuntimeShaderPass* GetShadowCasterPass() const { return m_ShadowCasterPass; }
    int32_t GetShadowCasterPassIndex() const { return m_ShadowCasterPassIndex; }
    SerializedShader* GetParsedForm() const { return m_ParsedForm; }
    // Material textures, the per-material buffer and whether a sub-shader batches.
    ShaderLayoutResults& GetLayoutResults() { return m_Layout; }
    const ShaderLayoutResults& GetLayoutResults() const { return m_Layout; }
    // The running device's compiled programs, as the last read left them.
    const dynamic_array<uint8_t>& GetDecompressedBlob() const { return m_DecompressedBlob; }
    // Entry `index` of the decompressed blob; false when the blob is empty or has no such entry.
    bool GetBlobEntry(uint32_t index, const uint8_t*& data, uint32_t& length) const;
    const dynamic_array<PPtr<Shader>>& GetDependencies() const { return m_Dependencies; }
    bool IsBaked() const { return m_ShaderIsBaked; }
    const std::map<core::string, PPtr<Texture>>& GetNonModifiableTextures() const { return m_NonModifiableTextures; }
    // Drops the stored description, as parsing does once the runtime form is built.
    void DropParsedForm();

private:
    RuntimeShader* m_RuntimeShader = nullptr;
    RuntimeShaderPass* m_ShadowCasterPass = nullptr;
    int32_t m_ShadowCasterPassIndex = 0;
    core::string m_ShaderName{kMemString};
    dynamic_array<uint8_t> m_DecompressedBlob{kMemShader};
    dynamic_array<PPtr<Shader>> m_Dependencies{kMemShader};
    bool m_ShaderIsBaked = false;
    bool m_NeedsRebuild = false;
    SerializedShader* m_ParsedForm = nullptr;
    ShaderLayoutResults m_Layout;
    std::map<core::string, PPtr<Texture>> m_NonModifiableTextures;
};

// Shaders queued by the shader system for their passes to be resolved again, or to be put
// back on the default runtime shader. Emptied and freed at runtime clean-up.
dynamic_array<int32_t>& GetShadersToResolvePasses();
dynamic_array<int32_t>& GetShadersToResetToDefault();

#pragma once
// The shader asset: its stored description and the running device's compiled programs as a
// read leaves them, the runtime form that parsing builds from them for rendering, and the
// layout results of its variants.
#include <atomic>
#include <map>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/ObjectSerializeDeclare.h"
#include "Runtime/Shaders/ShaderLab/ConstantBufferLayout.h"
#include "Runtime/Shaders/ShaderLab/SerializedShader.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/TestHook.h"

class Texture;
class Shader;
class ShaderLabPass;
struct ShaderLabShader;

// Tests' stand-in for the materials dropping what they hold of a shader: `shader` is going away,
// or null when shaders were reset.
extern TestHook<void(Shader* shader)> gInvalidateShaderReferencesHook;

// Compiled programs a data build stores with a shader: per shader compiler platform one
// compressed segment of `compressedBlob`.
struct ShaderProgramsToStore
{
    std::vector<uint32_t> platforms, offsets, compressedLengths, decompressedLengths;
    std::vector<uint8_t> compressedBlob;
};

class Shader : public NamedObject
{
    VX_DECLARE_OBJECT(Shader, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Shader(MemLabelId label, CreationMode mode);
    ~Shader() override;

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    void InitAfterLoadOnLoadingThread() override;
    // The stored name while the description is still there, else the object name (which
    // parsing sets to the stored name).
    const char* GetShaderName() const;

    // Builds the runtime form from the stored description and drops the description.
    void Parse();
    // Active sub-shader, queue and the shader's shadow-caster pass of the runtime form.
    void AnalyseRuntimeShader();
    // Records the material textures, per-material buffer and batching of the runtime form.
    void AnalyseConstantBufferLayouts();
    bool NeedsParse() const { return m_NeedsParse || m_RuntimeShader == nullptr; }
    // Loaded and not asked for since: parsed at the first ask.
    bool IsParsePutOff() const { return m_ParsePutOff; }
    bool IsSupported() const;

    // Off the main thread a shader whose parse was put off reads as the default shader, and
    // says so: only the main thread may ask first.
    ShaderLabShader* GetShaderLabShader() const
    {
        ParseIfPutOff();
        return m_ParsePutOff ? DefaultWhileUnparsed() : m_RuntimeShader;
    }
    ShaderLabPass* GetShadowCasterPass() const
    {
        ParseIfPutOff();
        return m_ShadowCasterPass;
    }
    int32_t GetShadowCasterPassIndex() const
    {
        ParseIfPutOff();
        return m_ShadowCasterPassIndex;
    }
    // The sub-shader's shadow caster, else the shader's; null when the sub-shader casts none.
    ShaderLabPass* GetShadowCasterPass(int subShader, int32_t& passIndex) const;
    SerializedShader* GetParsedForm() const { return m_ParsedForm; }
    // Material textures, the per-material buffer and whether a sub-shader batches.
    ShaderLayoutResults& GetLayoutResults()
    {
        ParseIfPutOff();
        return m_Layout;
    }
    const ShaderLayoutResults& GetLayoutResults() const
    {
        ParseIfPutOff();
        return m_Layout;
    }
    // The running device's compiled programs, as the last read left them.
    const dynamic_array<uint8_t>& GetDecompressedBlob() const { return m_DecompressedBlob; }
    // Entry `index` of the decompressed blob; false when the blob is empty or has no such entry.
    bool GetBlobEntry(uint32_t index, const uint8_t*& data, uint32_t& length) const;
    const dynamic_array<PPtr<Shader>>& GetDependencies() const { return m_Dependencies; }
    // Name lookups while parsing record the shaders found here.
    dynamic_array<PPtr<Shader>>& GetDependenciesForLookup() { return m_Dependencies; }
    bool IsBaked() const { return m_ShaderIsBaked; }
    const std::map<core::string, PPtr<Texture>>& GetNonModifiableTextures() const { return m_NonModifiableTextures; }
    // What the next write stores as the compiled programs (a written shader otherwise has none).
    void SetProgramsToStore(ShaderProgramsToStore programs) { m_ProgramsToStore = std::move(programs); }
    // Drops the stored description, as parsing does once the runtime form is built.
    void DropParsedForm();
    // Back on the default runtime form (the deferred reset).
    void ResetToDefaultShader();
    // Takes out sub-shaders whose programs failed since; true when some remain.
    bool RecheckSubShaders();
    // The default runtime form is going away under this shader.
    void ForgetRuntimeShader() { m_RuntimeShader = nullptr; }

private:
    void ParseIfPutOff() const
    {
        if (m_ParsePutOff)
            const_cast<Shader*>(this)->ParsePutOff();
    }
    // Parses on the main thread, where parsing runs.
    void ParsePutOff();
    static ShaderLabShader* DefaultWhileUnparsed();
    void DestroyRuntimeShader();
    void FindShadowCasterPass();

    ShaderLabShader* m_RuntimeShader = nullptr;
    ShaderLabPass* m_ShadowCasterPass = nullptr;
    int32_t m_ShadowCasterPassIndex = 0;
    dynamic_array<uint8_t> m_DecompressedBlob{kMemShader};
    dynamic_array<PPtr<Shader>> m_Dependencies{kMemShader};
    bool m_ShaderIsBaked = false;
    bool m_NeedsParse = false;
    bool m_ParsePutOff = false;
    std::atomic<bool> m_AskedOffMainThread{false};
    SerializedShader* m_ParsedForm = nullptr;
    ShaderLayoutResults m_Layout;
    std::map<core::string, PPtr<Texture>> m_NonModifiableTextures;
    ShaderProgramsToStore m_ProgramsToStore;
};

// The built-in error and clear shaders, loaded once from the built-in resources; the error
// shader's runtime form becomes the default one.
Shader* GetErrorShader();
// The error shader when it was loaded before; never loads it.
Shader* GetLoadedErrorShader();
Shader* GetClearShader();
// At graphics shut-down: the default runtime form goes and both shaders are forgotten.
void ReleaseBuiltinShaders();

// Programs failed at draw time: the shader's sub-shaders are tested again, or the shader goes
// back to the default runtime form, when the pending resets are processed (once a frame).
void MarkShaderForRecheck(Shader* shader);
void MarkShaderForReset(Shader* shader);
void ProcessPendingShaderResets();

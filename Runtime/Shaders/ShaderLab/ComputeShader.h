#pragma once
// The compute shader asset: per graphics back end and level a variant of compiled kernels,
// each with the constant buffers, textures, samplers and buffers it binds, and the
// constant-buffer layouts of the variant (every name a property name id). Loaded, it makes the
// running device's kernels, keeps their constant values in one block and their bindings in
// fixed records, and fills what callers left unset from a property sheet when it dispatches.
#include <cstdint>
#include <map>
#include <vector>
#include "Runtime/GfxDevice/GfxComputeTypes.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectSerializeDeclare.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Utilities/DynamicArray.h"

struct ComputeShaderResource
{
    FastPropertyName name;
    FastPropertyName generatedName;
    int32_t bindPoint = -1;
    int32_t samplerBindPoint = -1;
    // Filled by the device when it resolves the program; never stored.
    int32_t deviceWords[2] = {-1, -1};
    int32_t texDimension = -1;
    DECLARE_SERIALIZE(ComputeShaderResource)
};

struct ComputeShaderBuiltinSampler
{
    uint32_t sampler = 0;
    int32_t bindPoint = 0;
    DECLARE_SERIALIZE(ComputeShaderBuiltinSampler)
};

struct ComputeShaderParam
{
    FastPropertyName name;
    int32_t type = 0; // 1 and 4 signed integers, 5 unsigned, others floating point
    int32_t offset = 0;
    int32_t arraySize = 0;
    int32_t rowCount = 0;
    int32_t colCount = 0;
    DECLARE_SERIALIZE(ComputeShaderParam)
};

struct ComputeShaderCB
{
    FastPropertyName name;
    int32_t byteSize = 0;
    dynamic_array<ComputeShaderParam> params{kMemShader};
    DECLARE_SERIALIZE(ComputeShaderCB)
};

// At most three values; a stored list of more keeps the first three.
struct ComputeThreadGroupSize
{
    uint32_t count = 0;
    uint32_t values[3] = {};
    static const char* GetTypeString() { return "staticvector"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ComputeShaderKernel
{
    FastPropertyName name;
    dynamic_array<ComputeShaderResource> cbs{kMemShader};
    dynamic_array<ComputeShaderResource> textures{kMemShader};
    dynamic_array<ComputeShaderBuiltinSampler> builtinSamplers{kMemShader};
    dynamic_array<ComputeShaderResource> inBuffers{kMemShader};
    dynamic_array<ComputeShaderResource> outBuffers{kMemShader};
    dynamic_array<uint8_t> code{kMemShader};
    ComputeThreadGroupSize threadGroupSize;
    DECLARE_SERIALIZE(ComputeShaderKernel)
};

struct ComputeShaderVariant
{
    int32_t targetRenderer = 0; // a device renderer code
    int32_t targetLevel = 0;
    dynamic_array<ComputeShaderKernel> kernels{kMemShader};
    dynamic_array<ComputeShaderCB> constantBuffers{kMemShader};
    bool resourcesResolved = false;
    DECLARE_SERIALIZE(ComputeShaderVariant)
};

class ShaderPropertySheet;
struct GfxComputeProgram;
struct ShaderStateContext;

enum : int32_t
{
    kMaxComputeConstantBuffers = 16,
    kMaxComputeTextures = 64,
    kMaxComputeBuiltinSamplers = 32,
    kMaxComputeInBuffers = 32,
    kMaxComputeUAVs = 8,
};
// The renderer code that asks for the running device's variant.
inline constexpr int32_t kComputeRendererRunning = 24;
// Set in a UAV's bind point while a texture is bound there.
inline constexpr uint32_t kComputeUAVTextureBit = 0x80000000u;

// What one kernel binds, in fixed records so that a dispatch reads them without allocating.
struct ComputeShaderKernelState
{
    GfxComputeProgram* program = nullptr;
    // By the variant's constant-buffer index; -1 where the kernel binds none.
    int32_t cbBindPoints[kMaxComputeConstantBuffers];
    int32_t textureCount = 0;
    int32_t textureBindPoints[kMaxComputeTextures];
    int32_t textureSamplerBindPoints[kMaxComputeTextures];
    int32_t textureIds[kMaxComputeTextures];
    int32_t textureDimensions[kMaxComputeTextures];
    int32_t builtinSamplerCount = 0;
    uint32_t builtinSamplers[kMaxComputeBuiltinSamplers];
    int32_t builtinSamplerBindPoints[kMaxComputeBuiltinSamplers];
    int32_t inBufferCount = 0;
    int32_t inBufferBindPoints[kMaxComputeInBuffers];
    int32_t inBufferWords[kMaxComputeInBuffers][2];
    uint32_t inBufferHandles[kMaxComputeInBuffers];
    int32_t uavCount = 0;
    uint32_t uavBindPoints[kMaxComputeUAVs];
    int32_t uavWords[kMaxComputeUAVs][2];
    uint32_t uavBufferHandles[kMaxComputeUAVs];
    int32_t uavTextureIds[kMaxComputeUAVs];
    int32_t uavDimensions[kMaxComputeUAVs];
    uint8_t uavMips[kMaxComputeUAVs];
    // The device's records of values outside constant buffers, filled when it resolves.
    std::vector<ValueParameter> uniforms;
};

// A name still to be taken from the property sheet at dispatch: its property type and count.
struct ComputeDefaultValue
{
    int32_t type;
    int32_t count;
};

class ComputeShader : public NamedObject
{
    VX_DECLARE_OBJECT(ComputeShader, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    ComputeShader(MemLabelId label, CreationMode mode) : NamedObject(label, mode) {}
    ~ComputeShader() override;

    void CleanupBeforeDestroy() override;
    // Releases the device objects and makes the running device's kernels.
    void InitAfterLoad(int32_t mode) override;

    const dynamic_array<ComputeShaderVariant>& GetVariants() const { return m_Variants; }
    dynamic_array<ComputeShaderVariant>& GetVariants() { return m_Variants; }

    // Renderer 24: the running device, where the OpenGL family may fall back to a lower
    // level. When nothing matches, an empty variant is appended and answered.
    ComputeShaderVariant& GetCompatibleVariant(int32_t renderer, int32_t level);
    int32_t FindKernel(FastPropertyName name);
    int32_t GetKernelCount() const { return int32_t(m_KernelStates.size()); }
    const ComputeShaderKernelState& GetKernelState(int32_t kernel) const { return m_KernelStates[size_t(kernel)]; }

    // Flags bit 0: the dispatch-time fill (the name stays to be filled; floats convert to
    // integer parameters).
    bool SetValueParam(FastPropertyName name, uint32_t byteCount, const void* data, uint32_t flags);
    bool SetTextureParam(int32_t kernel, FastPropertyName name, TextureID texture, int32_t dimension, int32_t mipLevel, uint32_t flags,
                         bool lacksRandomWrite);
    bool SetBufferParam(int32_t kernel, FastPropertyName name, uint32_t buffer, uint32_t flags);
    // The context only supplies its property sheet; null means the global one.
    bool PrepareKernel(int32_t kernel, const ShaderStateContext* context);
    bool ValidateKernel(int32_t kernel);
    bool DispatchKernel(int32_t kernel, int32_t x, int32_t y, int32_t z, const ShaderStateContext* context);
    bool DispatchKernelIndirect(int32_t kernel, uint32_t arguments, uint32_t byteOffset, const ShaderStateContext* context);

    uint32_t GetDirtyMask() const { return m_DirtyMask; }
    const dynamic_array<uint8_t>& GetConstantBlock() const { return m_ConstantBlock; }
    const std::map<int32_t, ComputeDefaultValue>& GetDefaultValues() const { return m_DefaultValues; }

private:
    void ReleaseKernels();
    void CapConstantBuffers(ComputeShaderVariant& variant);
    void FillKernelState(const ComputeShaderVariant& variant, const ComputeShaderKernel& kernel, ComputeShaderKernelState& state,
                         std::map<int32_t, ComputeDefaultValue>& resources);
    void FillFromSheet(int32_t kernel, const ShaderPropertySheet* sheet);
    void ClearDispatchedDirtyBits(int32_t kernel);
    ComputeShaderVariant* CurrentVariant();

    dynamic_array<ComputeShaderVariant> m_Variants{kMemShader};
    int32_t m_CurrentVariant = -1;
    std::vector<ComputeShaderKernelState> m_KernelStates;
    dynamic_array<uint8_t> m_ConstantBlock{kMemShader};
    uint32_t m_DirtyMask = 0;
    int32_t m_ConstantBufferCount = 0;
    uint32_t m_ConstantBufferOffsets[kMaxComputeConstantBuffers] = {};
    uint32_t m_ConstantBufferSizes[kMaxComputeConstantBuffers] = {};
    uint32_t m_ConstantBufferHandles[kMaxComputeConstantBuffers] = {};
    std::map<int32_t, ComputeDefaultValue> m_DefaultValues;
    std::vector<std::map<int32_t, ComputeDefaultValue>> m_KernelResources;
    GfxComputeArgs m_Bindings; // reused by every dispatch
};

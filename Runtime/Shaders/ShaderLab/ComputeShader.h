#pragma once
// The compute shader asset in its stored form: per graphics back end and level a variant of
// compiled kernels, each with the constant buffers, textures, samplers and buffers it binds,
// and the constant-buffer layouts of the variant. Every name is a property name id.
#include <cstdint>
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

class ComputeShader : public NamedObject
{
    VX_DECLARE_OBJECT(ComputeShader, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    ComputeShader(MemLabelId label, CreationMode mode) : NamedObject(label, mode) {}

    const dynamic_array<ComputeShaderVariant>& GetVariants() const { return m_Variants; }
    dynamic_array<ComputeShaderVariant>& GetVariants() { return m_Variants; }

private:
    dynamic_array<ComputeShaderVariant> m_Variants{kMemShader};
};

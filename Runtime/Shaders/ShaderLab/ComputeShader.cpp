#include "Runtime/Shaders/ShaderLab/ComputeShader.h"
#include <algorithm>
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Shaders/ShaderLab/PropertyNameTransfer.h"

template <class TransferFunction>
void ComputeShaderResource::Transfer(TransferFunction& transfer)
{
    TransferPropertyName(transfer, name, "name");
    TransferPropertyName(transfer, generatedName, "generatedName");
    TRANSFER(bindPoint);
    TRANSFER(samplerBindPoint);
    TRANSFER(texDimension);
}
INSTANTIATE_TEMPLATE_TRANSFER(ComputeShaderResource)

template <class TransferFunction>
void ComputeShaderBuiltinSampler::Transfer(TransferFunction& transfer)
{
    TRANSFER(sampler);
    TRANSFER(bindPoint);
}
INSTANTIATE_TEMPLATE_TRANSFER(ComputeShaderBuiltinSampler)

template <class TransferFunction>
void ComputeShaderParam::Transfer(TransferFunction& transfer)
{
    TransferPropertyName(transfer, name, "name");
    TRANSFER(type);
    TRANSFER(offset);
    TRANSFER(arraySize);
    TRANSFER(rowCount);
    TRANSFER(colCount);
}
INSTANTIATE_TEMPLATE_TRANSFER(ComputeShaderParam)

template <class TransferFunction>
void ComputeShaderCB::Transfer(TransferFunction& transfer)
{
    TransferPropertyName(transfer, name, "name");
    TRANSFER(byteSize);
    TRANSFER(params);
    transfer.Align();
}
INSTANTIATE_TEMPLATE_TRANSFER(ComputeShaderCB)

template <class TransferFunction>
void ComputeThreadGroupSize::Transfer(TransferFunction& transfer)
{
    dynamic_array<uint32_t> stored(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
        stored.assign(values, values + 3);
    transfer.TransferSTLStyleArray(stored);
    if constexpr (TransferFunction::IsReading())
    {
        count = uint32_t(std::min<size_t>(stored.size(), 3));
        std::copy(stored.begin(), stored.begin() + count, values);
    }
}
INSTANTIATE_TEMPLATE_TRANSFER(ComputeThreadGroupSize)

template <class TransferFunction>
void ComputeShaderKernel::Transfer(TransferFunction& transfer)
{
    TransferPropertyName(transfer, name, "name");
    TRANSFER(cbs);
    transfer.Align();
    TRANSFER(textures);
    transfer.Align();
    TRANSFER(builtinSamplers);
    transfer.Align();
    TRANSFER(inBuffers);
    transfer.Align();
    TRANSFER(outBuffers);
    transfer.Align();
    transfer.Transfer(code, "code", kHideInEditorMask);
    transfer.Align();
    TRANSFER(threadGroupSize);
}
INSTANTIATE_TEMPLATE_TRANSFER(ComputeShaderKernel)

template <class TransferFunction>
void ComputeShaderVariant::Transfer(TransferFunction& transfer)
{
    TRANSFER(targetRenderer);
    TRANSFER(targetLevel);
    TRANSFER(kernels);
    transfer.Align();
    TRANSFER(constantBuffers);
    transfer.Align();
    TRANSFER(resourcesResolved);
    transfer.Align();
}
INSTANTIATE_TEMPLATE_TRANSFER(ComputeShaderVariant)

template <class TransferFunction>
void ComputeShader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return; // a compute shader references no other objects
    else
    {
        transfer.Transfer(m_Variants, "variants");
        transfer.Align();
    }
}

IMPLEMENT_OBJECT_SERIALIZE(ComputeShader)
VX_IMPLEMENT_OBJECT(ComputeShader, ComputeShader, kTypeFlagsNone);

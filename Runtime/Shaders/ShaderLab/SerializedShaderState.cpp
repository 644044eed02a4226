#include "Runtime/Shaders/ShaderLab/SerializedShaderState.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Serialize/Transfers/PairListTransfer.h"
#include "Runtime/Shaders/ShaderLab/PropertyNameTransfer.h"

namespace
{
typedef StoredPair<core::string, core::string> StoredTag;
} // namespace

template <class TransferFunction>
void SerializedShaderFloatValue::Transfer(TransferFunction& transfer)
{
    TRANSFER(val);
    TransferPropertyName(transfer, name, "name");
}
INSTANTIATE_TEMPLATE_TRANSFER(SerializedShaderFloatValue)

template <class TransferFunction>
void SerializedShaderVectorValue::Transfer(TransferFunction& transfer)
{
    TRANSFER(x);
    TRANSFER(y);
    TRANSFER(z);
    TRANSFER(w);
    TransferPropertyName(transfer, name, "name");
}
INSTANTIATE_TEMPLATE_TRANSFER(SerializedShaderVectorValue)

template <class TransferFunction>
void SerializedShaderRTBlendState::Transfer(TransferFunction& transfer)
{
    TRANSFER(srcBlend);
    TRANSFER(destBlend);
    TRANSFER(srcBlendAlpha);
    TRANSFER(destBlendAlpha);
    TRANSFER(blendOp);
    TRANSFER(blendOpAlpha);
    TRANSFER(colMask);
}
INSTANTIATE_TEMPLATE_TRANSFER(SerializedShaderRTBlendState)

template <class TransferFunction>
void SerializedStencilOp::Transfer(TransferFunction& transfer)
{
    TRANSFER(pass);
    TRANSFER(fail);
    TRANSFER(zFail);
    TRANSFER(comp);
}
INSTANTIATE_TEMPLATE_TRANSFER(SerializedStencilOp)

template <class TransferFunction>
void SerializedTagMap::Transfer(TransferFunction& transfer)
{
    PairList<StoredTag> stored(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
    {
        // Names are written as strings; ids that print alike collapse onto the later one.
        std::map<core::string, core::string> byName;
        for (const auto& [name, value] : tags)
            byName[ShaderTagRegistry::GetName(name)] = ShaderTagRegistry::GetName(value);
        for (const auto& [name, value] : byName)
            stored.push_back(StoredTag{name, value});
    }
    transfer.Transfer(stored, "tags");
    if constexpr (TransferFunction::IsReading())
    {
        if (!ReadLastField(transfer))
            return;
        std::map<core::string, core::string> byName;
        for (const StoredTag& pair : stored)
            byName.emplace(pair.first, pair.second);
        for (const auto& [name, value] : byName)
            tags[ShaderTagRegistry::Intern(name)] = ShaderTagRegistry::Intern(value);
    }
}
INSTANTIATE_TEMPLATE_TRANSFER(SerializedTagMap)

template <class TransferFunction>
void SerializedShaderState::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(m_Name);
    for (int i = 0; i < kSerializedRenderTargetCount; ++i)
    {
        static const char* const kNames[kSerializedRenderTargetCount] = {"rtBlend0", "rtBlend1", "rtBlend2", "rtBlend3",
                                                                         "rtBlend4", "rtBlend5", "rtBlend6", "rtBlend7"};
        transfer.Transfer(rtBlend[i], kNames[i]);
    }
    TRANSFER(rtSeparateBlend);
    transfer.Align();
    if (transfer.IsOldVersion(1))
    {
        // Version 1 blended every target alike, from fields of the state itself.
        SerializedShaderRTBlendState& blend = rtBlend[0];
        transfer.Transfer(blend.srcBlend, "srcBlend");
        transfer.Transfer(blend.destBlend, "destBlend");
        transfer.Transfer(blend.srcBlendAlpha, "srcBlendAlpha");
        transfer.Transfer(blend.destBlendAlpha, "destBlendAlpha");
        transfer.Transfer(blend.blendOp, "blendOp");
        transfer.Transfer(blend.blendOpAlpha, "blendOpAlpha");
        transfer.Transfer(blend.colMask, "colMask");
        rtSeparateBlend = false;
    }
    TRANSFER(zClip);
    TRANSFER(zTest);
    TRANSFER(zWrite);
    TRANSFER(culling);
    TRANSFER(offsetFactor);
    TRANSFER(offsetUnits);
    TRANSFER(alphaToMask);
    TRANSFER(stencilOp);
    TRANSFER(stencilOpFront);
    TRANSFER(stencilOpBack);
    TRANSFER(stencilReadMask);
    TRANSFER(stencilWriteMask);
    TRANSFER(stencilRef);
    TRANSFER(fogStart);
    TRANSFER(fogEnd);
    TRANSFER(fogDensity);
    TRANSFER(fogColor);
    TRANSFER(fogMode);
    TRANSFER(gpuProgramID);
    TRANSFER(m_Tags);
    TRANSFER(m_LOD);
    TRANSFER(lighting);
    transfer.Align();
}
INSTANTIATE_TEMPLATE_TRANSFER(SerializedShaderState)

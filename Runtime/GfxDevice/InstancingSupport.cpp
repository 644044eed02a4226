#include "Runtime/GfxDevice/InstancingSupport.h"
#include <algorithm>
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/GraphicsCapsServices.h"
#include "Runtime/Shaders/Base/ShaderKeywords.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

uint32_t InstancingSupportFlags = 0;
uint32_t MaxInstancingBufferSize = 0;
uint32_t RuntimeInstancingArraySize = 0xFFFFFFFFu;

void UpdateInstancingSupportFlags()
{
    InstancingSupportFlags = 0;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if ((caps.shaderCaps & GraphicsCaps::kShaderCapsInstancing) == 0)
        return;
    InstancingSupportFlags = kInstancingSupported;
    MaxInstancingBufferSize = std::min<uint32_t>(uint32_t(std::max(caps.maxConstantBufferSize, 0)), 0x10000u);
    const int32_t renderer = GetCurrentGfxDeviceRenderer();
    static const int32_t kDynamicSizeRenderers[] = {2, 11, 13, 14, 16, 17, 18, 21, 22, 23};
    const bool dynamicSize = std::find(std::begin(kDynamicSizeRenderers), std::end(kDynamicSizeRenderers), renderer) != std::end(kDynamicSizeRenderers);
    if (MaxInstancingBufferSize == 0 || !dynamicSize)
        return;
    InstancingSupportFlags |= kInstancingDynamicArraySize;
    if (renderer == 16 || renderer == 21 || renderer == 22)
    {
        InstancingSupportFlags |= kInstancingExactBufferRange;
        return;
    }
    if (renderer == 11 || renderer == 17)
    {
        InstancingSupportFlags |= kInstancingRuntimeArraySize;
        RuntimeInstancingArraySize = uint32_t(caps.gles.instancingArraySizeLimit);
    }
}

bool IsGPUInstancingSupported() { return (InstancingSupportFlags & kInstancingSupported) != 0; }

bool IsRuntimeInstancingArraySizeSupported()
{
    const uint32_t both = kInstancingDynamicArraySize | kInstancingRuntimeArraySize;
    return (InstancingSupportFlags & both) == both;
}

void SetInstancingKeyword(ShaderKeywordSet& keywords, int32_t mode)
{
    if (mode == kInstancingKeywordsOn)
        keywords.Enable(kKeywordInstancingOn);
    else
        keywords.Disable(kKeywordInstancingOn);
    if (mode == kInstancingKeywordsProcedural)
        keywords.Enable(kKeywordProceduralInstancingOn);
    else
        keywords.Disable(kKeywordProceduralInstancingOn);
}

namespace
{
RuntimeInitCleanupNode s_InstancingSupportNode;
void RegisterFlagsUpdate(void*) { GlobalCallbacks::Get().graphicsCapsInitialized.Register(&UpdateInstancingSupportFlags); }
void UnregisterFlagsUpdate(void*) { GlobalCallbacks::Get().graphicsCapsInitialized.Unregister(&UpdateInstancingSupportFlags); }
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_InstancingSupportNode, &RegisterFlagsUpdate, &UnregisterFlagsUpdate, 0, nullptr);

#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"
#include <algorithm>
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Transform/Transform.h"

ParticleSystemReadOnlyState::ParticleSystemReadOnlyState(MemLabelId label) : startDelay(label), moveWithCustomTransform()
{
    ParticleSystemReadOnlyState::ResetToDefaults();
}

void ParticleSystemReadOnlyState::ResetToDefaults()
{
    startDelay.Reset(kMinMaxCurveScalar, 0.0f);
    lengthInSec = 5.0f;
    simulationSpeed = 1.0f;
    randomSeed = 0;
    autoRandomSeed = true;
    looping = true;
    prewarm = false;
    playOnAwake = true;
    useUnscaledTime = false;
    useRigidbodyForVelocity = true;
    stopAction = 0;
    cullingMode = 0;
    moveWithTransform = 0;
    scalingMode = 1;
    ringBufferMode = 0;
    ringBufferLoopRange = Vector2f(0.0f, 1.0f);
}

void ParticleSystemReadOnlyState::CheckConsistency()
{
    if (!looping)
        prewarm = false;
    if (looping && prewarm)
        startDelay.Reset(kMinMaxCurveScalar, 0.0f);
}

namespace
{
template <class TransferFunction>
constexpr bool kConverting = std::is_same_v<TransferFunction, ConvertingBinaryRead>;
} // namespace

template <class TransferFunction>
void ParticleSystemReadOnlyState::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(lengthInSec, "lengthInSec");
    lengthInSec = std::clamp(lengthInSec, 0.05f, 100000.0f);
    transfer.Transfer(simulationSpeed, "simulationSpeed");
    simulationSpeed = std::clamp(simulationSpeed, 0.0f, 100.0f);
    transfer.Transfer(stopAction, "stopAction");
    stopAction = std::clamp(stopAction, 0, 3);
    transfer.Transfer(cullingMode, "cullingMode");
    cullingMode = std::clamp(cullingMode, 0, 3);
    transfer.Transfer(ringBufferMode, "ringBufferMode");
    ringBufferMode = std::clamp(ringBufferMode, 0, 2);
    transfer.Transfer(ringBufferLoopRange, "ringBufferLoopRange", kTransferUsingFlowMappingStyle);
    ringBufferLoopRange.x = std::clamp(ringBufferLoopRange.x, 0.0f, 1.0f);
    ringBufferLoopRange.y = std::clamp(ringBufferLoopRange.y, 0.0f, 1.0f);
    transfer.Transfer(looping, "looping");
    transfer.Transfer(prewarm, "prewarm");
    transfer.Transfer(playOnAwake, "playOnAwake");
    transfer.Transfer(useUnscaledTime, "useUnscaledTime");
    transfer.Transfer(autoRandomSeed, "autoRandomSeed");
    transfer.Transfer(useRigidbodyForVelocity, "useRigidbodyForVelocity", kMetaFlagAlignBytes);
    transfer.Align();

    bool converted = false;
    if constexpr (kConverting<TransferFunction>)
    {
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            float delay = 0.0f;
            transfer.Transfer(delay, "startDelay");
            startDelay.Reset(kMinMaxCurveScalar, delay);
            converted = true;
        }
    }
    if (!converted)
        transfer.Transfer(startDelay, "startDelay", kMetaFlagAlignBytes);
    startDelay.scalar = std::max(startDelay.scalar, 0.0f);
    startDelay.minScalar = std::max(startDelay.minScalar, 0.0f);
    startDelay.Rebuild();
    transfer.Align();

    converted = false;
    if constexpr (kConverting<TransferFunction>)
    {
        if (transfer.IsVersionSmallerOrEqual(4))
        {
            bool local = false;
            transfer.Transfer(local, "moveWithTransform");
            if (ReadLastField(transfer))
                moveWithTransform = local ? 0 : 1;
            converted = true;
        }
    }
    if (!converted)
        transfer.Transfer(moveWithTransform, "moveWithTransform", kMetaFlagAlignBytes);
    moveWithTransform = std::clamp(moveWithTransform, 0, 2);
    transfer.Align();
    transfer.Transfer(moveWithCustomTransform, "moveWithCustomTransform");

    bool scalingRead = true;
    if constexpr (kConverting<TransferFunction>)
    {
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            scalingMode = 2;
            scalingRead = false;
        }
    }
    if (scalingRead)
        transfer.Transfer(scalingMode, "scalingMode");
    scalingMode = std::clamp(scalingMode, 0, 2);

    if constexpr (kConverting<TransferFunction>)
    {
        if (transfer.IsVersionSmallerOrEqual(3))
        {
            int32_t stored = 0;
            transfer.Transfer(stored, "randomSeed");
            randomSeed = ReadLastField(transfer) ? stored : 0;
            autoRandomSeed = randomSeed == 0;
            return;
        }
    }
    // With an automatic seed the stored word is 0 and never replaces the seed in memory.
    if (autoRandomSeed && !TransferFunction::IsRemapPPtrTransfer())
    {
        int32_t scratch = 0;
        transfer.Transfer(scratch, "randomSeed");
    }
    else
        transfer.Transfer(randomSeed, "randomSeed");
}
INSTANTIATE_TEMPLATE_TRANSFER(ParticleSystemReadOnlyState)

// Reads arbitrary bytes as a stored animation clip and as a stored controller through the
// direct reader, checks them as loading does, and samples what survives.
#include <cstddef>
#include <cstdint>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Evaluation/ClipSampling.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Serialize/TransferFunctions/DirectBinaryRead.h"
#include "Tests/Fixtures/FuzzStartup.h"

namespace
{
template <class T>
T* Read(const uint8_t* data, size_t size)
{
    T* object = CreateObjectFromCode<T>();
    DirectBinaryRead reader;
    reader.GetCursor().Init(data, size);
    RunObjectTransfer(*object, reader);
    object->InitAfterLoad(0);
    return object;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectFuzzTargetOnce();
    AnimationClip* clip = Read<AnimationClip>(data, size);
    if (const ClipMuscleConstant* muscle = clip->GetMuscleClip(); muscle && !muscle->m_Clip.IsNull())
    {
        tessik::memory::HeapAllocator allocator(kMemAnimation);
        const Clip& curves = *muscle->m_Clip;
        ClipMemory* memory = CreateClipMemory(curves, allocator);
        ClipOutput* output = CreateClipOutput(curves, allocator);
        if (memory && output)
            for (float time : {0.0f, 0.5f, -1.0f, 3.0f, 1e30f})
                EvaluateClip(curves, time, *memory, *output);
        DestroyClipOutput(output, allocator);
        DestroyClipMemory(memory, allocator);
    }
    clip->GetRange();
    DeleteObjectInternal(clip);
    DeleteObjectInternal(Read<AnimatorController>(data, size));
    return 0;
}

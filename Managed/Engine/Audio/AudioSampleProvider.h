// The managed face of a native sample queue: linked to it by ID, told by native code when frames
// can be taken or were dropped, on the thread that queues them.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Cloneable.h"
#include "Managed/Engine/InternalCallWrappers.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(AudioSampleProvider_InternalSetScriptingPtr,
                 "VexalEngine.Experimental.Audio.AudioSampleProvider::InternalSetScriptingPtr(System.UInt32,VexalEngine.Experimental.Audio.AudioSampleProvider)",
                 void (*)(uint32_t, ScriptingObjectPtr));
} // namespace VexalEngine::icalls

namespace VexalEngine::Experimental::Audio
{
class AudioSampleProvider;
using SampleFramesHandler = vexrt::Action<AudioSampleProvider*, uint32_t>;
// For native consumers; managed code never calls it.
using ConsumeSampleFramesFunction = vexrt::Func<uint32_t(uint32_t, intptr_t, uint32_t)>;

#define VX_MEMBERS_AudioSampleProvider(F, S, M, X) \
    F(uint32_t, id, FieldAttr::Private) \
    F(SampleFramesHandler*, sampleFramesAvailable, FieldAttr::Private) \
    F(SampleFramesHandler*, sampleFramesOverflow, FieldAttr::Private) \
    M("Dispose", &AudioSampleProvider::Dispose, MethodAttr::Public) \
    M("InvokeSampleFramesAvailable", &AudioSampleProvider::InvokeSampleFramesAvailable, MethodAttr::Private) \
    M("InvokeSampleFramesOverflow", &AudioSampleProvider::InvokeSampleFramesOverflow, MethodAttr::Private)
class AudioSampleProvider : public vexrt::Object
{
    VX_CLASS(AudioSampleProvider, vexrt::Object, "VexalEngine.Experimental.Audio", "AudioSampleProvider", "VexalEngine.AudioModule.dll",
             TypeAttr::Public | TypeAttr::Sealed)
    uint32_t get_id() const { return id; }
    void add_sampleFramesAvailable(SampleFramesHandler* handler) { sampleFramesAvailable = SampleFramesHandler::Combine(sampleFramesAvailable, handler); }
    void add_sampleFramesOverflow(SampleFramesHandler* handler) { sampleFramesOverflow = SampleFramesHandler::Combine(sampleFramesOverflow, handler); }

    // Unlinks once: a second disposal finds the ID already released.
    void Dispose()
    {
        Release();
        vexrt::GC::SuppressFinalize(this);
    }
    void Finalize() override { Release(); }

    void InvokeSampleFramesAvailable(int32_t sampleFrameCount)
    {
        if (sampleFramesAvailable)
            sampleFramesAvailable->Invoke(this, uint32_t(sampleFrameCount));
    }
    void InvokeSampleFramesOverflow(int32_t droppedSampleFrameCount)
    {
        if (sampleFramesOverflow)
            sampleFramesOverflow->Invoke(this, uint32_t(droppedSampleFrameCount));
    }
    static void InternalSetScriptingPtr(uint32_t providerId, AudioSampleProvider* provider)
    {
        icalls::AudioSampleProvider_InternalSetScriptingPtr(providerId, ToScripting(provider));
    }

private:
    void Release()
    {
        if (id == 0)
            return;
        InternalSetScriptingPtr(id, nullptr);
        id = 0;
    }
};
} // namespace VexalEngine::Experimental::Audio

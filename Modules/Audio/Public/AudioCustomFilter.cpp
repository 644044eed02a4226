#include "Modules/Audio/Public/AudioCustomFilter.h"
#include <cstring>
#include "Host/Audio/DSP.h"
#include "Host/Audio/System.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioErrorCheck.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/ScriptBufferPool.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoBehaviourCallbacks.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
constexpr char kSource[] = "Modules/Audio/Public/AudioCustomFilter";
#define CHECKED_AS(call, text) CheckFMODResult((call), kSource, __LINE__, text)

void FreeGuard(void* data)
{
    VX_DELETE(static_cast<AudioCustomFilter::Guard*>(data), kMemAudio);
}

// Runs the script on the pool's array; false when it raised an exception.
bool RunScript(MonoBehaviour& behaviour, ScriptingArrayPtr array, int channels)
{
    ScriptingObjectPtr instance = behaviour.GetInstance();
    ScriptingMethodPtr method = behaviour.GetMethod(kScriptMethodAudioFilterRead);
    if (!instance || !method)
        return true;
    ScriptingInvocation invocation(instance, method);
    invocation.arguments.AddArray(array);
    invocation.arguments.AddInt(channels);
    invocation.logInstanceID = behaviour.GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    return exception == nullptr;
}
} // namespace

AudioCustomFilter::AudioCustomFilter(MonoBehaviour& behaviour) : m_Behaviour(&behaviour) { CreateDSP(); }

AudioCustomFilter::~AudioCustomFilter() { Release(); }

audio::DSP* AudioCustomFilter::GetOrCreateDSP()
{
    if (!m_DSP)
        CreateDSP();
    return m_DSP;
}

void AudioCustomFilter::CreateDSP()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (IsAudioDisabledNow() || !manager->GetFMODSystem())
        return;
    if (!m_DSP)
    {
        manager->GetScriptBufferPool(); // made here, on the main thread, before the first read
        audio::DSP_DESCRIPTION dspdesc;
        std::memset(&dspdesc, 0, sizeof(dspdesc));
        dspdesc.read = &ReadCallback;
        dspdesc.release = &ReleaseCallback;
        Guard* guard = VX_NEW(Guard, kMemAudio);
        guard->filter = this;
        dspdesc.userdata = guard;
        if (CHECKED_AS(manager->GetFMODSystem()->createDSP(&dspdesc, &m_DSP), "GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP)") !=
                audio::OK ||
            !m_DSP)
        {
            m_DSP = nullptr;
            VX_DELETE(guard, kMemAudio);
            return;
        }
        m_DSP->setBypass(true);
    }
    m_Domain = GetScriptingDomain();
}

void AudioCustomFilter::Release()
{
    if (m_DSP)
    {
        if (m_PlayedBy)
            m_PlayedBy->Stop(true);
        void* data = nullptr;
        m_DSP->getUserData(&data);
        if (Guard* guard = static_cast<Guard*>(data))
        {
            std::lock_guard<std::mutex> lock(guard->mutex); // waits for a read under way
            guard->filter = nullptr;
        }
        CHECKED_AS(m_DSP->release(), "m_DSP->release()");
        m_DSP = nullptr;
    }
    m_Domain = nullptr;
}

audio::RESULT AudioCustomFilter::ReadCallback(audio::DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int outChannels)
{
    void* data = nullptr;
    const audio::RESULT result = state->instance->getUserData(&data);
    if (result != audio::OK || !data)
        return result;
    Guard& guard = *static_cast<Guard*>(data);
    const uint32_t count = length * uint32_t(inChannels);
    // A block the script does not process is heard as it came, not as the unit's last output.
    auto passThrough = [&] {
        if (inChannels == outChannels)
            std::memcpy(out, in, count * sizeof(float));
        return audio::OK;
    };
    std::lock_guard<std::mutex> lock(guard.mutex);
    AudioCustomFilter* filter = guard.filter;
    if (!filter || !filter->m_Behaviour->GetEnabled())
        return passThrough();
    AudioManager* manager = GetAudioManagerPtr();
    ScriptBufferPool* pool = manager ? manager->PeekScriptBufferPool() : nullptr;
    if (!pool)
        return passThrough();
    const bool attachedHere = !ScriptingThreadIsAttached();
    if (attachedHere)
        ScriptingThreadAttach(filter->m_Domain);
    bool processed = false;
    {
        std::lock_guard<std::mutex> poolLock(pool->GetFilterLock());
        if (count > uint32_t(pool->GetFilterCapacity()) && pool->GetFilterCapacity() > 0 && !guard.oversizeLogged)
        {
            ErrorString("A script filter was asked for more samples than its buffer holds; the block passes unfiltered.");
            guard.oversizeLogged = true;
        }
        if (ScriptingArrayPtr array = pool->SizeFilterArray(count))
        {
            float* samples = static_cast<float*>(ScriptingArrayElementPtr(array, 0, sizeof(float)));
            std::memcpy(samples, in, count * sizeof(float));
            processed = RunScript(*filter->m_Behaviour, array, inChannels);
            if (processed)
                std::memcpy(out, samples, count * sizeof(float));
        }
    }
    if (attachedHere)
        ScriptingThreadDetach();
    return processed ? audio::OK : passThrough();
}

audio::RESULT AudioCustomFilter::ReleaseCallback(audio::DSP_STATE* state)
{
    void* data = nullptr;
    state->instance->getUserData(&data);
    if (!data)
        return audio::OK;
    // Freed later: a read of another thread may still hold the guard's mutex.
    if (BackgroundJobQueue* queue = GetBackgroundJobQueue())
        queue->ScheduleJob(&FreeGuard, data);
    else
        FreeGuard(data);
    return audio::OK;
}

void CollectScriptFilters(GameObject& go, bool create, dynamic_array<AudioCustomFilter*>& out)
{
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        Vexal::Component* component = go.GetComponentPtrAtIndex(i);
        if (!IsObjectMonoBehaviour(component))
            continue;
        MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(component);
        if (void* filter = create ? behaviour.GetOrCreateAudioFilter() : behaviour.GetAudioFilter())
            out.push_back(static_cast<AudioCustomFilter*>(filter));
    }
}

#include "Modules/Audio/Public/ScriptBufferPool.h"
#include <algorithm>
#include "Host/Audio/System.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingUtility.h"

ScriptBufferPool::~ScriptBufferPool()
{
    std::lock_guard<std::mutex> lock(m_FilterLock);
    if (m_FilterArray.HasHandle())
        ScriptingGCHandleReleaseAndClear(m_FilterArray);
}

void ScriptBufferPool::Reinitialize()
{
    AudioManager* manager = GetAudioManagerPtr();
    audio::System* system = manager ? manager->GetFMODSystem() : nullptr;
    if (!system || manager->IsAudioDisabled() || !GetMonoManagerPtr())
        return;
    std::lock_guard<std::mutex> lock(m_FilterLock);
    unsigned int length = 0;
    int outputChannels = 0, inputChannels = 0;
    system->getDSPBufferSize(&length, nullptr);
    system->getSoftwareFormat(nullptr, nullptr, &outputChannels, &inputChannels, nullptr, nullptr);
    const int32_t capacity = int32_t(length) * std::max(outputChannels, inputChannels);
    if (m_FilterArray.HasHandle())
        ScriptingGCHandleReleaseAndClear(m_FilterArray);
    ScriptingArrayPtr array = ScriptingArrayNew(GetCommonScriptingClasses().system_Single, sizeof(float), uint32_t(capacity));
    ScriptingGCHandleAcquireStrong(m_FilterArray, array);
    m_FilterCapacity = array ? capacity : 0;
}

ScriptingArrayPtr ScriptBufferPool::SizeFilterArray(uint32_t count)
{
    ScriptingArrayPtr array = static_cast<ScriptingArrayPtr>(ScriptingGCHandleResolve(m_FilterArray));
    if (!array || count > uint32_t(m_FilterCapacity))
        return nullptr;
    uint32_t* length = reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(array) + kScriptingArrayLengthOffset);
    if (*length != count)
        *length = count;
    return array;
}

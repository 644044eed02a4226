#include "Modules/Audio/Public/AudioModule.h"
#include "Host/Audio/DSP.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/Sound/SoundManager.h"
#include "Runtime/Application/PlayerLoop.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/Misc/PlayerFrame.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace
{
AudioModule* s_Module = nullptr;
dynamic_array<AudioExternalOutputNotification*>& ExternalOutputs()
{
    static dynamic_array<AudioExternalOutputNotification*> s_Receivers(kMemAudio);
    return s_Receivers;
}
const ModuleSpec kAudioModuleSpec{};
} // namespace

void AudioModule::SetPause(bool paused) { SetApplicationPause(paused); }
void AudioModule::OnPlayerQuit() { NotifyExternalOutputs(3); }
void AudioModule::SetListenerPause(bool paused)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetListenerPause(paused);
}
void AudioModule::SetApplicationPause(bool paused)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetApplicationPause(paused);
}
void AudioModule::FixedUpdate()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->FixedUpdate();
}
void AudioModule::Update()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager)
        return;
    manager->Update();
    if (SoundManager* sounds = manager->GetSoundManager())
        sounds->Update();
}
uint64_t AudioModule::GetDSPClock()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager ? manager->GetDSPClock() : 0;
}
int AudioModule::GetOutputSampleRate()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager ? manager->GetOutputSampleRate() : 0;
}
int AudioModule::GetDSPBufferSize()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager ? manager->GetDSPBufferSize() : 0;
}
void AudioModule::NotifyExternalOutputs(int which)
{
    for (AudioExternalOutputNotification* receiver : ExternalOutputs())
        receiver(which);
}
AudioClip* AudioModule::CreateAudioClipFromStream(IWWWStream* stream, const char* url, bool asStream, bool compressed, int32_t audioType)
{
    AudioClip* clip = static_cast<AudioClip*>(ProduceObjectOfClass<AudioClip>(kMemBaseObject, CreationMode::Default));
    if (!clip)
        return nullptr;
    RegisterNewObject(clip);
    clip->GetOrCreateLegacyData();
    clip->ResetToDefaults();
    if (clip->InitStream(stream, url, asStream, compressed, audioType))
        return clip;
    DeleteObjectInternal(clip);
    return nullptr;
}
bool AudioModule::IsSupportedStreamFormat(const char* url)
{
    int type = url ? GetAudioTypeFromExtension(url) : 0;
    return type != 0 && type != 13;
}
// Script filters (OnAudioFilterRead).
void* AudioModule::CreateAudioCustomFilter(MonoBehaviour& behaviour) { return VX_NEW(AudioCustomFilter, kMemAudio, behaviour); }
void AudioModule::DestroyAudioCustomFilter(void* filter)
{
    if (filter)
        VX_DELETE(static_cast<AudioCustomFilter*>(filter), kMemAudio);
}
void* AudioModule::GetOrCreateFilterDSP(void* filter) { return filter ? static_cast<AudioCustomFilter*>(filter)->GetOrCreateDSP() : nullptr; }
void* AudioModule::GetFilterDSP(void* filter) { return filter ? static_cast<AudioCustomFilter*>(filter)->GetDSP() : nullptr; }
int AudioModule::SetDSPBypass(void* dsp, bool bypass) { return dsp ? static_cast<audio::DSP*>(dsp)->setBypass(bypass) : audio::ERR_INVALID_PARAM; }
void AudioModule::ApplyAudioSettings(int32_t mode)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->InitAfterLoad(mode);
}
bool AudioModule::SelectOutputDriver(const AudioDriverGUID* id)
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager && manager->SelectDriverByGUID(reinterpret_cast<const audio::GUID*>(id));
}
void AudioModule::SetPreferredOutputDevice(const AudioDriverGUID* id)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetPreferredOutputDevice(reinterpret_cast<const audio::GUID*>(id));
}
int AudioModule::GetNumOutputDrivers()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager ? manager->GetNumOutputDrivers() : 0;
}
bool AudioModule::IsAudioDisabled()
{
    AudioManager* manager = GetAudioManagerPtr();
    return !manager || manager->IsAudioDisabled();
}

void AudioFixedUpdateHook()
{
    if (IsWorldPlayingThisFrame() && s_Module)
        s_Module->FixedUpdate();
}
void AudioUpdateHook()
{
    if (s_Module)
        s_Module->Update();
}
void AudioFrameHook()
{
    if (!s_Module || GetPlayerPauseState() != 0)
        return;
    if (IsGfxDeviceCreated() && !GetGfxDevice().IsReadyForFrame())
        return;
    s_Module->NotifyExternalOutputs(1);
}

void InitializeAudioModule()
{
    if (s_Module)
        return;
    s_Module = VX_NEW(AudioModule, kMemAudio);
    SetIAudio(s_Module);
    PlayerLoopCallbackTable& table = GetPlayerLoopCallbacks();
    table.Slot(PlayerLoopSystem::FixedUpdate_AudioFixedUpdate) = &AudioFixedUpdateHook;
    table.Slot(PlayerLoopSystem::PostLateUpdate_UpdateAudio) = &AudioUpdateHook;
    table.audioFrame.Install(&AudioFrameHook);
}

void CleanupAudioModule()
{
    if (!s_Module)
        return;
    PlayerLoopCallbackTable& table = GetPlayerLoopCallbacks();
    table.Slot(PlayerLoopSystem::FixedUpdate_AudioFixedUpdate) = nullptr;
    table.Slot(PlayerLoopSystem::PostLateUpdate_UpdateAudio) = nullptr;
    table.audioFrame.Uninstall(&AudioFrameHook);
    SetIAudio(nullptr);
    VX_DELETE(s_Module, kMemAudio);
    s_Module = nullptr;
}

bool IsAudioModuleInitialized() { return s_Module != nullptr; }

void RegisterAudioExternalOutput(AudioExternalOutputNotification* receiver) { ExternalOutputs().push_back(receiver); }
void UnregisterAudioExternalOutput(AudioExternalOutputNotification* receiver)
{
    dynamic_array<AudioExternalOutputNotification*>& list = ExternalOutputs();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == receiver)
        {
            list.erase(list.begin() + i);
            return;
        }
}

VX_REGISTER_MODULE(Audio)
{
    RegisterModule(
        registry, &kAudioModuleSpec, [] {}, &InitializeAudioModule, &CleanupAudioModule);
}

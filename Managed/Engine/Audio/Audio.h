// The audio module as scripts see it ("VexalEngine.AudioModule.dll"): clips, sources, the
// listener and the output settings, with the entry points native audio code calls by name.
#pragma once
#include <cstdint>
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Managed/Engine/Component.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/PropertyName.h"
#include "Managed/Engine/ScriptableObject.h"

namespace VexalEngine::icalls
{
using AudioSelf = ScriptingObjectPtr;
VX_MANAGED_ICALL(AudioClip_get_length, "VexalEngine.AudioClip::get_length()", float (*)(AudioSelf));
VX_MANAGED_ICALL(AudioClip_get_samples, "VexalEngine.AudioClip::get_samples()", int32_t (*)(AudioSelf));
VX_MANAGED_ICALL(AudioClip_get_frequency, "VexalEngine.AudioClip::get_frequency()", int32_t (*)(AudioSelf));
VX_MANAGED_ICALL(AudioClip_get_ambisonic, "VexalEngine.AudioClip::get_ambisonic()", ScriptingBool (*)(AudioSelf));

VX_MANAGED_ICALL(AudioSource_get_volume, "VexalEngine.AudioSource::get_volume()", float (*)(AudioSelf));
VX_MANAGED_ICALL(AudioSource_set_volume, "VexalEngine.AudioSource::set_volume(System.Single)", void (*)(AudioSelf, float));
VX_MANAGED_ICALL(AudioSource_get_pitch, "VexalEngine.AudioSource::get_pitch()", float (*)(AudioSelf));
VX_MANAGED_ICALL(AudioSource_set_pitch, "VexalEngine.AudioSource::set_pitch(System.Single)", void (*)(AudioSelf, float));
VX_MANAGED_ICALL(AudioSource_get_time, "VexalEngine.AudioSource::get_time()", float (*)(AudioSelf));
VX_MANAGED_ICALL(AudioSource_set_time, "VexalEngine.AudioSource::set_time(System.Single)", void (*)(AudioSelf, float));
VX_MANAGED_ICALL(AudioSource_get_timeSamples, "VexalEngine.AudioSource::get_timeSamples()", int32_t (*)(AudioSelf));
VX_MANAGED_ICALL(AudioSource_get_clip, "VexalEngine.AudioSource::get_clip()", ScriptingObjectPtr (*)(AudioSelf));
VX_MANAGED_ICALL(AudioSource_set_clip, "VexalEngine.AudioSource::set_clip(VexalEngine.AudioClip)", void (*)(AudioSelf, ScriptingObjectPtr));
VX_MANAGED_ICALL(AudioSource_Play, "VexalEngine.AudioSource::Play(System.UInt64)", void (*)(AudioSelf, uint64_t));
VX_MANAGED_ICALL(AudioSource_PlayScheduled, "VexalEngine.AudioSource::PlayScheduled(System.Double)", void (*)(AudioSelf, double));
VX_MANAGED_ICALL(AudioSource_SetScheduledEndTime, "VexalEngine.AudioSource::SetScheduledEndTime(System.Double)", void (*)(AudioSelf, double));
VX_MANAGED_ICALL(AudioSource_Stop, "VexalEngine.AudioSource::Stop()", void (*)(AudioSelf));
VX_MANAGED_ICALL(AudioSource_INTERNAL_CALL_Pause, "VexalEngine.AudioSource::INTERNAL_CALL_Pause(VexalEngine.AudioSource)", void (*)(AudioSelf));
VX_MANAGED_ICALL(AudioSource_get_isPlaying, "VexalEngine.AudioSource::get_isPlaying()", ScriptingBool (*)(AudioSelf));
VX_MANAGED_ICALL(AudioSource_PlayOneShotHelper, "VexalEngine.AudioSource::PlayOneShotHelper(VexalEngine.AudioClip,System.Single)",
                 void (*)(AudioSelf, ScriptingObjectPtr, float));
VX_MANAGED_ICALL(AudioSource_set_loop, "VexalEngine.AudioSource::set_loop(System.Boolean)", void (*)(AudioSelf, ScriptingBool));
VX_MANAGED_ICALL(AudioSource_set_playOnAwake, "VexalEngine.AudioSource::set_playOnAwake(System.Boolean)", void (*)(AudioSelf, ScriptingBool));
VX_MANAGED_ICALL(AudioSource_get_spatializeInternal, "VexalEngine.AudioSource::get_spatializeInternal()", ScriptingBool (*)(AudioSelf));
VX_MANAGED_ICALL(AudioSource_GetOutputDataHelper, "VexalEngine.AudioSource::GetOutputDataHelper(System.Single[],System.Int32)",
                 void (*)(AudioSelf, ScriptingArrayPtr, int32_t));
VX_MANAGED_ICALL(AudioSource_GetSpectrumDataHelper, "VexalEngine.AudioSource::GetSpectrumDataHelper(System.Single[],System.Int32,VexalEngine.FFTWindow)",
                 void (*)(AudioSelf, ScriptingArrayPtr, int32_t, int32_t));

// The extension-property calls, the same over sources and listeners.
#define VX_AUDIO_EXTENSION_ICALLS(Class) \
    VX_MANAGED_ICALL(Class##_GetNumExtensionProperties, "VexalEngine." #Class "::GetNumExtensionProperties()", int32_t (*)(AudioSelf)); \
    VX_MANAGED_ICALL(Class##_INTERNAL_CALL_ReadExtensionName, \
                     "VexalEngine." #Class "::INTERNAL_CALL_ReadExtensionName(VexalEngine." #Class ",System.Int32,VexalEngine.PropertyName&)", \
                     void (*)(AudioSelf, int32_t, int32_t*)); \
    VX_MANAGED_ICALL(Class##_INTERNAL_CALL_ReadExtensionPropertyName, \
                     "VexalEngine." #Class "::INTERNAL_CALL_ReadExtensionPropertyName(VexalEngine." #Class ",System.Int32,VexalEngine.PropertyName&)", \
                     void (*)(AudioSelf, int32_t, int32_t*)); \
    VX_MANAGED_ICALL(Class##_ReadExtensionPropertyValue, "VexalEngine." #Class "::ReadExtensionPropertyValue(System.Int32)", float (*)(AudioSelf, int32_t)); \
    VX_MANAGED_ICALL(Class##_INTERNAL_CALL_ClearExtensionProperties, \
                     "VexalEngine." #Class "::INTERNAL_CALL_ClearExtensionProperties(VexalEngine." #Class ",VexalEngine.PropertyName&)", \
                     void (*)(AudioSelf, const int32_t*))
VX_AUDIO_EXTENSION_ICALLS(AudioSource);
VX_AUDIO_EXTENSION_ICALLS(AudioListener);
#undef VX_AUDIO_EXTENSION_ICALLS

VX_MANAGED_ICALL(AudioSettings_get_dspTime, "VexalEngine.AudioSettings::get_dspTime()", double (*)());
VX_MANAGED_ICALL(AudioSettings_get_outputSampleRate, "VexalEngine.AudioSettings::get_outputSampleRate()", int32_t (*)());
VX_MANAGED_ICALL(AudioSettings_GetSpatializerPluginName, "VexalEngine.AudioSettings::GetSpatializerPluginName()", ScriptingStringPtr (*)());
VX_MANAGED_ICALL(AudioSettings_GetAmbisonicDecoderPluginName, "VexalEngine.AudioSettings::GetAmbisonicDecoderPluginName()", ScriptingStringPtr (*)());
VX_MANAGED_ICALL(AudioExtensionManager_GetAudioListener, "VexalEngine.AudioExtensionManager::GetAudioListener()", ScriptingObjectPtr (*)());
} // namespace VexalEngine::icalls

namespace VexalEngine
{
class AudioClip;
class AudioSource;
class AudioListener;
class AudioSourceExtension;
class AudioListenerExtension;

using FloatArray = vexrt::ArrayOf<float>;
using PCMReaderCallback = vexrt::Action<FloatArray*>;
using PCMSetPositionCallback = vexrt::Action<int32_t>;
using AudioConfigurationChangeHandler = vexrt::Action<bool>;

#define VX_VALUES_FFTWindow(V) V(Rectangular, 0) V(Triangle, 1) V(Hamming, 2) V(Hanning, 3) V(Blackman, 4) V(BlackmanHarris, 5)
VX_ENUM(FFTWindow, int32_t, "VexalEngine", "FFTWindow", "VexalEngine.AudioModule.dll")

#define VX_MEMBERS_AudioClip(F, S, M, X) \
    F(PCMReaderCallback*, pcmReaderCallback, FieldAttr::Private) \
    F(PCMSetPositionCallback*, pcmSetPositionCallback, FieldAttr::Private) \
    M(".ctor", &AudioClip::Ctor, MethodAttr::Private | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_length", &AudioClip::get_length, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_samples", &AudioClip::get_samples, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_frequency", &AudioClip::get_frequency, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_ambisonic", &AudioClip::get_ambisonic, MethodAttr::Public | MethodAttr::SpecialName) \
    M("InvokePCMReaderCallback_Internal", &AudioClip::InvokePCMReaderCallback_Internal, MethodAttr::Private) \
    M("InvokePCMSetPositionCallback_Internal", &AudioClip::InvokePCMSetPositionCallback_Internal, MethodAttr::Private)
class AudioClip : public Object
{
    VX_CLASS(AudioClip, Object, "VexalEngine", "AudioClip", "VexalEngine.AudioModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    // Clips reach scripts as engine assets: nothing here gives one stream callbacks.
    void Ctor()
    {
        pcmReaderCallback = nullptr;
        pcmSetPositionCallback = nullptr;
        Object::Ctor();
    }
    float get_length() { return icalls::AudioClip_get_length(this); }
    int32_t get_samples() { return icalls::AudioClip_get_samples(this); }
    int32_t get_frequency() { return icalls::AudioClip_get_frequency(this); }
    bool get_ambisonic() { return icalls::AudioClip_get_ambisonic(this) != 0; }
    // On the audio kit's stream thread: the array is the audio manager's, filled in place.
    void InvokePCMReaderCallback_Internal(FloatArray* data)
    {
        if (pcmReaderCallback)
            pcmReaderCallback->Invoke(data);
    }
    void InvokePCMSetPositionCallback_Internal(int32_t position)
    {
        if (pcmSetPositionCallback)
            pcmSetPositionCallback->Invoke(position);
    }
};

#define VX_MEMBERS_AudioBehaviour(F, S, M, X)
class AudioBehaviour : public Behaviour
{
    VX_CLASS(AudioBehaviour, Behaviour, "VexalEngine", "AudioBehaviour", "VexalEngine.AudioModule.dll", TypeAttr::Public)
};

// The extension-property members sources and listeners share.
#define VX_AUDIO_EXTENSION_MEMBERS(Class) \
    int32_t GetNumExtensionProperties() { return icalls::Class##_GetNumExtensionProperties(this); } \
    PropertyName ReadExtensionName(int32_t index) \
    { \
        PropertyName name{}; \
        icalls::Class##_INTERNAL_CALL_ReadExtensionName(this, index, &name.id); \
        return name; \
    } \
    PropertyName ReadExtensionPropertyName(int32_t index) \
    { \
        PropertyName name{}; \
        icalls::Class##_INTERNAL_CALL_ReadExtensionPropertyName(this, index, &name.id); \
        return name; \
    } \
    float ReadExtensionPropertyValue(int32_t index) { return icalls::Class##_ReadExtensionPropertyValue(this, index); } \
    void ClearExtensionProperties(PropertyName extensionName) { icalls::Class##_INTERNAL_CALL_ClearExtensionProperties(this, &extensionName.id); }
#define VX_AUDIO_EXTENSION_METADATA(M, Class) \
    M("GetNumExtensionProperties", &Class::GetNumExtensionProperties, MethodAttr::Private) \
    M("ReadExtensionName", &Class::ReadExtensionName, MethodAttr::Private) \
    M("ReadExtensionPropertyName", &Class::ReadExtensionPropertyName, MethodAttr::Private) \
    M("ReadExtensionPropertyValue", &Class::ReadExtensionPropertyValue, MethodAttr::Private) \
    M("ClearExtensionProperties", &Class::ClearExtensionProperties, MethodAttr::Private)

#define VX_MEMBERS_AudioSource(F, S, M, X) \
    F(AudioSourceExtension*, spatializerExtension, FieldAttr::Assembly) \
    F(AudioSourceExtension*, ambisonicExtension, FieldAttr::Assembly) \
    M(".ctor", &AudioSource::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_volume", &AudioSource::get_volume, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_volume", &AudioSource::set_volume, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_pitch", &AudioSource::get_pitch, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_pitch", &AudioSource::set_pitch, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_time", &AudioSource::get_time, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_time", &AudioSource::set_time, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_timeSamples", &AudioSource::get_timeSamples, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_clip", &AudioSource::get_clip, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_clip", &AudioSource::set_clip, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Play", static_cast<void (AudioSource::*)()>(&AudioSource::Play), MethodAttr::Public) \
    M("Play", static_cast<void (AudioSource::*)(uint64_t)>(&AudioSource::Play), MethodAttr::Public) \
    M("PlayScheduled", &AudioSource::PlayScheduled, MethodAttr::Public) \
    M("SetScheduledEndTime", &AudioSource::SetScheduledEndTime, MethodAttr::Public) \
    M("Stop", &AudioSource::Stop, MethodAttr::Public) \
    M("Pause", &AudioSource::Pause, MethodAttr::Public) \
    M("get_isPlaying", &AudioSource::get_isPlaying, MethodAttr::Public | MethodAttr::SpecialName) \
    M("PlayOneShot", static_cast<void (AudioSource::*)(AudioClip*)>(&AudioSource::PlayOneShot), MethodAttr::Public) \
    M("PlayOneShot", static_cast<void (AudioSource::*)(AudioClip*, float)>(&AudioSource::PlayOneShot), MethodAttr::Public) \
    M("set_loop", &AudioSource::set_loop, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_playOnAwake", &AudioSource::set_playOnAwake, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_spatialize", &AudioSource::get_spatialize, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetOutputData", &AudioSource::GetOutputData, MethodAttr::Public) \
    M("GetSpectrumData", &AudioSource::GetSpectrumData, MethodAttr::Public) \
    VX_AUDIO_EXTENSION_METADATA(M, AudioSource) \
    M("AddSpatializerExtension", &AudioSource::AddSpatializerExtension, MethodAttr::Private) \
    M("AddAmbisonicExtension", &AudioSource::AddAmbisonicExtension, MethodAttr::Private)
class AudioSource : public AudioBehaviour
{
    VX_CLASS(AudioSource, AudioBehaviour, "VexalEngine", "AudioSource", "VexalEngine.AudioModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    void Ctor()
    {
        spatializerExtension = nullptr;
        ambisonicExtension = nullptr;
        Object::Ctor();
    }
    float get_volume() { return icalls::AudioSource_get_volume(this); }
    void set_volume(float value) { icalls::AudioSource_set_volume(this, value); }
    float get_pitch() { return icalls::AudioSource_get_pitch(this); }
    void set_pitch(float value) { icalls::AudioSource_set_pitch(this, value); }
    float get_time() { return icalls::AudioSource_get_time(this); }
    void set_time(float value) { icalls::AudioSource_set_time(this, value); }
    int32_t get_timeSamples() { return icalls::AudioSource_get_timeSamples(this); }
    AudioClip* get_clip() { return reinterpret_cast<AudioClip*>(FromScripting(icalls::AudioSource_get_clip(this))); }
    void set_clip(AudioClip* clip);
    void Play() { Play(0); }
    // A delay counts samples at 44100 Hz (the native side warns that it is deprecated).
    void Play(uint64_t delay) { icalls::AudioSource_Play(this, delay); }
    // At an absolute time of the DSP clock; 0 or less plays at once.
    void PlayScheduled(double time) { icalls::AudioSource_PlayScheduled(this, time); }
    void SetScheduledEndTime(double time) { icalls::AudioSource_SetScheduledEndTime(this, time); }
    void Stop() { icalls::AudioSource_Stop(this); }
    void Pause() { icalls::AudioSource_INTERNAL_CALL_Pause(this); }
    bool get_isPlaying() { return icalls::AudioSource_get_isPlaying(this) != 0; }
    void PlayOneShot(AudioClip* clip) { PlayOneShot(clip, 1.0f); }
    // An ambisonic clip first gets the source's decoder extension, when one is configured.
    void PlayOneShot(AudioClip* clip, float volumeScale);
    void set_loop(bool value) { icalls::AudioSource_set_loop(this, value ? 1 : 0); }
    void set_playOnAwake(bool value) { icalls::AudioSource_set_playOnAwake(this, value ? 1 : 0); }
    bool get_spatialize() { return icalls::AudioSource_get_spatializeInternal(this) != 0; }
    // Checked by the native side: at most 16384 output samples, spectra of 64 to 8192.
    void GetOutputData(FloatArray* samples, int32_t channel)
    {
        icalls::AudioSource_GetOutputDataHelper(this, reinterpret_cast<ScriptingArrayPtr>(samples), channel);
    }
    void GetSpectrumData(FloatArray* samples, int32_t channel, FFTWindow window)
    {
        icalls::AudioSource_GetSpectrumDataHelper(this, reinterpret_cast<ScriptingArrayPtr>(samples), channel, int32_t(window));
    }
    VX_AUDIO_EXTENSION_MEMBERS(AudioSource)
    // The live extension kept, else a new scriptable object of the type when it is a source extension.
    AudioSourceExtension* AddSpatializerExtension(vexrt::Object* type);
    AudioSourceExtension* AddAmbisonicExtension(vexrt::Object* type);
};

#define VX_MEMBERS_AudioListener(F, S, M, X) \
    F(AudioListenerExtension*, spatializerExtension, FieldAttr::Assembly) \
    VX_AUDIO_EXTENSION_METADATA(M, AudioListener) \
    M("AddSpatializerExtension", &AudioListener::AddSpatializerExtension, MethodAttr::Private)
class AudioListener : public AudioBehaviour
{
    VX_CLASS(AudioListener, AudioBehaviour, "VexalEngine", "AudioListener", "VexalEngine.AudioModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    VX_AUDIO_EXTENSION_MEMBERS(AudioListener)
    AudioListenerExtension* AddSpatializerExtension(vexrt::Object* type);
};

#define VX_MEMBERS_AudioSettings(F, S, M, X) \
    S(AudioConfigurationChangeHandler*, OnAudioConfigurationChanged, FieldAttr::Private) \
    M("get_dspTime", &AudioSettings::get_dspTime, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_outputSampleRate", &AudioSettings::get_outputSampleRate, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetSpatializerPluginName", &AudioSettings::GetSpatializerPluginName, MethodAttr::Public) \
    M("GetAmbisonicDecoderPluginName", &AudioSettings::GetAmbisonicDecoderPluginName, MethodAttr::Public) \
    M("add_OnAudioConfigurationChanged", &AudioSettings::add_OnAudioConfigurationChanged, MethodAttr::Public | MethodAttr::SpecialName) \
    M("remove_OnAudioConfigurationChanged", &AudioSettings::remove_OnAudioConfigurationChanged, MethodAttr::Public | MethodAttr::SpecialName) \
    M("InvokeOnAudioConfigurationChanged", &AudioSettings::InvokeOnAudioConfigurationChanged, MethodAttr::Private) \
    M("InvokeOnAudioManagerUpdate", &AudioSettings::InvokeOnAudioManagerUpdate, MethodAttr::Private) \
    M("InvokeOnAudioSourcePlay", &AudioSettings::InvokeOnAudioSourcePlay, MethodAttr::Private)
class AudioSettings : public vexrt::Object
{
    VX_CLASS(AudioSettings, vexrt::Object, "VexalEngine", "AudioSettings", "VexalEngine.AudioModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    // Sample frames mixed so far over the output rate.
    static double get_dspTime() { return icalls::AudioSettings_get_dspTime(); }
    static int32_t get_outputSampleRate() { return icalls::AudioSettings_get_outputSampleRate(); }
    static vexrt::String* GetSpatializerPluginName() { return FromScripting(icalls::AudioSettings_GetSpatializerPluginName()); }
    static vexrt::String* GetAmbisonicDecoderPluginName() { return FromScripting(icalls::AudioSettings_GetAmbisonicDecoderPluginName()); }
    static void add_OnAudioConfigurationChanged(AudioConfigurationChangeHandler* handler);
    static void remove_OnAudioConfigurationChanged(AudioConfigurationChangeHandler* handler);
    // Called by the native audio manager by name, on the main thread.
    static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
    {
        if (AudioConfigurationChangeHandler* handler = OnAudioConfigurationChanged)
            handler->Invoke(deviceWasChanged);
    }
    static void InvokeOnAudioManagerUpdate();
    static void InvokeOnAudioSourcePlay(AudioSource* source);
};

// The base classes of script objects attached to sources and the listener for the configured
// spatializer and ambisonic decoder plug-ins.
#define VX_MEMBERS_AudioSourceExtension(F, S, M, X) \
    F(AudioSource*, audioSource, FieldAttr::Private) \
    F(int32_t, updateIndex, FieldAttr::Assembly) \
    M(".ctor", &AudioSourceExtension::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("ReadExtensionProperty", &AudioSourceExtension::ReadExtensionProperty, MethodAttr::Public | MethodAttr::Virtual) \
    M("WriteExtensionProperty", &AudioSourceExtension::WriteExtensionProperty, MethodAttr::Public | MethodAttr::Virtual) \
    M("Play", &AudioSourceExtension::Play, MethodAttr::Public | MethodAttr::Virtual) \
    M("Stop", &AudioSourceExtension::Stop, MethodAttr::Public | MethodAttr::Virtual) \
    M("ExtensionUpdate", &AudioSourceExtension::ExtensionUpdate, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnDestroy", &AudioSourceExtension::OnDestroy, MethodAttr::Private)
class AudioSourceExtension : public ScriptableObject
{
    VX_CLASS(AudioSourceExtension, ScriptableObject, "VexalEngine", "AudioSourceExtension", "VexalEngine.AudioModule.dll", TypeAttr::Public | TypeAttr::Abstract)
    void Ctor()
    {
        updateIndex = -1;
        ScriptableObject::Ctor();
    }
    virtual float ReadExtensionProperty(PropertyName) { return 0.0f; }
    virtual void WriteExtensionProperty(PropertyName, float) {}
    virtual void Play() {}
    virtual void Stop() {}
    virtual void ExtensionUpdate() {}
    // Sent by the engine as the object is destroyed: stopped, unlisted and let go by its source.
    void OnDestroy();
};

#define VX_MEMBERS_AudioListenerExtension(F, S, M, X) \
    F(AudioListener*, audioListener, FieldAttr::Private) \
    M("ReadExtensionProperty", &AudioListenerExtension::ReadExtensionProperty, MethodAttr::Public | MethodAttr::Virtual) \
    M("WriteExtensionProperty", &AudioListenerExtension::WriteExtensionProperty, MethodAttr::Public | MethodAttr::Virtual) \
    M("ExtensionUpdate", &AudioListenerExtension::ExtensionUpdate, MethodAttr::Public | MethodAttr::Virtual)
class AudioListenerExtension : public ScriptableObject
{
    VX_CLASS(AudioListenerExtension, ScriptableObject, "VexalEngine", "AudioListenerExtension", "VexalEngine.AudioModule.dll",
             TypeAttr::Public | TypeAttr::Abstract)
    virtual float ReadExtensionProperty(PropertyName) { return 0.0f; }
    virtual void WriteExtensionProperty(PropertyName, float) {}
    virtual void ExtensionUpdate() {}
};

// What a plug-in's extension class is: found by assembly, namespace and name on first use.
#define VX_MEMBERS_AudioExtensionDefinition(F, S, M, X) \
    F(vexrt::String*, assemblyName, FieldAttr::Private) \
    F(vexrt::String*, extensionNamespace, FieldAttr::Private) \
    F(vexrt::String*, extensionTypeName, FieldAttr::Private) \
    F(vexrt::Object*, extensionType, FieldAttr::Private)
class AudioExtensionDefinition : public vexrt::Object
{
    VX_CLASS(AudioExtensionDefinition, vexrt::Object, "VexalEngine", "AudioExtensionDefinition", "VexalEngine.AudioModule.dll", TypeAttr::NotPublic)
};

#define VX_MEMBERS_AudioSpatializerExtensionDefinition(F, S, M, X) \
    F(PropertyName, spatializerName, FieldAttr::Public) \
    F(AudioExtensionDefinition*, definition, FieldAttr::Public)
class AudioSpatializerExtensionDefinition : public vexrt::Object
{
    VX_CLASS(AudioSpatializerExtensionDefinition, vexrt::Object, "VexalEngine", "AudioSpatializerExtensionDefinition", "VexalEngine.AudioModule.dll",
             TypeAttr::NotPublic)
};

#define VX_MEMBERS_AudioAmbisonicExtensionDefinition(F, S, M, X) \
    F(PropertyName, ambisonicPluginName, FieldAttr::Public) \
    F(AudioExtensionDefinition*, definition, FieldAttr::Public)
class AudioAmbisonicExtensionDefinition : public vexrt::Object
{
    VX_CLASS(AudioAmbisonicExtensionDefinition, vexrt::Object, "VexalEngine", "AudioAmbisonicExtensionDefinition", "VexalEngine.AudioModule.dll",
             TypeAttr::NotPublic)
};

// Attaches extensions to sources and the listener by the configured plug-ins' names, updates
// them while their sources play and stops those whose source no longer plays, a few per update.
// This player ships no extension definitions, so every lookup answers null.
#define VX_MEMBERS_AudioExtensionManager(F, S, M, X) \
    S(vexrt::List<AudioSpatializerExtensionDefinition*>*, listenerSpatializerDefinitions, FieldAttr::Private) \
    S(vexrt::List<AudioSpatializerExtensionDefinition*>*, sourceSpatializerDefinitions, FieldAttr::Private) \
    S(vexrt::List<AudioAmbisonicExtensionDefinition*>*, sourceAmbisonicDefinitions, FieldAttr::Private) \
    S(vexrt::List<AudioSourceExtension*>*, extensionsToUpdate, FieldAttr::Private) \
    S(int32_t, nextStopIndex, FieldAttr::Private) \
    S(bool, builtinDefinitionsRegistered, FieldAttr::Private) \
    S(PropertyName, sourceExtensionName, FieldAttr::Private) \
    S(PropertyName, listenerExtensionName, FieldAttr::Private) \
    M("GetAudioListener", &AudioExtensionManager::GetAudioListener, MethodAttr::Private) \
    M("AddSpatializerExtension", static_cast<AudioSourceExtension* (*)(AudioSource*)>(&AudioExtensionManager::AddSpatializerExtension), MethodAttr::Private) \
    M("AddSpatializerExtension", static_cast<AudioListenerExtension* (*)(AudioListener*)>(&AudioExtensionManager::AddSpatializerExtension), \
      MethodAttr::Private) \
    M("AddAmbisonicDecoderExtension", &AudioExtensionManager::AddAmbisonicDecoderExtension, MethodAttr::Private) \
    M("AddExtensionToManager", &AudioExtensionManager::AddExtensionToManager, MethodAttr::Private) \
    M("RemoveExtensionFromManager", &AudioExtensionManager::RemoveExtensionFromManager, MethodAttr::Private) \
    M("Update", &AudioExtensionManager::Update, MethodAttr::Private)
class AudioExtensionManager : public vexrt::Object
{
    VX_CLASS(AudioExtensionManager, vexrt::Object, "VexalEngine", "AudioExtensionManager", "VexalEngine.AudioModule.dll",
             TypeAttr::NotPublic | TypeAttr::Sealed)
    static vexrt::Object* GetAudioListener() { return FromScripting(icalls::AudioExtensionManager_GetAudioListener()); }
    static AudioSourceExtension* AddSpatializerExtension(AudioSource* source);
    static AudioListenerExtension* AddSpatializerExtension(AudioListener* listener);
    static AudioSourceExtension* AddAmbisonicDecoderExtension(AudioSource* source);
    // Start a live extension and keep it updated while its source plays.
    static void AddAndPlay(AudioSourceExtension* extension);
    static void AddExtensionToManager(AudioSourceExtension* extension);
    // The last extension takes the removed one's slot: the order is not kept.
    static void RemoveExtensionFromManager(AudioSourceExtension* extension);
    static void RegisterBuiltinDefinitions();
    static void Update();
};

} // namespace VexalEngine

// The extension lists, described once (Audio.cpp).
#define VX_AUDIO_SHARED_INSTANCES(X) \
    X(vexrt::List<VexalEngine::AudioSpatializerExtensionDefinition*>) \
    X(vexrt::List<VexalEngine::AudioAmbisonicExtensionDefinition*>) \
    X(vexrt::List<VexalEngine::AudioSourceExtension*>)
VX_AUDIO_SHARED_INSTANCES(VX_INSTANCE_DESCRIBED_ELSEWHERE)

#include "Modules/Audio/Bindings/AudioBindings.h"
#include "Host/Audio/System.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include <cmath>
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// The binding's own log records: no file, the call's line, and the object concerned.
void LogBindingError(const char* message, int line, int32_t instanceID = 0) { LogMessageAt(message, "", line, kLogModeError, instanceID); }
void LogBindingWarning(const char* message, int line, int32_t instanceID) { LogMessageAt(message, "", line, kLogModeWarning, instanceID); }

AudioSource& Source(ScriptingObjectPtr self) { return *RequireNativeObject<AudioSource>(self); }
AudioClip& Clip(ScriptingObjectPtr self) { return *RequireNativeObject<AudioClip>(self); }
int32_t InstanceIDOrZero(ScriptingObjectPtr self)
{
    Object* object = GetNativeObjectOrNull(self);
    return object ? object->GetInstanceID() : 0;
}

template <class Component>
AudioExtensionProperties& Extensions(ScriptingObjectPtr self)
{
    return RequireNativeObject<Component>(self)->GetExtensionProperties();
}
} // namespace

// ---- settings and the extension manager ----

namespace AudioSettingsBindings
{
double get_dspTime() { return GetAudioManager().GetDSPTime(); }

int32_t get_outputSampleRate()
{
    AudioManager& manager = GetAudioManager();
    if (audio::System* system = manager.GetFMODSystem())
    {
        int rate = 0;
        system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
        return rate;
    }
    if (manager.IsAudioDisabled())
        LogBindingError("Audio system is disabled, so AudioSettings.outputSampleRate cannot be queried. Please check the audio project settings.", 105);
    return 0;
}

ScriptingStringPtr GetSpatializerPluginName() { return ScriptingStringNewFromCString(GetAudioManager().GetSpatializerPluginName()); }
ScriptingStringPtr GetAmbisonicDecoderPluginName() { return ScriptingStringNewFromCString(GetAudioManager().GetAmbisonicDecoderPluginName()); }
} // namespace AudioSettingsBindings

namespace AudioExtensionManagerBindings
{
// The listener sources are computed against: the most recently added one.
ScriptingObjectPtr GetAudioListener()
{
    AudioListener* listener = GetCurrentAudioListener();
    return listener ? Scripting::ScriptingWrapperFor(listener) : nullptr;
}
} // namespace AudioExtensionManagerBindings

// ---- clips ----

namespace AudioClipBindings
{
float get_length(ScriptingObjectPtr self) { return Clip(self).GetLength(); }
int32_t get_samples(ScriptingObjectPtr self) { return int32_t(Clip(self).GetSampleCount()); }
int32_t get_frequency(ScriptingObjectPtr self) { return int32_t(Clip(self).GetFrequency()); }
ScriptingBool get_ambisonic(ScriptingObjectPtr self) { return Clip(self).m_Ambisonic ? 1 : 0; }
} // namespace AudioClipBindings

// ---- extension properties of listeners and sources ----

#define VX_AUDIO_EXTENSION_BINDINGS(Component) \
    int32_t GetNumExtensionProperties(ScriptingObjectPtr self) { return Extensions<Component>(self).Count(); } \
    void INTERNAL_CALL_ReadExtensionName(ScriptingObjectPtr self, int32_t index, int32_t* ret) { *ret = Extensions<Component>(self).ExtensionName(index); } \
    void INTERNAL_CALL_ReadExtensionPropertyName(ScriptingObjectPtr self, int32_t index, int32_t* ret) \
    { \
        *ret = Extensions<Component>(self).PropertyName(index); \
    } \
    float ReadExtensionPropertyValue(ScriptingObjectPtr self, int32_t index) { return Extensions<Component>(self).Value(index); } \
    void INTERNAL_CALL_ClearExtensionProperties(ScriptingObjectPtr self, const int32_t* extensionName) \
    { \
        Extensions<Component>(self).ClearExtension(*extensionName); \
    }

namespace AudioListenerBindings
{
VX_AUDIO_EXTENSION_BINDINGS(AudioListener)
} // namespace AudioListenerBindings

// ---- sources ----

namespace AudioSourceBindings
{
VX_AUDIO_EXTENSION_BINDINGS(AudioSource)

float get_volume(ScriptingObjectPtr self) { return Source(self).GetVolume(); }
void set_volume(ScriptingObjectPtr self, float value) { Source(self).SetVolume(value); }
float get_pitch(ScriptingObjectPtr self) { return Source(self).GetPitch(); }

// Refused before the target is looked at, so a destroyed source logs too.
void set_pitch(ScriptingObjectPtr self, float value)
{
    if (std::isinf(value))
        return LogBindingWarning("Attempt to set pitch to infinite value from script ignored!", 836, InstanceIDOrZero(self));
    if (std::isnan(value))
        return LogBindingWarning("Attempt to set pitch to NaN value from script ignored!", 841, InstanceIDOrZero(self));
    Source(self).SetPitch(value);
}

float get_time(ScriptingObjectPtr self) { return Source(self).GetTime(); }
void set_time(ScriptingObjectPtr self, float value) { Source(self).SetTime(value); }
int32_t get_timeSamples(ScriptingObjectPtr self) { return int32_t(Source(self).GetTimeSamples()); }

ScriptingObjectPtr get_clip(ScriptingObjectPtr self)
{
    Object* clip = Source(self).m_AudioClip.Dereference();
    return clip ? Scripting::ScriptingWrapperFor(clip) : nullptr;
}
void set_clip(ScriptingObjectPtr self, ScriptingObjectPtr clip) { Source(self).SetClip(GetNativeObjectOrNull<AudioClip>(clip)); }

// The old delay counts samples at 44100 Hz; negative seconds ask for a start that far from now.
void Play(ScriptingObjectPtr self, uint64_t delay)
{
    if (delay != 0)
        LogBindingWarning("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!", 1129, InstanceIDOrZero(self));
    Source(self).Play(-double(delay) / 44100.0);
}
void PlayScheduled(ScriptingObjectPtr self, double time) { Source(self).Play(time > 0 ? time : 0); }
void SetScheduledEndTime(ScriptingObjectPtr self, double time) { Source(self).SetScheduledEndTime(time); }
void Stop(ScriptingObjectPtr self) { Source(self).Stop(true); }
void INTERNAL_CALL_Pause(ScriptingObjectPtr source) { Source(source).Pause(); }
ScriptingBool get_isPlaying(ScriptingObjectPtr self) { return Source(self).IsPlaying() ? 1 : 0; }

void PlayOneShotHelper(ScriptingObjectPtr self, ScriptingObjectPtr clip, float volumeScale)
{
    AudioClip* native = GetNativeObjectOrNull<AudioClip>(clip);
    if (!native)
        return; // not even a null source is reported
    Source(self).PlayOneShot(*native, volumeScale);
}

void set_loop(ScriptingObjectPtr self, ScriptingBool value) { Source(self).SetLoop(ScriptingBoolToBool(value)); }
void set_playOnAwake(ScriptingObjectPtr self, ScriptingBool value) { Source(self).SetPlayOnAwake(ScriptingBoolToBool(value)); }
ScriptingBool get_spatializeInternal(ScriptingObjectPtr self) { return Source(self).GetSpatialize() ? 1 : 0; }

// A null array counts as an empty one: nothing to fill.
void GetOutputDataHelper(ScriptingObjectPtr self, ScriptingArrayPtr samples, int32_t channel)
{
    const int32_t count = GetScriptingArraySize(samples);
    if (count > 16384)
        return LogBindingError("AudioListener.GetOutputData failed; Length of sample buffer must be smaller than or equal to 16384.", 1841);
    AudioSource& source = Source(self);
    if (count > 0)
        source.GetOutputData(static_cast<float*>(ScriptingArrayElementPtr(samples, 0, sizeof(float))), count, channel);
}

void GetSpectrumDataHelper(ScriptingObjectPtr self, ScriptingArrayPtr samples, int32_t channel, int32_t window)
{
    const int32_t count = GetScriptingArraySize(samples);
    if (count < 64 || count > 8192 || (count & (count - 1)) != 0)
        return LogBindingError("AudioSource.GetSpectrumData failed; Length of sample buffer must be a power of two between 64 and 8192.", 1863);
    AudioManager& manager = GetAudioManager();
    audio::System* system = manager.GetFMODSystem();
    if (!system)
    {
        if (manager.IsAudioDisabled())
            LogBindingError("Audio system is disabled, so AudioSource.GetSpectrumData cannot be called. Please check the audio project settings.", 1871);
        return;
    }
    int outputChannels = 0;
    if (system->getSoftwareFormat(nullptr, nullptr, &outputChannels, nullptr, nullptr, nullptr) != audio::OK || channel < 0 || channel >= outputChannels)
        Scripting::RaiseArgumentException("AudioSource.GetSpectrumData failed; invalid channel");
    Source(self).GetSpectrumData(static_cast<float*>(ScriptingArrayElementPtr(samples, 0, sizeof(float))), count, channel, window);
}
} // namespace AudioSourceBindings

bool ExtractWebCamImage(const WebCamImageSource& texture, TextureFormat destinationFormat, void* destination, size_t destinationSize)
{
    if (!texture.playing)
    {
        LogBindingError("Cannot get pixels when webcam is not running", 141);
        return false;
    }
    const int destinationRow = GetRowBytesFromWidthAndFormat(texture.width, destinationFormat);
    const int sourceRow = GetRowBytesFromWidthAndFormat(texture.width, texture.format);
    if (int64_t(texture.height) * destinationRow > int64_t(destinationSize))
    {
        LogBindingError("Buffer is too small to get image data", 186);
        return false;
    }
    ImageReference source(texture.width, texture.height, sourceRow, texture.format, const_cast<void*>(texture.pixels));
    ImageReference target(texture.width, texture.height, destinationRow, destinationFormat, destination);
    target.BlitImage(source, kImageBlitCopy);
    return true;
}

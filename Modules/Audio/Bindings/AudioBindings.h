#pragma once
// Native halves of the internal calls of the managed audio classes: settings, the extension
// manager, clips, listeners and sources.
#include <cstdint>
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"

namespace AudioSettingsBindings
{
double get_dspTime();
VX_INTERNAL_CALL("VexalEngine.AudioSettings::get_dspTime", get_dspTime);
int32_t get_outputSampleRate();
VX_INTERNAL_CALL("VexalEngine.AudioSettings::get_outputSampleRate", get_outputSampleRate);
ScriptingStringPtr GetSpatializerPluginName();
VX_INTERNAL_CALL("VexalEngine.AudioSettings::GetSpatializerPluginName", GetSpatializerPluginName);
ScriptingStringPtr GetAmbisonicDecoderPluginName();
VX_INTERNAL_CALL("VexalEngine.AudioSettings::GetAmbisonicDecoderPluginName", GetAmbisonicDecoderPluginName);
} // namespace AudioSettingsBindings

namespace AudioExtensionManagerBindings
{
ScriptingObjectPtr GetAudioListener();
VX_INTERNAL_CALL("VexalEngine.AudioExtensionManager::GetAudioListener", GetAudioListener);
} // namespace AudioExtensionManagerBindings

namespace AudioClipBindings
{
float get_length(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.AudioClip::get_length", get_length);
int32_t get_samples(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.AudioClip::get_samples", get_samples);
int32_t get_frequency(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.AudioClip::get_frequency", get_frequency);
ScriptingBool get_ambisonic(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.AudioClip::get_ambisonic", get_ambisonic);
} // namespace AudioClipBindings

// The five extension-property calls, the same over listeners and sources; a PropertyName is its
// 32-bit ID.
namespace AudioListenerBindings
{
int32_t GetNumExtensionProperties(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.AudioListener::GetNumExtensionProperties", GetNumExtensionProperties);
void INTERNAL_CALL_ReadExtensionName(ScriptingObjectPtr self, int32_t index, int32_t* ret);
VX_INTERNAL_CALL("VexalEngine.AudioListener::INTERNAL_CALL_ReadExtensionName", INTERNAL_CALL_ReadExtensionName);
void INTERNAL_CALL_ReadExtensionPropertyName(ScriptingObjectPtr self, int32_t index, int32_t* ret);
VX_INTERNAL_CALL("VexalEngine.AudioListener::INTERNAL_CALL_ReadExtensionPropertyName", INTERNAL_CALL_ReadExtensionPropertyName);
float ReadExtensionPropertyValue(ScriptingObjectPtr self, int32_t index);
VX_INTERNAL_CALL("VexalEngine.AudioListener::ReadExtensionPropertyValue", ReadExtensionPropertyValue);
void INTERNAL_CALL_ClearExtensionProperties(ScriptingObjectPtr self, const int32_t* extensionName);
VX_INTERNAL_CALL("VexalEngine.AudioListener::INTERNAL_CALL_ClearExtensionProperties", INTERNAL_CALL_ClearExtensionProperties);
} // namespace AudioListenerBindings

namespace AudioSourceBindings
{
int32_t GetNumExtensionProperties(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.AudioSource::GetNumExtensionProperties", GetNumExtensionProperties);
void INTERNAL_CALL_ReadExtensionName(ScriptingObjectPtr self, int32_t index, int32_t* ret);
VX_INTERNAL_CALL("VexalEngine.AudioSource::INTERNAL_CALL_ReadExtensionName", INTERNAL_CALL_ReadExtensionName);
void INTERNAL_CALL_ReadExtensionPropertyName(ScriptingObjectPtr self, int32_t index, int32_t* ret);
VX_INTERNAL_CALL("VexalEngine.AudioSource::INTERNAL_CALL_ReadExtensionPropertyName", INTERNAL_CALL_ReadExtensionPropertyName);
float ReadExtensionPropertyValue(ScriptingObjectPtr self, int32_t index);
VX_INTERNAL_CALL("VexalEngine.AudioSource::ReadExtensionPropertyValue", ReadExtensionPropertyValue);
void INTERNAL_CALL_ClearExtensionProperties(ScriptingObjectPtr self, const int32_t* extensionName);
VX_INTERNAL_CALL("VexalEngine.AudioSource::INTERNAL_CALL_ClearExtensionProperties", INTERNAL_CALL_ClearExtensionProperties);
float get_volume(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.AudioSource::get_volume", get_volume);
void set_volume(ScriptingObjectPtr self, float value);
VX_INTERNAL_CALL("VexalEngine.AudioSource::set_volume", set_volume);
float get_pitch(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.AudioSource::get_pitch", get_pitch);
void set_pitch(ScriptingObjectPtr self, float value);
VX_INTERNAL_CALL("VexalEngine.AudioSource::set_pitch", set_pitch);
float get_time(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.AudioSource::get_time", get_time);
void set_time(ScriptingObjectPtr self, float value);
VX_INTERNAL_CALL("VexalEngine.AudioSource::set_time", set_time);
int32_t get_timeSamples(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.AudioSource::get_timeSamples", get_timeSamples);
ScriptingObjectPtr get_clip(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.AudioSource::get_clip", get_clip);
void set_clip(ScriptingObjectPtr self, ScriptingObjectPtr clip);
VX_INTERNAL_CALL("VexalEngine.AudioSource::set_clip", set_clip);
void Play(ScriptingObjectPtr self, uint64_t delay);
VX_INTERNAL_CALL("VexalEngine.AudioSource::Play", Play);
void PlayScheduled(ScriptingObjectPtr self, double time);
VX_INTERNAL_CALL("VexalEngine.AudioSource::PlayScheduled", PlayScheduled);
void SetScheduledEndTime(ScriptingObjectPtr self, double time);
VX_INTERNAL_CALL("VexalEngine.AudioSource::SetScheduledEndTime", SetScheduledEndTime);
void Stop(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.AudioSource::Stop", Stop);
void INTERNAL_CALL_Pause(ScriptingObjectPtr source);
VX_INTERNAL_CALL("VexalEngine.AudioSource::INTERNAL_CALL_Pause", INTERNAL_CALL_Pause);
ScriptingBool get_isPlaying(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.AudioSource::get_isPlaying", get_isPlaying);
void PlayOneShotHelper(ScriptingObjectPtr self, ScriptingObjectPtr clip, float volumeScale);
VX_INTERNAL_CALL("VexalEngine.AudioSource::PlayOneShotHelper", PlayOneShotHelper);
void set_loop(ScriptingObjectPtr self, ScriptingBool value);
VX_INTERNAL_CALL("VexalEngine.AudioSource::set_loop", set_loop);
void set_playOnAwake(ScriptingObjectPtr self, ScriptingBool value);
VX_INTERNAL_CALL("VexalEngine.AudioSource::set_playOnAwake", set_playOnAwake);
ScriptingBool get_spatializeInternal(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.AudioSource::get_spatializeInternal", get_spatializeInternal);
void GetOutputDataHelper(ScriptingObjectPtr self, ScriptingArrayPtr samples, int32_t channel);
VX_INTERNAL_CALL("VexalEngine.AudioSource::GetOutputDataHelper", GetOutputDataHelper);
void GetSpectrumDataHelper(ScriptingObjectPtr self, ScriptingArrayPtr samples, int32_t channel, int32_t window);
VX_INTERNAL_CALL("VexalEngine.AudioSource::GetSpectrumDataHelper", GetSpectrumDataHelper);
} // namespace AudioSourceBindings

// What a webcam texture shows the engine's texture copy of its current frame.
struct WebCamImageSource
{
    bool playing;
    int width, height;
    TextureFormat format;
    const void* pixels;
};
// Copies the frame into `destination` in `destinationFormat`; false (logged) when the camera is
// not running or the buffer is too small.
bool ExtractWebCamImage(const WebCamImageSource& texture, TextureFormat destinationFormat, void* destination, size_t destinationSize);

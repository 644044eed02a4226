#pragma once
// One voice: a sound (or a generating DSP) read at a frequency on a 32.32 fixed-point
// position, with volume, pan, 3D placement, priority and DSP-clock delays exact to the frame.
// The mixer renders the most important playing channels; the others are virtual: they advance
// as if heard and are mixed again once they rank among the real ones.
#include <cstdint>
#include <vector>
#include "Host/Audio/AudioTypes.h"
#include "Host/Audio/Memory.h"

namespace host::audio
{
class Channel
{
public:
    // Ends the channel now; its end callback runs before this returns.
    RESULT stop();
    RESULT getSystemObject(System** system);
    RESULT setPaused(bool paused);
    RESULT getPaused(bool* paused);
    RESULT setVolume(float volume);
    RESULT getVolume(float* volume);
    RESULT setFrequency(float frequency);
    RESULT getFrequency(float* frequency);
    RESULT setPan(float pan);
    RESULT getPan(float* pan);
    RESULT setMute(bool mute);
    RESULT getMute(bool* mute);
    RESULT setPriority(int priority);
    RESULT getPriority(int* priority);
    RESULT setMode(MODE mode);
    RESULT getMode(MODE* mode);
    RESULT setPosition(unsigned int position, TIMEUNIT unit);
    RESULT getPosition(unsigned int* position, TIMEUNIT unit);
    RESULT setDelay(DELAYTYPE type, unsigned int delayhi, unsigned int delaylo);
    RESULT getDelay(DELAYTYPE type, unsigned int* delayhi, unsigned int* delaylo);
    RESULT set3DAttributes(const VECTOR* pos, const VECTOR* vel);
    RESULT get3DAttributes(VECTOR* pos, VECTOR* vel);
    RESULT set3DMinMaxDistance(float mindistance, float maxdistance);
    RESULT get3DMinMaxDistance(float* mindistance, float* maxdistance);
    RESULT set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume);
    RESULT set3DConeOrientation(const VECTOR* orientation);
    // 0: the 2D pan alone; 1: placed by its 3D position around listener 0.
    RESULT set3DPanLevel(float level);
    RESULT get3DPanLevel(float* level);
    // Degrees the 3D image is spread over: 0 a point, 180 centred, 360 mirrored.
    RESULT set3DSpread(float angle);
    RESULT get3DSpread(float* angle);
    RESULT setReverbProperties(const REVERB_CHANNELPROPERTIES* properties);
    RESULT getReverbProperties(REVERB_CHANNELPROPERTIES* properties);
    RESULT setChannelGroup(ChannelGroup* group);
    RESULT getChannelGroup(ChannelGroup** group);
    RESULT setCallback(CHANNEL_CALLBACK callback);
    RESULT setUserData(void* userdata);
    RESULT getUserData(void** userdata);
    RESULT isPlaying(bool* isplaying);
    RESULT isVirtual(bool* isvirtual);
    RESULT getCurrentSound(Sound** sound);
    RESULT getIndex(int* index);
    // Runs the unit on this channel's signal before its volume and pan, after the units added before it.
    RESULT addDSP(DSP* dsp, DSPConnection** connection);

private:
    friend class System;
    friend class ChannelGroup;
    friend class DSP;
    enum class State
    {
        kFree,
        kPlaying,
        kEnded, // over; the end callback has not run yet
    };
    Channel() = default;
    ~Channel() { DropDecoder(); }
    bool Live() const { return m_State == State::kPlaying; }
    void Start(System* system, int index, Sound* sound, DSP* generator, bool paused, uint64_t order);
    void SetGroup(ChannelGroup* group);
    bool EffectivelyPaused() const;
    float Audibility() const;
    int SourceChannels() const;
    // Renders the block into the accumulation buffer (or only advances when out is null).
    void Render(float* out, int frames, int outChannels, uint64_t clock);
    void ComputeGains(int outChannels, float* gains) const;
    bool ReadSource(float* scratch, int frames, int64_t step, int* producedUntil);
    // The source frames themselves, when the block is a plain run of them (the sound's own rate,
    // whole frames, all inside the data or the decoded window): nothing to copy. Null otherwise.
    const float* DirectFrames(int frames, int64_t step);
    // Compressed samples and streams: frames come through a window the decoder refills.
    bool ReadDecoded(float* scratch, int frames, int64_t step, int* produced);
    RESULT FillWindow(int64_t frame);
    const float* WindowFrame(int64_t frame) const;
    void DropDecoder();

    System* m_System = nullptr;
    int m_Index = 0;
    State m_State = State::kFree;
    uint64_t m_StartOrder = 0;
    Sound* m_Sound = nullptr;
    DSP* m_Generator = nullptr;
    ChannelGroup* m_Group = nullptr;
    bool m_Paused = false;
    bool m_Mute = false;
    bool m_Virtual = false;
    bool m_Ending = false; // its end callback is running
    float m_Volume = 1.0f;
    float m_Frequency = 48000.0f;
    float m_Pan = 0.0f;
    int m_Priority = 128;
    MODE m_Mode = MODE_LOOP_OFF | MODE_2D | MODE_SOFTWARE;
    int64_t m_Position = 0; // frames << 32 | fraction
    uint64_t m_Delay[DELAYTYPE_MAX] = {};
    VECTOR m_Pos3D{};
    VECTOR m_Vel3D{};
    VECTOR m_ConeOrientation{0, 0, 1};
    float m_ConeInside = 360, m_ConeOutside = 360, m_ConeOutsideVolume = 1;
    float m_MinDistance = 1, m_MaxDistance = 10000;
    float m_PanLevel = 1, m_Spread = 0;
    REVERB_CHANNELPROPERTIES m_Reverb{};
    CHANNEL_CALLBACK m_Callback = nullptr;
    void* m_UserData = nullptr;
    std::vector<DSP*, KitAllocator<DSP*>> m_Dsps;
    // Frames a generating DSP produced and this channel has not consumed yet.
    std::vector<float, KitAllocator<float, MEMORY_DSP_BUFFER>> m_Generated;
    int64_t m_GeneratedBase = 0;       // stream frame index of m_Generated[0]
    unsigned long long m_Tick = ~0ull; // the mixer block it was last rendered or advanced in
    class Decoder* m_Decoder = nullptr;
    bool m_OwnsDecoder = false; // its own (compressed sample), not its stream's
    std::vector<float, KitAllocator<float, MEMORY_STREAM_DECODE>> m_Window;
    int64_t m_WindowBase = 0; // sound frame of m_Window[0]
    int64_t m_WindowCount = 0;
};
} // namespace host::audio

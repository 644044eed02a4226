#pragma once
// A node of the channel-group tree: a fader (volume, mute, pitch, pause) over the channels and
// child groups routed to it. Its DSP chain runs from the head (the fader) through the units
// added with addDSP to its mix unit, which sums the channels and the child groups' heads.
#include <vector>
#include "Host/Audio/AudioTypes.h"
#include "Host/Audio/Memory.h"

namespace host::audio
{
class ChannelGroup
{
public:
    // Frees the group: its child groups and channels move to the master group.
    RESULT release();
    RESULT getSystemObject(System** system);
    // Makes the group a child of this one, taking it from its previous parent.
    RESULT addGroup(ChannelGroup* group);
    RESULT getNumGroups(int* numgroups);
    RESULT getGroup(int index, ChannelGroup** group);
    RESULT getParentGroup(ChannelGroup** group);
    RESULT getNumChannels(int* numchannels);
    RESULT getChannel(int index, Channel** channel);
    RESULT getName(char* name, int namelen);
    RESULT getDSPHead(DSP** dsp);
    // Inserts the unit right after the head, before the head's former input.
    RESULT addDSP(DSP* dsp, DSPConnection** connection);
    RESULT setVolume(float volume);
    RESULT getVolume(float* volume);
    RESULT setPitch(float pitch);
    RESULT getPitch(float* pitch);
    RESULT setMute(bool mute);
    RESULT getMute(bool* mute);
    RESULT setPaused(bool paused);
    RESULT getPaused(bool* paused);
    // Ranks the voices of this subtree for the real channels; it never scales the samples.
    RESULT setAudibilityFactor(float factor);
    RESULT getAudibilityFactor(float* factor);
    RESULT stop();
    // The last numvalues samples of one output channel of this group, oldest first.
    RESULT getWaveData(float* wavearray, int numvalues, int channeloffset);
    // Magnitudes of the first numvalues bins of a 2*numvalues-point FFT of the latest output.
    RESULT getSpectrum(float* spectrumarray, int numvalues, int channeloffset, int windowtype);
    RESULT setUserData(void* userdata);
    RESULT getUserData(void** userdata);

private:
    friend class System;
    friend class Channel;
    friend class DSP;
    template <typename T, typename... Args>
    friend T* KitNew(const char* source, Args&&... args);
    template <typename T>
    friend void KitDelete(T* object, const char* source);
    template <typename T>
    using List = std::vector<T, KitAllocator<T>>;
    ChannelGroup(System* system, const char* name);
    ~ChannelGroup();
    bool IsAncestorOf(const ChannelGroup* group) const;
    void Detach();
    bool EffectivelyPaused() const;
    float Audibility() const;
    float PitchFactor() const;
    void Capture(const float* block, int frames, int channels);

    System* m_System;
    char m_Name[64] = {};
    ChannelGroup* m_Parent = nullptr;
    List<ChannelGroup*> m_Children;
    List<Channel*> m_Channels;
    DSP* m_Head = nullptr;
    DSP* m_Mix = nullptr;
    DSPConnection* m_HeadOutput = nullptr; // head -> parent's mix (or the root)
    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    float m_Audibility = 1.0f;
    bool m_Mute = false;
    bool m_Paused = false;
    void* m_UserData = nullptr;
    // Wave capture, kept once asked for: a ring of the head's latest output frames.
    std::vector<float, KitAllocator<float, MEMORY_DSP_BUFFER>> m_Capture;
    int m_CaptureChannels = 0;
    size_t m_CaptureWrite = 0;
};
} // namespace host::audio

#pragma once
// Sample data a channel plays: interleaved float frames held in kit memory, with its default
// frequency, volume, pan, priority and loop points. This kit opens raw PCM from memory.
#include <cstdint>
#include "Host/Audio/AudioTypes.h"

namespace host::audio
{
class Sound
{
public:
    RESULT release();
    RESULT getSystemObject(System** system);
    RESULT getLength(unsigned int* length, TIMEUNIT unit);
    RESULT getFormat(SOUND_FORMAT* format, int* channels, int* bits);
    RESULT getDefaults(float* frequency, float* volume, float* pan, int* priority);
    RESULT setDefaults(float frequency, float volume, float pan, int priority);
    RESULT getMode(MODE* mode);
    RESULT setMode(MODE mode);
    RESULT setLoopPoints(unsigned int loopstart, TIMEUNIT loopstartunit, unsigned int loopend, TIMEUNIT loopendunit);
    RESULT getLoopPoints(unsigned int* loopstart, TIMEUNIT loopstartunit, unsigned int* loopend, TIMEUNIT loopendunit);
    RESULT getNumSubSounds(int* numsubsounds);
    RESULT getSubSound(int index, Sound** subsound);
    RESULT getOpenState(OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving);
    RESULT setUserData(void* userdata);
    RESULT getUserData(void** userdata);

private:
    friend class System;
    friend class Channel;
    template <typename T, typename... Args>
    friend T* KitNew(const char* source, Args&&... args);
    template <typename T>
    friend void KitDelete(T* object, const char* source);
    Sound() = default;
    ~Sound();
    bool ToFrames(unsigned int value, TIMEUNIT unit, uint32_t* frames) const;

    System* m_System = nullptr;
    float* m_Data = nullptr; // m_Frames x m_Channels floats
    uint32_t m_Frames = 0;
    int m_Channels = 1;
    SOUND_FORMAT m_SourceFormat = SOUND_FORMAT_PCMFLOAT;
    float m_Frequency = 48000;
    float m_Volume = 1;
    float m_Pan = 0;
    int m_Priority = 128;
    MODE m_Mode = 0;
    uint32_t m_LoopStart = 0;
    uint32_t m_LoopEnd = 0; // last frame of the loop, inclusive
    void* m_UserData = nullptr;
};
} // namespace host::audio

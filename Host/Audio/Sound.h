#pragma once
// A sound a channel plays, with its default frequency, volume, pan, priority and loop points.
// Its samples are decoded at open (interleaved floats in kit memory), kept encoded for a decoder
// per channel (compressed sample), or decoded from the file while playing (stream). A bank's
// parent sound holds its sub-sounds and no samples of its own.
#include <cstdint>
#include <vector>
#include "Host/Audio/AudioTypes.h"
#include "Host/Audio/Memory.h"
#include "Host/Audio/SoundContainers.h"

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

    // What createSound was asked to open; the name is a kit copy the request owns.
    struct OpenRequest
    {
        const unsigned char* memory = nullptr; // MODE_OPENMEMORY
        uint32_t memorySize = 0;
        char* name = nullptr;
        unsigned char* memoryCopy = nullptr; // a non-blocking open's own copy of the memory
        uint32_t fileOffset = 0;
        uint32_t length = 0; // 0: to the end
        int hint = SOUND_TYPE_UNKNOWN;
        FileAccess access;
        bool raw = false;
        SubSoundInfo rawInfo;
        ~OpenRequest();
    };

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
    bool Ready() const { return m_OpenState == OPENSTATE_READY; }
    bool Playable() const { return Ready() && m_SubSounds.empty() && (m_Data || m_Compressed || m_Stream); }
    // The open itself, on the caller's thread or the kit's loader.
    RESULT Open(const OpenRequest& request);
    RESULT TakeSamples(const SubSoundInfo& info, const ByteRange& range);
    // A decoder of its own for a channel (compressed sample).
    RESULT OpenDecoder(class Decoder** decoder) const;
    void FreeContents();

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

    OPENSTATE m_OpenState = OPENSTATE_READY;
    RESULT m_OpenResult = OK;         // of a non-blocking open, made public at the next update
    bool m_Starving = false;          // a stream's last read found no data yet
    class ByteFile* m_File = nullptr; // the parent's, kept while a sub-sound reads from it
    SubSoundInfo m_Info;
    ByteRange m_Range; // the range the info's offsets are within
    bool m_Compressed = false;
    uint32_t m_DecodeFrames = 4096; // a channel decodes this many frames at a time
    class Decoder* m_Stream = nullptr;
    Sound* m_Parent = nullptr;
    OpenRequest* m_Pending = nullptr; // a non-blocking open not yet run
    std::vector<Sound*, KitAllocator<Sound*>> m_SubSounds;
};
} // namespace host::audio

#include "Host/Audio/Sound.h"
#include <cstring>
#include "Host/Audio/Decoders.h"
#include "Host/Audio/KitInternal.h"
#include "Host/Audio/Memory.h"
#include "Host/Audio/System.h"

namespace host::audio
{
Sound::OpenRequest::~OpenRequest()
{
    KitFree(name, MEMORY_NORMAL, "Sound::OpenRequest");
    KitFree(memoryCopy, MEMORY_SAMPLEDATA, "Sound::OpenRequest");
}

Sound::~Sound()
{
    FreeContents();
    KitDelete(m_Pending, "Sound");
}

void Sound::FreeContents()
{
    for (Sound* sub : m_SubSounds)
        KitDelete(sub, "Sound");
    m_SubSounds.clear();
    DestroyDecoder(m_Stream);
    m_Stream = nullptr;
    KitFree(m_Data, MEMORY_SAMPLEDATA, "Sound");
    m_Data = nullptr;
    if (!m_Parent)
        KitDelete(m_File, "Sound");
    m_File = nullptr;
}

namespace
{
bool HintNamesContainer(int hint)
{
    return hint == SOUND_TYPE_UNKNOWN || hint == SOUND_TYPE_BANK || hint == SOUND_TYPE_WAV || hint == SOUND_TYPE_OGGVORBIS || hint == SOUND_TYPE_RAW;
}
} // namespace

RESULT Sound::Open(const OpenRequest& request)
{
    m_File = KitNew<ByteFile>("Sound::Open");
    if (!m_File)
        return ERR_MEMORY;
    RESULT r = OK;
    if (request.memory)
        m_File->OpenMemory(request.memory, request.memorySize);
    else if ((r = m_File->OpenFile(request.name, request.access)) != OK)
        return r;
    const uint32_t size = m_File->Size();
    if (request.fileOffset > size || (request.length && request.length > size - request.fileOffset))
        return ERR_FILE_BAD;
    ByteRange range{m_File, request.fileOffset, request.length ? request.length : size - request.fileOffset, 0};
    // Kept encoded or streamed from memory: the caller's block may go once createSound returns.
    const bool keepsBytes = (m_Mode & (MODE_CREATESTREAM | MODE_CREATECOMPRESSEDSAMPLE)) != 0;
    if (keepsBytes && (request.memory || !(m_Mode & MODE_CREATESTREAM)))
    {
        if ((r = m_File->LoadIntoMemory(range.begin, range.size)) != OK)
            return r;
        range = ByteRange{m_File, 0, m_File->Size(), 0};
    }
    m_Range = range;
    if (request.raw)
    {
        SubSoundInfo info = request.rawInfo;
        const uint32_t frameBytes = (uint32_t)(info.channels * CodecWidth(info.codec));
        info.frames = range.size / frameBytes;
        info.dataSize = info.frames * frameBytes;
        info.loopEnd = info.frames ? info.frames - 1 : 0;
        return TakeSamples(info, range);
    }
    if (!HintNamesContainer(request.hint))
        return ERR_FORMAT; // MPEG and the tracker formats are not decoded here
    unsigned char head[12] = {};
    uint32_t got = 0;
    if ((r = m_File->ReadAt(range.begin, head, range.size < 12 ? range.size : 12, &got)) != OK)
        return r;
    const SOUND_TYPE type = DetectContainer(head, got);
    if (type == SOUND_TYPE_UNKNOWN || (request.hint != SOUND_TYPE_UNKNOWN && request.hint != type))
        return ERR_FORMAT;
    if (type == SOUND_TYPE_BANK)
    {
        SubSoundList list;
        if ((r = ParseBank(range, &list)) != OK)
            return r;
        m_SubSounds.reserve(list.size());
        for (const SubSoundInfo& info : list)
        {
            Sound* sub = KitNew<Sound>("Sound::Open");
            if (!sub)
                return ERR_MEMORY;
            m_SubSounds.push_back(sub);
            sub->m_System = m_System;
            sub->m_Parent = this;
            sub->m_File = m_File;
            sub->m_Mode = m_Mode;
            sub->m_DecodeFrames = m_DecodeFrames;
            if ((r = sub->TakeSamples(info, range)) != OK)
                return r;
        }
    }
    else
    {
        SubSoundInfo info;
        if (type == SOUND_TYPE_WAV)
            r = ParseWav(range, &info);
        else
        {
            info.codec = Codec::kVorbis;
            info.dataSize = range.size;
            r = ProbeVorbis(range, &info);
            info.loopEnd = info.frames ? info.frames - 1 : 0;
        }
        if (r != OK || (r = TakeSamples(info, range)) != OK)
            return r;
    }
    // Everything decoded at open: the file is no longer needed.
    bool streams = m_Stream != nullptr || m_Compressed;
    for (const Sound* sub : m_SubSounds)
        streams = streams || sub->m_Stream || sub->m_Compressed;
    if (!streams)
    {
        KitDelete(m_File, "Sound::Open");
        m_File = nullptr;
        for (Sound* sub : m_SubSounds)
            sub->m_File = nullptr;
    }
    return OK;
}

RESULT Sound::TakeSamples(const SubSoundInfo& info, const ByteRange& range)
{
    m_Info = info;
    m_Range = range;
    m_Channels = info.channels;
    m_Frequency = (float)info.rate;
    m_SourceFormat = CodecFormat(info.codec);
    m_Frames = info.frames;
    m_LoopStart = info.loopStart;
    m_LoopEnd = info.loopEnd;
    Decoder* decoder = nullptr;
    RESULT r = CreateDecoder(info, range, &decoder);
    if (r != OK)
        return r;
    // A bank entry must describe the Vorbis stream it points at.
    if (decoder->Channels() != info.channels || decoder->Frames() != info.frames)
    {
        DestroyDecoder(decoder);
        return ERR_FILE_BAD;
    }
    if (m_Mode & MODE_CREATESTREAM)
    {
        m_Stream = decoder;
        return OK;
    }
    if ((m_Mode & MODE_CREATECOMPRESSEDSAMPLE) && info.codec == Codec::kVorbis)
    {
        DestroyDecoder(decoder);
        m_Compressed = true;
        return OK;
    }
    // Decoded now; PCM asked for as a compressed sample is decoded too (it is not compressed).
    const size_t samples = (size_t)info.frames * (size_t)info.channels;
    m_Data = static_cast<float*>(KitAlloc((samples ? samples : 1) * sizeof(float), MEMORY_SAMPLEDATA, "Sound"));
    uint32_t got = 0;
    r = m_Data ? decoder->Read(m_Data, info.frames, &got) : ERR_MEMORY;
    DestroyDecoder(decoder);
    if (r != OK)
        return r;
    if (got != info.frames)
        return ERR_FILE_BAD; // a bank's Vorbis shorter than its entry says
    return OK;
}

RESULT Sound::OpenDecoder(Decoder** decoder) const
{
    return CreateDecoder(m_Info, m_Range, decoder);
}

bool Sound::ToFrames(unsigned int value, TIMEUNIT unit, uint32_t* frames) const
{
    switch (unit)
    {
        case TIMEUNIT_PCM: *frames = value; return true;
        case TIMEUNIT_MS: *frames = (uint32_t)((double)value * m_Frequency / 1000.0); return true;
        case TIMEUNIT_PCMBYTES: *frames = value / (uint32_t)(m_Channels * sizeof(float)); return true;
    }
    return false;
}

RESULT Sound::release()
{
    if (m_Parent)
        return OK; // a sub-sound goes with its parent
    m_System->RemoveSound(this);
    KitDelete(this, "Sound::release");
    return OK;
}

RESULT Sound::getSystemObject(System** system)
{
    if (!system)
        return ERR_INVALID_PARAM;
    *system = m_System;
    return OK;
}

RESULT Sound::getLength(unsigned int* length, TIMEUNIT unit)
{
    if (m_OpenState == OPENSTATE_LOADING)
        return ERR_NOTREADY; // the loader thread is filling it in
    if (!length)
        return ERR_INVALID_PARAM;
    switch (unit)
    {
        case TIMEUNIT_PCM: *length = m_Frames; return OK;
        case TIMEUNIT_MS: *length = (unsigned)((double)m_Frames * 1000.0 / m_Frequency); return OK;
        case TIMEUNIT_PCMBYTES: *length = m_Frames * (unsigned)(m_Channels * sizeof(float)); return OK;
    }
    return ERR_INVALID_PARAM;
}

RESULT Sound::getFormat(SOUND_FORMAT* format, int* channels, int* bits)
{
    if (m_OpenState == OPENSTATE_LOADING)
        return ERR_NOTREADY; // the loader thread is filling it in
    if (format)
        *format = m_SourceFormat;
    if (channels)
        *channels = m_Channels;
    if (bits)
        *bits = m_SourceFormat == SOUND_FORMAT_PCM8 ? 8 : m_SourceFormat == SOUND_FORMAT_PCM16 ? 16
                                                      : m_SourceFormat == SOUND_FORMAT_PCM24   ? 24
                                                                                               : 32;
    return OK;
}

RESULT Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    if (m_OpenState == OPENSTATE_LOADING)
        return ERR_NOTREADY; // the loader thread is filling it in
    if (frequency)
        *frequency = m_Frequency;
    if (volume)
        *volume = m_Volume;
    if (pan)
        *pan = m_Pan;
    if (priority)
        *priority = m_Priority;
    return OK;
}

RESULT Sound::setDefaults(float frequency, float volume, float pan, int priority)
{
    if (m_OpenState == OPENSTATE_LOADING)
        return ERR_NOTREADY; // the loader thread is filling it in
    if (!(frequency > 0) || !(volume >= 0) || !(pan >= -1 && pan <= 1) || priority < 0 || priority > 256)
        return ERR_INVALID_PARAM;
    m_Frequency = frequency;
    m_Volume = volume;
    m_Pan = pan;
    m_Priority = priority;
    return OK;
}

RESULT Sound::getMode(MODE* mode)
{
    if (!mode)
        return ERR_INVALID_PARAM;
    *mode = m_Mode;
    return OK;
}

RESULT Sound::setMode(MODE mode)
{
    if (m_OpenState == OPENSTATE_LOADING)
        return ERR_NOTREADY; // the loader thread is filling it in
    m_Mode = MergeModeBits(m_Mode, mode);
    return OK;
}

RESULT Sound::setLoopPoints(unsigned int loopstart, TIMEUNIT loopstartunit, unsigned int loopend, TIMEUNIT loopendunit)
{
    if (m_OpenState == OPENSTATE_LOADING)
        return ERR_NOTREADY; // the loader thread is filling it in
    // A bank's parent has no samples: its loop points are its sub-sounds'.
    if (!m_SubSounds.empty())
    {
        RESULT result = OK;
        for (Sound* sub : m_SubSounds)
        {
            const RESULT r = sub->setLoopPoints(loopstart, loopstartunit, loopend, loopendunit);
            result = r != OK ? r : result;
        }
        return result;
    }
    uint32_t start = 0, end = 0;
    if (!ToFrames(loopstart, loopstartunit, &start) || !ToFrames(loopend, loopendunit, &end))
        return ERR_INVALID_PARAM;
    // A loop end past the data is held to the last frame: the mixer never reads beyond it.
    if (m_Frames == 0)
        return ERR_INVALID_PARAM;
    end = end < m_Frames ? end : m_Frames - 1;
    if (start >= end)
        return ERR_INVALID_PARAM;
    m_LoopStart = start;
    m_LoopEnd = end;
    return OK;
}

RESULT Sound::getLoopPoints(unsigned int* loopstart, TIMEUNIT loopstartunit, unsigned int* loopend, TIMEUNIT loopendunit)
{
    if (m_OpenState == OPENSTATE_LOADING)
        return ERR_NOTREADY; // the loader thread is filling it in
    if (loopstart && loopstartunit != TIMEUNIT_PCM)
        return ERR_INVALID_PARAM;
    if (loopend && loopendunit != TIMEUNIT_PCM)
        return ERR_INVALID_PARAM;
    if (loopstart)
        *loopstart = m_LoopStart;
    if (loopend)
        *loopend = m_LoopEnd;
    return OK;
}

RESULT Sound::getNumSubSounds(int* numsubsounds)
{
    if (!numsubsounds)
        return ERR_INVALID_PARAM;
    *numsubsounds = 0;
    if (!Ready())
        return ERR_NOTREADY;
    *numsubsounds = (int)m_SubSounds.size();
    return OK;
}

RESULT Sound::getSubSound(int index, Sound** subsound)
{
    if (!subsound)
        return ERR_INVALID_PARAM;
    *subsound = nullptr;
    if (!Ready())
        return ERR_NOTREADY;
    if (index < 0 || index >= (int)m_SubSounds.size())
        return ERR_INVALID_PARAM;
    *subsound = m_SubSounds[(size_t)index];
    return OK;
}

RESULT Sound::getOpenState(OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving)
{
    if (openstate)
        *openstate = m_OpenState;
    if (percentbuffered)
        *percentbuffered = m_OpenState == OPENSTATE_READY ? 100 : 0;
    if (starving)
        *starving = m_Starving;
    return m_OpenState == OPENSTATE_ERROR ? m_OpenResult : OK;
}

RESULT Sound::setUserData(void* userdata)
{
    m_UserData = userdata;
    return OK;
}

RESULT Sound::getUserData(void** userdata)
{
    if (!userdata)
        return ERR_INVALID_PARAM;
    *userdata = m_UserData;
    return OK;
}
} // namespace host::audio

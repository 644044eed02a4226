#include "Host/Audio/Sound.h"
#include "Host/Audio/KitInternal.h"
#include "Host/Audio/Memory.h"
#include "Host/Audio/System.h"

namespace host::audio
{
Sound::~Sound()
{
    KitFree(m_Data, MEMORY_SAMPLEDATA, "Sound");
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
    if (format)
        *format = m_SourceFormat;
    if (channels)
        *channels = m_Channels;
    if (bits)
        *bits = m_SourceFormat == SOUND_FORMAT_PCM8 ? 8 : m_SourceFormat == SOUND_FORMAT_PCM16 ? 16 : m_SourceFormat == SOUND_FORMAT_PCM24 ? 24 : 32;
    return OK;
}

RESULT Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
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
    m_Mode = MergeModeBits(m_Mode, mode);
    return OK;
}

RESULT Sound::setLoopPoints(unsigned int loopstart, TIMEUNIT loopstartunit, unsigned int loopend, TIMEUNIT loopendunit)
{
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
    return OK;
}

RESULT Sound::getSubSound(int, Sound** subsound)
{
    if (subsound)
        *subsound = nullptr;
    return ERR_INVALID_PARAM;
}

RESULT Sound::getOpenState(OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving)
{
    if (openstate)
        *openstate = OPENSTATE_READY;
    if (percentbuffered)
        *percentbuffered = 100;
    if (starving)
        *starving = false;
    return OK;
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

#include "Host/Audio/Channel.h"
#include "Host/Audio/Faults.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Host/Audio/ChannelGroup.h"
#include "Host/Audio/DSP.h"
#include "Host/Audio/Decoders.h"
#include "Host/Audio/KitInternal.h"
#include "Host/Audio/Sound.h"
#include "Host/Audio/System.h"

namespace host::audio
{
namespace
{
constexpr double kFixedOne = 4294967296.0;
} // namespace

#define VX_CHANNEL_LIVE() \
    if (m_State == State::kFree) \
        return ERR_INVALID_HANDLE;

void Channel::Start(System* system, int index, Sound* sound, DSP* generator, bool paused, uint64_t order)
{
    m_System = system;
    m_Index = index;
    m_State = State::kPlaying;
    m_StartOrder = order;
    m_Sound = sound;
    m_Generator = generator;
    m_Paused = paused;
    m_Mute = false;
    m_Virtual = false;
    m_Ending = false;
    m_Volume = sound ? sound->m_Volume : 1.0f;
    m_Frequency = sound ? sound->m_Frequency : (float)system->m_Rate;
    m_Pan = sound ? sound->m_Pan : 0.0f;
    m_Priority = sound ? sound->m_Priority : 128;
    m_Mode = sound ? sound->m_Mode : (MODE_LOOP_OFF | MODE_2D | MODE_SOFTWARE);
    m_Position = 0;
    std::memset(m_Delay, 0, sizeof m_Delay);
    m_Pos3D = m_Vel3D = VECTOR{};
    m_ConeOrientation = VECTOR{0, 0, 1};
    m_ConeInside = m_ConeOutside = 360;
    m_ConeOutsideVolume = 1;
    m_MinDistance = 1;
    m_MaxDistance = 10000;
    m_PanLevel = 1;
    m_Spread = 0;
    m_Reverb = REVERB_CHANNELPROPERTIES{};
    m_Callback = nullptr;
    m_UserData = nullptr;
    m_Dsps.clear();
    m_Generated.clear();
    m_GeneratedBase = 0;
    m_Tick = ~0ull;
    m_Group = nullptr;
    DropDecoder();
    if (sound && sound->m_Stream)
        m_Decoder = sound->m_Stream;
    else if (sound && sound->m_Compressed && sound->OpenDecoder(&m_Decoder) == OK)
        m_OwnsDecoder = true;
    if (m_Decoder)
        m_Window.resize((size_t)sound->m_DecodeFrames * (size_t)sound->m_Channels);
    SetGroup(system->m_Master);
}

void Channel::DropDecoder()
{
    if (m_OwnsDecoder)
        DestroyDecoder(m_Decoder);
    m_Decoder = nullptr;
    m_OwnsDecoder = false;
    m_WindowBase = 0;
    m_WindowCount = 0;
}

void Channel::SetGroup(ChannelGroup* group)
{
    if (m_Group)
        EraseValue(m_Group->m_Channels, this);
    m_Group = group;
    if (group)
        group->m_Channels.push_back(this);
}

RESULT Channel::stop()
{
    VX_CHANNEL_LIVE();
    m_System->EndChannelNow(this);
    return OK;
}

RESULT Channel::getSystemObject(System** system)
{
    VX_CHANNEL_LIVE();
    if (!system)
        return ERR_INVALID_PARAM;
    *system = m_System;
    return OK;
}

RESULT Channel::setPaused(bool paused)
{
    KIT_FAULT_POINT("Channel::setPaused");
    VX_CHANNEL_LIVE();
    m_Paused = paused;
    return OK;
}

RESULT Channel::getPaused(bool* paused)
{
    VX_CHANNEL_LIVE();
    if (!paused)
        return ERR_INVALID_PARAM;
    *paused = m_Paused;
    return OK;
}

RESULT Channel::setVolume(float volume)
{
    KIT_FAULT_POINT("Channel::setVolume");
    VX_CHANNEL_LIVE();
    if (IsBadFloat(volume))
        return ERR_INVALID_FLOAT;
    m_Volume = std::max(volume, 0.0f);
    return OK;
}

RESULT Channel::getVolume(float* volume)
{
    VX_CHANNEL_LIVE();
    if (!volume)
        return ERR_INVALID_PARAM;
    *volume = m_Volume;
    return OK;
}

RESULT Channel::setFrequency(float frequency)
{
    KIT_FAULT_POINT("Channel::setFrequency");
    VX_CHANNEL_LIVE();
    if (IsBadFloat(frequency))
        return ERR_INVALID_FLOAT;
    m_Frequency = frequency;
    return OK;
}

RESULT Channel::getFrequency(float* frequency)
{
    VX_CHANNEL_LIVE();
    if (!frequency)
        return ERR_INVALID_PARAM;
    *frequency = m_Frequency;
    return OK;
}

RESULT Channel::setPan(float pan)
{
    KIT_FAULT_POINT("Channel::setPan");
    VX_CHANNEL_LIVE();
    if (IsBadFloat(pan))
        return ERR_INVALID_FLOAT;
    m_Pan = std::min(std::max(pan, -1.0f), 1.0f);
    return OK;
}

RESULT Channel::getPan(float* pan)
{
    VX_CHANNEL_LIVE();
    if (!pan)
        return ERR_INVALID_PARAM;
    *pan = m_Pan;
    return OK;
}

RESULT Channel::setMute(bool mute)
{
    KIT_FAULT_POINT("Channel::setMute");
    VX_CHANNEL_LIVE();
    m_Mute = mute;
    return OK;
}

RESULT Channel::getMute(bool* mute)
{
    VX_CHANNEL_LIVE();
    if (!mute)
        return ERR_INVALID_PARAM;
    *mute = m_Mute;
    return OK;
}

RESULT Channel::setPriority(int priority)
{
    KIT_FAULT_POINT("Channel::setPriority");
    VX_CHANNEL_LIVE();
    if (priority < 0 || priority > 256)
        return ERR_INVALID_PARAM;
    m_Priority = priority;
    return OK;
}

RESULT Channel::getPriority(int* priority)
{
    VX_CHANNEL_LIVE();
    if (!priority)
        return ERR_INVALID_PARAM;
    *priority = m_Priority;
    return OK;
}

RESULT Channel::setMode(MODE mode)
{
    KIT_FAULT_POINT("Channel::setMode");
    VX_CHANNEL_LIVE();
    m_Mode = MergeModeBits(m_Mode, mode);
    return OK;
}

RESULT Channel::getMode(MODE* mode)
{
    VX_CHANNEL_LIVE();
    if (!mode)
        return ERR_INVALID_PARAM;
    *mode = m_Mode;
    return OK;
}

RESULT Channel::setPosition(unsigned int position, TIMEUNIT unit)
{
    KIT_FAULT_POINT("Channel::setPosition");
    VX_CHANNEL_LIVE();
    if (!m_Sound)
        return ERR_UNSUPPORTED;
    uint32_t frame = 0;
    if (!m_Sound->ToFrames(position, unit, &frame))
        return ERR_INVALID_PARAM;
    if (frame >= m_Sound->m_Frames)
        return ERR_INVALID_POSITION;
    m_Position = (int64_t)frame << 32;
    return OK;
}

RESULT Channel::getPosition(unsigned int* position, TIMEUNIT unit)
{
    VX_CHANNEL_LIVE();
    if (!position)
        return ERR_INVALID_PARAM;
    const int64_t frame = std::max<int64_t>(m_Position >> 32, 0);
    const double rate = m_Sound ? m_Sound->m_Frequency : m_System->m_Rate;
    switch (unit)
    {
        case TIMEUNIT_PCM: *position = (unsigned)frame; return OK;
        case TIMEUNIT_MS: *position = (unsigned)(frame * 1000.0 / rate); return OK;
        case TIMEUNIT_PCMBYTES: *position = (unsigned)(frame * SourceChannels() * sizeof(float)); return OK;
    }
    return ERR_INVALID_PARAM;
}

RESULT Channel::setDelay(DELAYTYPE type, unsigned int delayhi, unsigned int delaylo)
{
    KIT_FAULT_POINT("Channel::setDelay");
    VX_CHANNEL_LIVE();
    if (type < 0 || type >= DELAYTYPE_MAX)
        return ERR_INVALID_PARAM;
    m_Delay[type] = ((uint64_t)delayhi << 32) | delaylo;
    return OK;
}

RESULT Channel::getDelay(DELAYTYPE type, unsigned int* delayhi, unsigned int* delaylo)
{
    VX_CHANNEL_LIVE();
    if (type < 0 || type >= DELAYTYPE_MAX)
        return ERR_INVALID_PARAM;
    if (delayhi)
        *delayhi = (unsigned)(m_Delay[type] >> 32);
    if (delaylo)
        *delaylo = (unsigned)m_Delay[type];
    return OK;
}

RESULT Channel::set3DAttributes(const VECTOR* pos, const VECTOR* vel)
{
    KIT_FAULT_POINT("Channel::set3DAttributes");
    VX_CHANNEL_LIVE();
    if (pos)
    {
        if (IsBadFloat(pos->x) || IsBadFloat(pos->y) || IsBadFloat(pos->z))
            return ERR_INVALID_FLOAT;
        m_Pos3D = *pos;
    }
    if (vel)
        m_Vel3D = *vel;
    return OK;
}

RESULT Channel::get3DAttributes(VECTOR* pos, VECTOR* vel)
{
    VX_CHANNEL_LIVE();
    if (pos)
        *pos = m_Pos3D;
    if (vel)
        *vel = m_Vel3D;
    return OK;
}

RESULT Channel::set3DMinMaxDistance(float mindistance, float maxdistance)
{
    KIT_FAULT_POINT("Channel::set3DMinMaxDistance");
    VX_CHANNEL_LIVE();
    if (IsBadFloat(mindistance) || IsBadFloat(maxdistance))
        return ERR_INVALID_FLOAT;
    if (mindistance < 0 || maxdistance < mindistance)
        return ERR_INVALID_PARAM;
    m_MinDistance = mindistance;
    m_MaxDistance = maxdistance;
    return OK;
}

RESULT Channel::get3DMinMaxDistance(float* mindistance, float* maxdistance)
{
    VX_CHANNEL_LIVE();
    if (mindistance)
        *mindistance = m_MinDistance;
    if (maxdistance)
        *maxdistance = m_MaxDistance;
    return OK;
}

RESULT Channel::set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume)
{
    KIT_FAULT_POINT("Channel::set3DConeSettings");
    VX_CHANNEL_LIVE();
    if (insideconeangle < 0 || outsideconeangle < insideconeangle || outsideconeangle > 360 || outsidevolume < 0 || outsidevolume > 1)
        return ERR_INVALID_PARAM;
    m_ConeInside = insideconeangle;
    m_ConeOutside = outsideconeangle;
    m_ConeOutsideVolume = outsidevolume;
    return OK;
}

RESULT Channel::set3DConeOrientation(const VECTOR* orientation)
{
    KIT_FAULT_POINT("Channel::set3DConeOrientation");
    VX_CHANNEL_LIVE();
    if (!orientation)
        return ERR_INVALID_PARAM;
    m_ConeOrientation = *orientation;
    return OK;
}

RESULT Channel::set3DPanLevel(float level)
{
    KIT_FAULT_POINT("Channel::set3DPanLevel");
    VX_CHANNEL_LIVE();
    if (IsBadFloat(level) || level < 0 || level > 1)
        return ERR_INVALID_PARAM;
    m_PanLevel = level;
    return OK;
}

RESULT Channel::get3DPanLevel(float* level)
{
    VX_CHANNEL_LIVE();
    if (!level)
        return ERR_INVALID_PARAM;
    *level = m_PanLevel;
    return OK;
}

RESULT Channel::set3DSpread(float angle)
{
    KIT_FAULT_POINT("Channel::set3DSpread");
    VX_CHANNEL_LIVE();
    if (IsBadFloat(angle) || angle < 0 || angle > 360)
        return ERR_INVALID_PARAM;
    m_Spread = angle;
    return OK;
}

RESULT Channel::get3DSpread(float* angle)
{
    VX_CHANNEL_LIVE();
    if (!angle)
        return ERR_INVALID_PARAM;
    *angle = m_Spread;
    return OK;
}

RESULT Channel::setReverbProperties(const REVERB_CHANNELPROPERTIES* properties)
{
    KIT_FAULT_POINT("Channel::setReverbProperties");
    VX_CHANNEL_LIVE();
    if (!properties || properties->Instance < 0 || properties->Instance > 3)
        return ERR_INVALID_PARAM;
    m_Reverb = *properties;
    return OK;
}

RESULT Channel::getReverbProperties(REVERB_CHANNELPROPERTIES* properties)
{
    VX_CHANNEL_LIVE();
    if (!properties)
        return ERR_INVALID_PARAM;
    *properties = m_Reverb;
    return OK;
}

RESULT Channel::setChannelGroup(ChannelGroup* group)
{
    KIT_FAULT_POINT("Channel::setChannelGroup");
    VX_CHANNEL_LIVE();
    if (group && group->m_System != m_System)
        return ERR_INVALID_PARAM;
    SetGroup(group ? group : m_System->m_Master);
    return OK;
}

RESULT Channel::getChannelGroup(ChannelGroup** group)
{
    VX_CHANNEL_LIVE();
    if (!group)
        return ERR_INVALID_PARAM;
    *group = m_Group;
    return OK;
}

RESULT Channel::setCallback(CHANNEL_CALLBACK callback)
{
    KIT_FAULT_POINT("Channel::setCallback");
    VX_CHANNEL_LIVE();
    m_Callback = callback;
    return OK;
}

RESULT Channel::setUserData(void* userdata)
{
    VX_CHANNEL_LIVE();
    m_UserData = userdata;
    return OK;
}

RESULT Channel::getUserData(void** userdata)
{
    VX_CHANNEL_LIVE();
    if (!userdata)
        return ERR_INVALID_PARAM;
    *userdata = m_UserData;
    return OK;
}

RESULT Channel::isPlaying(bool* isplaying)
{
    if (isplaying)
        *isplaying = m_State == State::kPlaying;
    VX_CHANNEL_LIVE();
    return isplaying ? OK : ERR_INVALID_PARAM;
}

RESULT Channel::isVirtual(bool* isvirtual)
{
    VX_CHANNEL_LIVE();
    if (!isvirtual)
        return ERR_INVALID_PARAM;
    *isvirtual = m_Virtual;
    return OK;
}

RESULT Channel::getCurrentSound(Sound** sound)
{
    VX_CHANNEL_LIVE();
    if (!sound)
        return ERR_INVALID_PARAM;
    *sound = m_Sound;
    return OK;
}

RESULT Channel::getIndex(int* index)
{
    VX_CHANNEL_LIVE();
    if (!index)
        return ERR_INVALID_PARAM;
    *index = m_Index;
    return OK;
}

RESULT Channel::addDSP(DSP* dsp, DSPConnection** connection)
{
    VX_CHANNEL_LIVE();
    if (connection)
        *connection = nullptr;
    if (!dsp || dsp->m_System != m_System || dsp->m_Role != DSP::Role::kUnit)
        return ERR_INVALID_PARAM;
    dsp->remove();
    // As on a group, the newest unit sits nearest the head: units run in the order added.
    m_Dsps.push_back(dsp);
    return OK;
}

bool Channel::EffectivelyPaused() const
{
    return m_Paused || (m_Group && m_Group->EffectivelyPaused());
}

float Channel::Audibility() const
{
    const float own = m_Mute ? 0.0f : m_Volume;
    return own * (m_Group ? m_Group->Audibility() : 1.0f);
}

int Channel::SourceChannels() const
{
    if (m_Sound)
        return m_Sound->m_Channels;
    if (m_Generator && m_Generator->m_Description.channels > 0)
        return std::min(m_Generator->m_Description.channels, 8);
    return m_System->OutputChannels();
}

void Channel::ComputeGains(int outChannels, float* gains) const
{
    const int sc = SourceChannels();
    std::fill(gains, gains + sc * outChannels, 0.0f);
    float volume = m_Mute ? 0.0f : m_Volume;
    float pan = m_Pan;
    if (m_Mode & MODE_3D)
    {
        const System& s = *m_System;
        const VECTOR d{m_Pos3D.x - s.m_ListenerPos.x, m_Pos3D.y - s.m_ListenerPos.y, m_Pos3D.z - s.m_ListenerPos.z};
        const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // Listener right = up x forward.
        const VECTOR& f = s.m_ListenerForward;
        const VECTOR& u = s.m_ListenerUp;
        const VECTOR right{u.y * f.z - u.z * f.y, u.z * f.x - u.x * f.z, u.x * f.y - u.y * f.x};
        float pan3D = distance > 1e-6f ? (d.x * right.x + d.y * right.y + d.z * right.z) / distance : 0.0f;
        pan3D *= std::cos(m_Spread * (float)M_PI / 360.0f);
        pan = pan + (std::min(std::max(pan3D, -1.0f), 1.0f) - pan) * m_PanLevel;
        float gain3D = s.m_Rolloff ? s.m_Rolloff(const_cast<Channel*>(this), distance) : 1.0f;
        // The cone: full level within half the inside angle of the orientation, the outside
        // volume beyond half the outside angle, linear in between.
        const VECTOR& o = m_ConeOrientation;
        const float orientationLength = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z);
        if (m_ConeInside < 360.0f && distance > 1e-6f && orientationLength > 1e-6f)
        {
            const float cosine = -(d.x * o.x + d.y * o.y + d.z * o.z) / (distance * orientationLength);
            const float angle = 2.0f * std::acos(std::min(std::max(cosine, -1.0f), 1.0f)) * 180.0f / (float)M_PI;
            float cone = 1.0f;
            if (angle >= m_ConeOutside)
                cone = m_ConeOutsideVolume;
            else if (angle > m_ConeInside)
                cone = 1.0f + (m_ConeOutsideVolume - 1.0f) * (angle - m_ConeInside) / (m_ConeOutside - m_ConeInside);
            gain3D *= cone;
        }
        volume *= 1.0f + (gain3D - 1.0f) * m_PanLevel;
    }
    if (outChannels == 1)
    {
        for (int c = 0; c < sc; ++c)
            gains[c] = volume / sc;
        return;
    }
    // Equal power: a centred mono source gives sqrt(1/2) to each side.
    const float theta = (pan + 1.0f) * (float)M_PI / 4.0f;
    const float left = std::cos(theta), right = std::sin(theta);
    if (sc == 1)
    {
        gains[0] = volume * left;
        gains[1] = volume * right;
        return;
    }
    gains[0 * outChannels + 0] = volume * std::min(1.0f, (float)M_SQRT2 * left);
    gains[1 * outChannels + 1] = volume * std::min(1.0f, (float)M_SQRT2 * right);
    for (int c = 2; c < sc && c < outChannels; ++c)
        gains[c * outChannels + c] = volume;
}

namespace
{
// Reads frames of a looping or one-shot sound by linear interpolation from a 32.32 position.
// Returns the frames produced; fewer than asked means the sound ended.
template <int SC>
int ReadFrames(const float* data, int sc, uint32_t length, bool loop, uint32_t loopStart, uint32_t loopEnd, int64_t& pos, int64_t step, float* out, int frames)
{
    const int channels = SC > 0 ? SC : sc;
    const int64_t loopLength = (int64_t)loopEnd - loopStart + 1;
    int i = 0;
    while (i < frames)
    {
        int64_t idx = pos >> 32;
        if (!loop && (idx < 0 || idx >= (int64_t)length))
            return i;
        // A stretch in which idx and idx + 1 both lie inside the data needs no checks.
        const int64_t last = loop ? (int64_t)loopEnd - 1 : (int64_t)length - 2;
        if (step == ((int64_t)1 << 32) && (uint32_t)pos == 0 && idx >= 0 && idx <= last + 1)
        {
            // At the sound's own rate on whole frames: the frames themselves.
            const int64_t run = std::min<int64_t>(last + 2 - idx, frames - i);
            std::memcpy(out + (size_t)i * channels, data + idx * channels, sizeof(float) * (size_t)(run * channels));
            pos += run * step;
            i += (int)run;
        }
        else if (step > 0 && idx >= 0 && idx <= last)
        {
            int64_t run = ((((last + 1) << 32) - pos) + step - 1) / step;
            run = std::min<int64_t>(run, frames - i);
            for (int64_t k = 0; k < run; ++k)
            {
                const int64_t j = pos >> 32;
                const float frac = (float)(uint32_t)pos * (float)(1.0 / kFixedOne);
                const float* a = data + j * channels;
                float* o = out + (size_t)i * channels;
                for (int c = 0; c < channels; ++c)
                    o[c] = a[c] + (a[channels + c] - a[c]) * frac;
                pos += step;
                ++i;
            }
        }
        else
        {
            const float frac = (float)(uint32_t)pos * (float)(1.0 / kFixedOne);
            int64_t next = idx + 1;
            if (loop && next > (int64_t)loopEnd)
                next = loopStart;
            const float* a = data + idx * channels;
            float* o = out + (size_t)i * channels;
            for (int c = 0; c < channels; ++c)
            {
                const float b = next >= 0 && next < (int64_t)length ? data[next * channels + c] : 0.0f;
                o[c] = a[c] + (b - a[c]) * frac;
            }
            pos += step;
            ++i;
        }
        if (loop && loopLength > 0)
        {
            while ((pos >> 32) > (int64_t)loopEnd)
                pos -= loopLength << 32;
            while ((pos >> 32) < (int64_t)loopStart && step < 0)
                pos += loopLength << 32;
        }
    }
    return i;
}
} // namespace

RESULT Channel::FillWindow(int64_t frame)
{
    const int sc = m_Sound->m_Channels;
    if (m_WindowCount > 0 && frame == m_WindowBase + m_WindowCount - 1)
    {
        // Keep the last frame: the next one interpolates from it.
        std::memmove(m_Window.data(), m_Window.data() + (size_t)(m_WindowCount - 1) * sc, sizeof(float) * sc);
        m_WindowBase = frame;
        m_WindowCount = 1;
    }
    else
    {
        m_WindowBase = frame;
        m_WindowCount = 0;
        if ((int64_t)m_Decoder->Next() != frame)
        {
            const RESULT r = m_Decoder->Seek((uint32_t)frame);
            if (r != OK)
                return r;
        }
    }
    const int64_t want = std::min<int64_t>((int64_t)m_Sound->m_DecodeFrames - m_WindowCount, (int64_t)m_Sound->m_Frames - (m_WindowBase + m_WindowCount));
    if (want <= 0)
        return OK;
    uint32_t got = 0;
    const RESULT r = m_Decoder->Read(m_Window.data() + (size_t)m_WindowCount * sc, (uint32_t)want, &got);
    m_WindowCount += got;
    return r;
}

const float* Channel::WindowFrame(int64_t frame) const
{
    if (frame < m_WindowBase || frame >= m_WindowBase + m_WindowCount)
        return nullptr;
    return m_Window.data() + (size_t)(frame - m_WindowBase) * (size_t)m_Sound->m_Channels;
}

// The same interpolation and loop rules as ReadFrames, over frames decoded into the window.
bool Channel::ReadDecoded(float* out, int frames, int64_t step, int* produced)
{
    const Sound& s = *m_Sound;
    const int sc = s.m_Channels;
    const bool loop = (m_Mode & MODE_LOOP_NORMAL) != 0 && s.m_Frames > 0;
    const int64_t length = s.m_Frames;
    const int64_t loopLength = (int64_t)s.m_LoopEnd - s.m_LoopStart + 1;
    int i = 0;
    RESULT r = OK;
    while (i < frames)
    {
        const int64_t idx = m_Position >> 32;
        if (!loop && (idx < 0 || idx >= length))
        {
            *produced = i;
            return false;
        }
        if (!WindowFrame(idx))
            r = FillWindow(idx);
        const float* a = WindowFrame(idx);
        if (!a)
            break;
        const int64_t last = std::min(m_WindowBase + m_WindowCount - 2, loop ? (int64_t)s.m_LoopEnd - 1 : length - 2);
        if (step == ((int64_t)1 << 32) && (uint32_t)m_Position == 0 && idx <= last + 1)
        {
            // At the sound's own rate on whole frames: the frames themselves.
            const int64_t run = std::min<int64_t>(last + 2 - idx, frames - i);
            std::memcpy(out + (size_t)i * sc, a, sizeof(float) * (size_t)(run * sc));
            m_Position += run * step;
            i += (int)run;
        }
        else if (step > 0 && idx <= last)
        {
            int64_t run = ((((last + 1) << 32) - m_Position) + step - 1) / step;
            run = std::min<int64_t>(run, frames - i);
            for (int64_t k = 0; k < run; ++k)
            {
                const float frac = (float)(uint32_t)m_Position * (float)(1.0 / kFixedOne);
                const float* f = m_Window.data() + (size_t)((m_Position >> 32) - m_WindowBase) * sc;
                float* o = out + (size_t)i * sc;
                for (int c = 0; c < sc; ++c)
                    o[c] = f[c] + (f[sc + c] - f[c]) * frac;
                m_Position += step;
                ++i;
            }
        }
        else
        {
            float first[8];
            std::memcpy(first, a, sizeof(float) * sc);
            const float frac = (float)(uint32_t)m_Position * (float)(1.0 / kFixedOne);
            int64_t next = idx + 1;
            if (loop && next > (int64_t)s.m_LoopEnd)
                next = s.m_LoopStart;
            const float* b = nullptr;
            if (next >= 0 && next < length)
            {
                if (!WindowFrame(next))
                    r = FillWindow(next);
                if (!(b = WindowFrame(next)))
                    break;
            }
            float* o = out + (size_t)i * sc;
            for (int c = 0; c < sc; ++c)
                o[c] = first[c] + ((b ? b[c] : 0.0f) - first[c]) * frac;
            m_Position += step;
            ++i;
        }
        if (loop && loopLength > 0)
        {
            while ((m_Position >> 32) > (int64_t)s.m_LoopEnd)
                m_Position -= loopLength << 32;
            while ((m_Position >> 32) < (int64_t)s.m_LoopStart && step < 0)
                m_Position += loopLength << 32;
        }
    }
    if (i < frames)
    {
        // The file has nothing yet: silence now, the same frames again at the next block.
        if (r == ERR_NOTREADY)
        {
            m_Sound->m_Starving = true;
            std::fill(out + (size_t)i * sc, out + (size_t)frames * sc, 0.0f);
            *produced = frames;
            return true;
        }
        *produced = i;
        return false;
    }
    m_Sound->m_Starving = false;
    *produced = frames;
    return true;
}

const float* Channel::DirectFrames(int frames, int64_t step)
{
    if (!m_Sound || m_Sound->m_Frames == 0 || step != ((int64_t)1 << 32) || (uint32_t)m_Position != 0)
        return nullptr;
    const Sound& s = *m_Sound;
    const bool loop = (m_Mode & MODE_LOOP_NORMAL) != 0;
    const int64_t idx = m_Position >> 32;
    // The same bounds as the whole-frame runs of ReadFrames and ReadDecoded.
    int64_t last = loop ? (int64_t)s.m_LoopEnd - 1 : (int64_t)s.m_Frames - 2;
    if (m_Decoder)
    {
        if (!WindowFrame(idx))
            return nullptr;
        last = std::min(last, m_WindowBase + m_WindowCount - 2);
    }
    if (idx < 0 || idx + frames - 1 > last + 1)
        return nullptr;
    const float* frames0 = m_Decoder ? WindowFrame(idx) : s.m_Data + (size_t)idx * s.m_Channels;
    if (m_Decoder)
        m_Sound->m_Starving = false;
    m_Position += frames * step;
    const int64_t loopLength = (int64_t)s.m_LoopEnd - s.m_LoopStart + 1;
    if (loop && loopLength > 0)
        while ((m_Position >> 32) > (int64_t)s.m_LoopEnd)
            m_Position -= loopLength << 32;
    return frames0;
}

bool Channel::ReadSource(float* scratch, int frames, int64_t step, int* produced)
{
    const int sc = SourceChannels();
    if (m_Decoder)
        return ReadDecoded(scratch, frames, step, produced);
    if (m_Sound && m_Sound->m_Frames == 0)
    {
        *produced = 0;
        return false;
    }
    if (m_Sound)
    {
        const Sound& s = *m_Sound;
        const bool loop = (m_Mode & MODE_LOOP_NORMAL) != 0;
        int n = 0;
        if (sc == 1)
            n = ReadFrames<1>(s.m_Data, sc, s.m_Frames, loop, s.m_LoopStart, s.m_LoopEnd, m_Position, step, scratch, frames);
        else if (sc == 2)
            n = ReadFrames<2>(s.m_Data, sc, s.m_Frames, loop, s.m_LoopStart, s.m_LoopEnd, m_Position, step, scratch, frames);
        else
            n = ReadFrames<0>(s.m_Data, sc, s.m_Frames, loop, s.m_LoopStart, s.m_LoopEnd, m_Position, step, scratch, frames);
        *produced = n;
        return n == frames;
    }
    // A generating unit: run it for as many frames as the resampler reaches into.
    if (step < 0)
        step = 0;
    const int64_t lastNeeded = ((m_Position + step * (frames - 1)) >> 32) + 1;
    const int64_t have = m_GeneratedBase + (int64_t)(m_Generated.size() / sc);
    if (lastNeeded >= have)
    {
        const int count = (int)(lastNeeded - have + 1);
        const size_t old = m_Generated.size();
        m_Generated.resize(old + (size_t)count * sc);
        DSP& g = *m_Generator;
        g.m_In.assign((size_t)count * sc, 0.0f);
        g.m_InIsZero = false; // its read callback may write there; the graph clears it again
        if (g.m_Bypass || !g.m_Active)
            std::fill(m_Generated.begin() + (long)old, m_Generated.end(), 0.0f);
        else
            g.RunEffect(g.m_In.data(), m_Generated.data() + old, count, sc);
    }
    for (int i = 0; i < frames; ++i)
    {
        const int64_t j = (m_Position >> 32) - m_GeneratedBase;
        const float frac = (float)(uint32_t)m_Position * (float)(1.0 / kFixedOne);
        const float* a = m_Generated.data() + j * sc;
        for (int c = 0; c < sc; ++c)
            scratch[i * sc + c] = a[c] + (a[sc + c] - a[c]) * frac;
        m_Position += step;
    }
    // Keep only the frames from the current position on.
    const int64_t drop = std::max<int64_t>(0, (m_Position >> 32) - m_GeneratedBase);
    m_Generated.erase(m_Generated.begin(), m_Generated.begin() + (long)(drop * sc));
    m_GeneratedBase += drop;
    *produced = frames;
    return true;
}

void Channel::Render(float* out, int frames, int outChannels, uint64_t clock)
{
    m_Tick = m_System->m_Tick;
    if (m_State != State::kPlaying || EffectivelyPaused())
        return;
    const uint64_t blockEnd = clock + (uint64_t)frames;
    int begin = 0, end = frames;
    const uint64_t start = m_Delay[DELAYTYPE_DSPCLOCK_START];
    if (start > clock)
    {
        if (start >= blockEnd)
            return;
        begin = (int)(start - clock);
    }
    bool pausing = false, ending = false;
    const uint64_t pauseAt = m_Delay[DELAYTYPE_DSPCLOCK_PAUSE];
    if (pauseAt != 0 && pauseAt < blockEnd)
    {
        pausing = true;
        end = std::max(begin, (int)(std::max(pauseAt, clock) - clock));
    }
    const uint64_t endAt = m_Delay[DELAYTYPE_DSPCLOCK_END];
    if (endAt != 0 && endAt < blockEnd)
    {
        const int e = std::max(begin, (int)(std::max(endAt, clock) - clock));
        if (e <= end)
        {
            end = e;
            ending = true;
            pausing = false;
        }
    }
    const int count = end - begin;
    if (count > 0)
    {
        const double pitch = m_Group ? m_Group->PitchFactor() : 1.0;
        const int64_t step = (int64_t)std::llround((double)m_Frequency * pitch / m_System->m_Rate * kFixedOne);
        const int sc = SourceChannels();
        float* scratch = m_System->m_Scratch.data();
        const bool effects = std::any_of(m_Dsps.begin(), m_Dsps.end(), [](const DSP* d) { return d->m_Active && !d->m_Bypass; });
        const float* source = effects ? nullptr : DirectFrames(count, step);
        int produced = count;
        if (!source)
        {
            source = scratch;
            if (!ReadSource(scratch, count, step, &produced))
                ending = true;
        }
        if (out && produced > 0)
        {
            for (DSP* dsp : m_Dsps)
            {
                if (dsp->m_Bypass || !dsp->m_Active)
                    continue;
                float* result = scratch + (size_t)frames * sc;
                dsp->RunEffect(scratch, result, produced, sc);
                std::memcpy(scratch, result, sizeof(float) * produced * sc);
            }
            float gains[8 * 8];
            ComputeGains(outChannels, gains);
            float* o = out + (size_t)begin * outChannels;
            if (sc == 1 && outChannels == 2)
            {
                const float gl = gains[0], gr = gains[1];
                for (int i = 0; i < produced; ++i)
                {
                    o[2 * i] += source[i] * gl;
                    o[2 * i + 1] += source[i] * gr;
                }
            }
            else if (sc == 2 && outChannels == 2)
            {
                const float ll = gains[0], lr = gains[1], rl = gains[2], rr = gains[3];
                for (int i = 0; i < produced; ++i)
                {
                    const float l = source[2 * i], r = source[2 * i + 1];
                    o[2 * i] += l * ll + r * rl;
                    o[2 * i + 1] += l * lr + r * rr;
                }
            }
            else
            {
                for (int i = 0; i < produced; ++i)
                    for (int s = 0; s < sc; ++s)
                        for (int c = 0; c < outChannels; ++c)
                            o[i * outChannels + c] += source[i * sc + s] * gains[s * outChannels + c];
            }
        }
    }
    if (ending)
    {
        m_State = State::kEnded;
        m_System->m_Ended.push_back(this);
    }
    else if (pausing)
    {
        m_Paused = true;
        m_Delay[DELAYTYPE_DSPCLOCK_PAUSE] = 0;
    }
}
} // namespace host::audio

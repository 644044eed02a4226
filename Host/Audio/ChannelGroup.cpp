#include "Host/Audio/ChannelGroup.h"
#include "Host/Audio/Faults.h"
#include "Host/Audio/Spectrum.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Host/Audio/Channel.h"
#include "Host/Audio/DSP.h"
#include "Host/Audio/KitInternal.h"
#include "Host/Audio/System.h"

namespace host::audio
{
namespace
{
constexpr size_t kCaptureFrames = 16384;
} // namespace

ChannelGroup::ChannelGroup(System* system, const char* name) : m_System(system)
{
    std::strncpy(m_Name, name ? name : "", sizeof m_Name - 1);
}

ChannelGroup::~ChannelGroup() = default;

RESULT ChannelGroup::release()
{
    if (this == m_System->m_Master)
        return ERR_INVALID_PARAM;
    m_System->RemoveGroup(this);
    return OK;
}

RESULT ChannelGroup::getSystemObject(System** system)
{
    if (!system)
        return ERR_INVALID_PARAM;
    *system = m_System;
    return OK;
}

bool ChannelGroup::IsAncestorOf(const ChannelGroup* group) const
{
    for (const ChannelGroup* g = group; g; g = g->m_Parent)
        if (g == this)
            return true;
    return false;
}

void ChannelGroup::Detach()
{
    if (!m_Parent)
        return;
    EraseValue(m_Parent->m_Children, this);
    m_Head->disconnectFrom(m_Parent->m_Mix);
    m_Parent = nullptr;
    m_HeadOutput = nullptr;
}

RESULT ChannelGroup::addGroup(ChannelGroup* group)
{
    KIT_FAULT_POINT("ChannelGroup::addGroup");
    if (!group || group->m_System != m_System || group == m_System->m_Master || group->IsAncestorOf(this))
        return ERR_INVALID_PARAM;
    if (group->m_Parent == this)
        return OK;
    group->Detach();
    const RESULT r = m_Mix->addInput(group->m_Head, &group->m_HeadOutput);
    if (r != OK)
        return r;
    group->m_Parent = this;
    m_Children.push_back(group);
    return OK;
}

RESULT ChannelGroup::getNumGroups(int* numgroups)
{
    if (!numgroups)
        return ERR_INVALID_PARAM;
    *numgroups = (int)m_Children.size();
    return OK;
}

RESULT ChannelGroup::getGroup(int index, ChannelGroup** group)
{
    if (!group)
        return ERR_INVALID_PARAM;
    *group = nullptr;
    if (index < 0 || index >= (int)m_Children.size())
        return ERR_INVALID_PARAM;
    *group = m_Children[index];
    return OK;
}

RESULT ChannelGroup::getParentGroup(ChannelGroup** group)
{
    if (!group)
        return ERR_INVALID_PARAM;
    *group = m_Parent;
    return OK;
}

RESULT ChannelGroup::getNumChannels(int* numchannels)
{
    if (!numchannels)
        return ERR_INVALID_PARAM;
    *numchannels = (int)m_Channels.size();
    return OK;
}

RESULT ChannelGroup::getChannel(int index, Channel** channel)
{
    if (!channel)
        return ERR_INVALID_PARAM;
    *channel = nullptr;
    if (index < 0 || index >= (int)m_Channels.size())
        return ERR_INVALID_PARAM;
    *channel = m_Channels[index];
    return OK;
}

RESULT ChannelGroup::getName(char* name, int namelen)
{
    if (!name || namelen <= 0)
        return ERR_INVALID_PARAM;
    std::strncpy(name, m_Name, (size_t)namelen - 1);
    name[namelen - 1] = 0;
    return OK;
}

RESULT ChannelGroup::getDSPHead(DSP** dsp)
{
    if (!dsp)
        return ERR_INVALID_PARAM;
    *dsp = m_Head;
    return OK;
}

RESULT ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    if (connection)
        *connection = nullptr;
    if (!dsp || dsp->m_System != m_System || dsp->m_Role != DSP::Role::kUnit)
        return ERR_INVALID_PARAM;
    dsp->remove();
    DSP* former = nullptr;
    DSPConnection* formerConnection = nullptr;
    if (m_Head->getInput(0, &former, &formerConnection) != OK)
        return ERR_INTERNAL;
    const float mix = formerConnection->m_Mix;
    m_Head->disconnectFrom(former);
    RESULT r = m_Head->addInput(dsp, connection);
    if (r == OK)
    {
        DSPConnection* below = nullptr;
        r = dsp->addInput(former, &below);
        if (r == OK)
            below->m_Mix = mix;
    }
    return r;
}

RESULT ChannelGroup::setVolume(float volume)
{
    if (IsBadFloat(volume))
        return ERR_INVALID_FLOAT;
    m_Volume = std::max(volume, 0.0f);
    return OK;
}

RESULT ChannelGroup::getVolume(float* volume)
{
    if (!volume)
        return ERR_INVALID_PARAM;
    *volume = m_Volume;
    return OK;
}

RESULT ChannelGroup::setPitch(float pitch)
{
    if (IsBadFloat(pitch))
        return ERR_INVALID_FLOAT;
    m_Pitch = pitch;
    return OK;
}

RESULT ChannelGroup::getPitch(float* pitch)
{
    if (!pitch)
        return ERR_INVALID_PARAM;
    *pitch = m_Pitch;
    return OK;
}

RESULT ChannelGroup::setMute(bool mute)
{
    m_Mute = mute;
    return OK;
}

RESULT ChannelGroup::getMute(bool* mute)
{
    if (!mute)
        return ERR_INVALID_PARAM;
    *mute = m_Mute;
    return OK;
}

RESULT ChannelGroup::setPaused(bool paused)
{
    m_Paused = paused;
    return OK;
}

RESULT ChannelGroup::getPaused(bool* paused)
{
    if (!paused)
        return ERR_INVALID_PARAM;
    *paused = m_Paused;
    return OK;
}

RESULT ChannelGroup::setAudibilityFactor(float factor)
{
    if (IsBadFloat(factor))
        return ERR_INVALID_FLOAT;
    m_Audibility = std::max(factor, 0.0f);
    return OK;
}

RESULT ChannelGroup::getAudibilityFactor(float* factor)
{
    if (!factor)
        return ERR_INVALID_PARAM;
    *factor = m_Audibility;
    return OK;
}

RESULT ChannelGroup::stop()
{
    for (ChannelGroup* child : List<ChannelGroup*>(m_Children))
        child->stop();
    while (!m_Channels.empty())
        m_Channels.back()->stop();
    return OK;
}

bool ChannelGroup::EffectivelyPaused() const
{
    for (const ChannelGroup* g = this; g; g = g->m_Parent)
        if (g->m_Paused)
            return true;
    return false;
}

float ChannelGroup::Audibility() const
{
    float a = 1.0f;
    for (const ChannelGroup* g = this; g; g = g->m_Parent)
        a *= g->m_Mute ? 0.0f : g->m_Volume * g->m_Audibility;
    return a;
}

float ChannelGroup::PitchFactor() const
{
    float p = 1.0f;
    for (const ChannelGroup* g = this; g; g = g->m_Parent)
        p *= g->m_Pitch;
    return p;
}

void ChannelGroup::Capture(const float* block, int frames, int channels)
{
    if (m_Capture.empty())
        return;
    if (m_CaptureChannels != channels)
    {
        std::fill(m_Capture.begin(), m_Capture.end(), 0.0f);
        m_Capture.resize(kCaptureFrames * channels);
        m_CaptureChannels = channels;
        m_CaptureWrite = 0;
    }
    for (int f = 0; f < frames; ++f)
    {
        std::memcpy(&m_Capture[m_CaptureWrite * channels], block + (size_t)f * channels, sizeof(float) * channels);
        m_CaptureWrite = (m_CaptureWrite + 1) % kCaptureFrames;
    }
}

RESULT ChannelGroup::getWaveData(float* wavearray, int numvalues, int channeloffset)
{
    const int channels = m_System->OutputChannels();
    if (!wavearray || numvalues <= 0 || numvalues > (int)kCaptureFrames || channeloffset < 0 || channeloffset >= channels)
        return ERR_INVALID_PARAM;
    if (m_Capture.empty())
    {
        // Capturing starts with the first request; until a block has passed it reads silence.
        m_Capture.assign(kCaptureFrames * channels, 0.0f);
        m_CaptureChannels = channels;
        m_CaptureWrite = 0;
    }
    const size_t start = (m_CaptureWrite + kCaptureFrames - (size_t)numvalues) % kCaptureFrames;
    for (int i = 0; i < numvalues; ++i)
        wavearray[i] = m_Capture[((start + i) % kCaptureFrames) * m_CaptureChannels + channeloffset];
    return OK;
}

RESULT ChannelGroup::getSpectrum(float* spectrumarray, int numvalues, int channeloffset, int windowtype)
{
    if (!spectrumarray || numvalues < 64 || numvalues > 8192 || (numvalues & (numvalues - 1)) || windowtype < 0 || windowtype > 5)
        return ERR_INVALID_PARAM;
    const int n = numvalues * 2;
    // One block: the captured samples, then the FFT's work space.
    float* samples = static_cast<float*>(KitAlloc(sizeof(float) * n + sizeof(double) * 2 * n, MEMORY_NORMAL, "getSpectrum"));
    if (!samples)
        return ERR_MEMORY;
    const RESULT r = getWaveData(samples, n, channeloffset);
    if (r == OK)
        Spectrum(samples, n, windowtype, reinterpret_cast<double*>(samples + n), spectrumarray);
    KitFree(samples, MEMORY_NORMAL, "getSpectrum");
    return r;
}

RESULT ChannelGroup::setUserData(void* userdata)
{
    m_UserData = userdata;
    return OK;
}

RESULT ChannelGroup::getUserData(void** userdata)
{
    if (!userdata)
        return ERR_INVALID_PARAM;
    *userdata = m_UserData;
    return OK;
}
} // namespace host::audio

#include "Host/Media/AudioProcessing.h"
#include <algorithm>
#include <cstring>
#include <deque>
#include "Host/Audio/ChannelGroup.h"
#include "Host/Audio/Channel.h"
#include "Host/Audio/DSP.h"
#include "Host/Audio/System.h"
#include "Host/Media/Asset.h"

namespace host::media
{
// ---- taps ----

OSStatus MTAudioProcessingTapCreate(const void*, const MTAudioProcessingTapCallbacks* callbacks, MTAudioProcessingTapFlags flags, MTAudioProcessingTapRef* tapOut)
{
    if (tapOut == nullptr)
        return kMTAudioProcessingTapError_InvalidArgument;
    *tapOut = nullptr;
    const MTAudioProcessingTapFlags effects = kMTAudioProcessingTapCreationFlag_PreEffects | kMTAudioProcessingTapCreationFlag_PostEffects;
    // Exactly one of the two stages, and a process callback to run.
    if (callbacks == nullptr || callbacks->version != kMTAudioProcessingTapCallbacksVersion_0 || callbacks->process == nullptr || (flags & effects) == 0 || (flags & effects) == effects)
        return kMTAudioProcessingTapError_InvalidArgument;
    auto* tap = new MTAudioProcessingTap;
    tap->m_Callbacks = *callbacks;
    tap->m_Flags = flags;
    if (callbacks->init != nullptr)
        callbacks->init(tap, callbacks->clientInfo, &tap->m_Storage);
    *tapOut = tap;
    return noErr;
}

MTAudioProcessingTapRef MTAudioProcessingTapRetain(MTAudioProcessingTapRef tap)
{
    if (tap != nullptr)
        tap->m_References.fetch_add(1, std::memory_order_relaxed);
    return tap;
}

void MTAudioProcessingTapRelease(MTAudioProcessingTapRef tap)
{
    if (tap == nullptr || tap->m_References.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (tap->m_Prepared && tap->m_Callbacks.unprepare != nullptr)
        tap->m_Callbacks.unprepare(tap);
    if (tap->m_Callbacks.finalize != nullptr)
        tap->m_Callbacks.finalize(tap);
    delete tap;
}

void* MTAudioProcessingTapGetStorage(MTAudioProcessingTapRef tap)
{
    return tap != nullptr ? tap->GetStorage() : nullptr;
}

void MTAudioProcessingTap::Prepare(int64_t maxFrames, const AudioStreamBasicDescription& format)
{
    if (m_Prepared && m_MaxFrames >= maxFrames && m_Format.mChannelsPerFrame == format.mChannelsPerFrame && m_Format.mSampleRate == format.mSampleRate)
        return;
    if (m_Prepared && m_Callbacks.unprepare != nullptr)
        m_Callbacks.unprepare(this);
    m_MaxFrames = maxFrames;
    m_Format = format;
    m_Prepared = true;
    if (m_Callbacks.prepare != nullptr)
        m_Callbacks.prepare(this, maxFrames, &format);
}

void MTAudioProcessingTap::Process(int64_t frames, const TapSourceAudio& source, AudioBufferList& out, int64_t& framesOut)
{
    framesOut = 0;
    MTAudioProcessingTapFlags flagsOut = 0;
    m_Source = &source;
    m_Callbacks.process(this, frames, source.flags, &out, &framesOut, &flagsOut);
    m_Source = nullptr;
}

OSStatus MTAudioProcessingTapGetSourceAudio(MTAudioProcessingTapRef tap, int64_t numberFrames, AudioBufferList* bufferListInOut, MTAudioProcessingTapFlags* flagsOut, CMTimeRange* timeRangeOut, int64_t* numberFramesOut)
{
    if (tap == nullptr || bufferListInOut == nullptr)
        return kMTAudioProcessingTapError_InvalidArgument;
    if (tap->m_Source == nullptr)
        return kMTAudioProcessingTapError_NotInProcess;
    const TapSourceAudio& source = *tap->m_Source;
    const int64_t n = std::max<int64_t>(0, std::min(numberFrames, source.frames));
    const uint32_t buffers = std::min(bufferListInOut->NumberBuffers(), source.source->NumberBuffers());
    for (uint32_t b = 0; b < buffers; ++b)
    {
        AudioBuffer& dst = bufferListInOut->mBuffers[b];
        const AudioBuffer& src = source.source->mBuffers[b];
        // A buffer the tap gives without memory is pointed at the source's.
        const size_t bytes = size_t(n) * 4;
        if (dst.mData == nullptr)
            dst.mData = src.mData;
        else
            std::memmove(dst.mData, src.mData, std::min<size_t>(bytes, dst.mDataByteSize ? dst.mDataByteSize : bytes));
        dst.mDataByteSize = uint32_t(bytes);
    }
    if (flagsOut != nullptr)
        *flagsOut = source.flags;
    if (timeRangeOut != nullptr)
        *timeRangeOut = source.timeRange;
    if (numberFramesOut != nullptr)
        *numberFramesOut = n;
    return noErr;
}

// ---- mixes ----

AVAudioMixInputParameters::~AVAudioMixInputParameters()
{
    MTAudioProcessingTapRelease(m_Tap);
}

float AVAudioMixInputParameters::VolumeAtTime(CMTime time) const
{
    float volume = 1.0f;
    for (const auto& [at, v] : m_Volumes)
        if (CMTimeCompare(at, time) <= 0)
            volume = v;
    return volume;
}

std::shared_ptr<AVMutableAudioMixInputParameters> AVMutableAudioMixInputParameters::audioMixInputParametersWithTrack(const std::shared_ptr<AVAssetTrack>& track)
{
    auto parameters = std::shared_ptr<AVMutableAudioMixInputParameters>(new AVMutableAudioMixInputParameters);
    parameters->m_TrackID = track ? track->trackID() : 0;
    return parameters;
}

void AVMutableAudioMixInputParameters::setVolume(float volume, CMTime atTime)
{
    auto it = std::find_if(m_Volumes.begin(), m_Volumes.end(), [&](const auto& entry) { return CMTimeCompare(entry.first, atTime) == 0; });
    if (it != m_Volumes.end())
        it->second = volume;
    else
    {
        m_Volumes.emplace_back(atTime, volume);
        std::sort(m_Volumes.begin(), m_Volumes.end(), [](const auto& a, const auto& b) { return CMTimeCompare(a.first, b.first) < 0; });
    }
}

void AVMutableAudioMixInputParameters::setAudioTapProcessor(MTAudioProcessingTapRef tap)
{
    MTAudioProcessingTapRetain(tap);
    MTAudioProcessingTapRelease(m_Tap);
    m_Tap = tap;
}

const AVAudioMixInputParameters* AVAudioMix::ParametersForTrack(int32_t trackID) const
{
    for (const auto& parameters : m_Parameters)
        if (parameters && parameters->trackID() == trackID)
            return parameters.get();
    return nullptr;
}

// ---- direct output ----

namespace
{
// The audio kit side: a stereo generator played on the system, reading what the tracks wrote,
// resampled linearly to the system's rate.
class SystemOutput
{
public:
    explicit SystemOutput(host::audio::System* system) : m_System(system)
    {
        int rate = 48000;
        system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
        m_Rate = rate > 0 ? rate : 48000;
        host::audio::DSP_DESCRIPTION description{};
        std::strncpy(description.name, "Media direct output", sizeof(description.name) - 1);
        description.channels = 2;
        description.read = &SystemOutput::Read;
        if (system->createDSP(&description, &m_DSP) == host::audio::OK && m_DSP != nullptr && m_DSP->setUserData(this) == host::audio::OK)
            system->playDSP(host::audio::CHANNEL_FREE, m_DSP, false, &m_Channel);
    }
    ~SystemOutput()
    {
        if (m_DSP != nullptr)
            m_DSP->release();
    }
    host::audio::System* GetSystem() const { return m_System; }

    void Write(const float* const* planes, uint32_t channels, uint32_t frames, double sampleRate)
    {
        if (channels == 0 || sampleRate <= 0)
            return;
        std::lock_guard<std::mutex> lock(m_Lock);
        const double step = sampleRate / m_Rate;
        // The phase carries across writes so the resampling has no seams.
        for (; m_Phase < double(frames); m_Phase += step)
        {
            const uint32_t i = uint32_t(m_Phase);
            const double f = m_Phase - i;
            for (uint32_t c = 0; c < 2; ++c)
            {
                const float* p = planes[std::min(c, channels - 1)];
                const float a = i == 0 ? (m_HaveLast ? m_Last[c] : p[0]) : p[i - 1];
                const float b = p[i];
                m_Ring.push_back(float(a + (b - a) * f));
            }
        }
        m_Phase -= double(frames);
        for (uint32_t c = 0; c < 2; ++c)
            m_Last[c] = planes[std::min(c, channels - 1)][frames - 1];
        m_HaveLast = frames > 0;
        // More than two seconds behind: the oldest goes.
        const size_t cap = size_t(m_Rate) * 2 * 2;
        if (m_Ring.size() > cap)
            m_Ring.erase(m_Ring.begin(), m_Ring.begin() + ptrdiff_t(m_Ring.size() - cap));
    }

private:
    static host::audio::RESULT Read(host::audio::DSP_STATE* state, float*, float* out, unsigned length, int, int outchannels)
    {
        void* user = nullptr;
        state->instance->getUserData(&user);
        auto* self = static_cast<SystemOutput*>(user);
        std::lock_guard<std::mutex> lock(self->m_Lock);
        for (unsigned i = 0; i < length; ++i)
            for (int c = 0; c < outchannels; ++c)
            {
                float v = 0;
                if (c < 2 && self->m_Ring.size() >= 2)
                    v = self->m_Ring[size_t(c)];
                out[size_t(i) * outchannels + c] = v;
            }
        const size_t taken = std::min<size_t>(self->m_Ring.size() / 2, length) * 2;
        self->m_Ring.erase(self->m_Ring.begin(), self->m_Ring.begin() + ptrdiff_t(taken));
        return host::audio::OK;
    }

    host::audio::System* m_System;
    host::audio::DSP* m_DSP = nullptr;
    host::audio::Channel* m_Channel = nullptr;
    int m_Rate = 48000;
    std::mutex m_Lock;
    std::deque<float> m_Ring;
    double m_Phase = 0;
    float m_Last[2] = {0, 0};
    bool m_HaveLast = false;
};

std::mutex gOutputLock;
DirectAudioSink* gSink = nullptr;
host::audio::System* gSystem = nullptr;
std::unique_ptr<SystemOutput> gSystemOutput;
} // namespace

void SetDirectAudioSink(DirectAudioSink* sink)
{
    std::lock_guard<std::mutex> lock(gOutputLock);
    gSink = sink;
}

void SetDirectAudioSystem(host::audio::System* system)
{
    std::lock_guard<std::mutex> lock(gOutputLock);
    if (gSystem == system)
        return;
    gSystemOutput.reset();
    gSystem = system;
}

host::audio::System* GetDirectAudioSystem()
{
    std::lock_guard<std::mutex> lock(gOutputLock);
    return gSystem;
}

// The system's channel is taken only once something plays audio, on the main thread (the audio
// kit's calls belong there).
void PrepareDirectAudioOutput()
{
    std::lock_guard<std::mutex> lock(gOutputLock);
    if (gSystem != nullptr && !gSystemOutput)
        gSystemOutput = std::make_unique<SystemOutput>(gSystem);
}

// The kit's audio thread hands every played batch here.
void WriteDirectAudio(int32_t trackID, const float* const* planes, uint32_t channels, uint32_t frames, double sampleRate)
{
    std::lock_guard<std::mutex> lock(gOutputLock);
    if (gSink != nullptr)
        gSink->Write(trackID, planes, channels, frames, sampleRate);
    else if (gSystemOutput)
        gSystemOutput->Write(planes, channels, frames, sampleRate);
}
} // namespace host::media

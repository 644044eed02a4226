#include "Modules/Audio/Public/AudioSampleProvider.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include "Modules/Audio/Bindings/AudioModuleScriptingClasses.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/Word.h"

namespace
{
struct Registry
{
    ReadWriteSpinLock lock;
    std::map<uint32_t, AudioSampleProvider*> providers;
};

Registry& GetRegistry()
{
    static Registry registry;
    return registry;
}

std::atomic<uint32_t> s_NextID{0};

uint32_t NextProviderID()
{
    uint32_t id = s_NextID.fetch_add(1) + 1;
    while (id == 0)
        id = s_NextID.fetch_add(1) + 1;
    return id;
}

// The crossfade window: w[i] = 0.5 - 0.5 cos(i pi / 64), w[64] = 1.
const float* CrossfadeWindow()
{
    static const struct Window
    {
        float w[AudioSampleProvider::kFadeFrames + 1];
        Window()
        {
            for (uint32_t i = 0; i < AudioSampleProvider::kFadeFrames; ++i)
                w[i] = float(0.5 - 0.5 * std::cos(double(i) * M_PI / double(AudioSampleProvider::kFadeFrames)));
            w[AudioSampleProvider::kFadeFrames] = 1.0f;
        }
    } window;
    return window.w;
}

// The window's gain at `position` of `length`, between the table's entries linearly.
float WindowGain(size_t position, size_t length)
{
    const float* w = CrossfadeWindow();
    const float at = float(position) * float(AudioSampleProvider::kFadeFrames) / float(length);
    const size_t i = std::min(size_t(at), size_t(AudioSampleProvider::kFadeFrames - 1));
    const float f = at - float(i);
    return w[i] + (w[i + 1] - w[i]) * f;
}

// Mixes `count` samples of `incoming` into `out` (frames of `channels`): the old fades out as the new fades in.
void Crossfade(float* out, const float* incoming, size_t count, size_t channels)
{
    const size_t frames = count / channels;
    for (size_t f = 0; f < frames; ++f)
    {
        const float in = WindowGain(f, frames);
        for (size_t c = 0; c < channels; ++c)
        {
            float& sample = out[f * channels + c];
            sample = sample * (1.0f - in) + incoming[f * channels + c] * in;
        }
    }
}

ScriptingMethodPtr ProviderMethod(ScriptingMethodPtr AudioModuleScriptingClasses::*member)
{
    AudioModuleScriptingClasses* table = PeekAudioModuleScriptingClasses();
    return table ? table->*member : nullptr;
}
} // namespace

// ---- The registry ----

uint32_t AudioSampleProvider::Create(uint16_t channelCount, uint32_t sampleRate)
{
    void* storage = VX_MALLOC_ALIGNED(kMemAudio, sizeof(AudioSampleProvider), 64);
    AudioSampleProvider* provider = new (storage) AudioSampleProvider(channelCount, sampleRate);
    Registry& registry = GetRegistry();
    ReadWriteSpinLock::AutoWriteLock lock(registry.lock);
    registry.providers[provider->GetID()] = provider;
    return provider->GetID();
}

AudioSampleProvider* AudioSampleProvider::Find(uint32_t id)
{
    Registry& registry = GetRegistry();
    ReadWriteSpinLock::AutoReadLock lock(registry.lock);
    auto found = registry.providers.find(id);
    if (found == registry.providers.end())
        return nullptr;
    found->second->AddRef();
    return found->second;
}

bool AudioSampleProvider::Destroy(uint32_t id)
{
    AudioSampleProvider* provider = nullptr;
    {
        Registry& registry = GetRegistry();
        ReadWriteSpinLock::AutoWriteLock lock(registry.lock);
        auto found = registry.providers.find(id);
        if (found == registry.providers.end())
            return false;
        provider = found->second;
        registry.providers.erase(found);
    }
    provider->Release();
    return true;
}

// ---- The provider ----

AudioSampleProvider::AudioSampleProvider(uint16_t channelCount, uint32_t sampleRate)
    : ThreadSharedObject(kMemAudio), m_ID(NextProviderID()), m_ChannelCount(channelCount), m_SampleRate(sampleRate), m_Ring(kMemAudio),
      m_RingChannelCount(channelCount), m_History(kMemAudio), m_SpareChunk(kMemAudio)
{
    m_Ring.resize_initialized(size_t(channelCount) * sampleRate, 0.0f);
    m_History.emplace_back().set_memory_label(kMemAudio);
}

AudioSampleProvider::~AudioSampleProvider()
{
    if (m_ManagedObject.HasHandle())
        ScriptingGCHandleReleaseAndClear(m_ManagedObject);
}

void AudioSampleProvider::SetSpeed(float speed)
{
    if (speed >= 0.0f)
        m_Speed.store(speed);
}

void AudioSampleProvider::SetSilenceFill(bool on)
{
    if (on != m_SilenceFill)
        m_FadedOut = true;
    m_SilenceFill = on;
}

void AudioSampleProvider::SetFramesAvailableCallback(FramesCallback* callback, void* userData)
{
    m_AvailableCallback = callback;
    m_AvailableUserData = userData;
}

void AudioSampleProvider::SetOverflowCallback(FramesCallback* callback, void* userData)
{
    m_OverflowCallback = callback;
    m_OverflowUserData = userData;
}

void AudioSampleProvider::SetScriptingObject(ScriptingObjectPtr object)
{
    if (m_ManagedObject.HasHandle())
        ScriptingGCHandleReleaseAndClear(m_ManagedObject);
    m_Domain = nullptr;
    if (object == nullptr)
        return;
    ScriptingGCHandleAcquireWeak(m_ManagedObject, object);
    m_Domain = GetScriptingDomain();
}

uint64_t AudioSampleProvider::Readable() const { return m_WriteCounter.load(std::memory_order_acquire) - m_ReadCounter.load(std::memory_order_acquire); }

uint32_t AudioSampleProvider::GetFreeSampleFrameCount() const
{
    if (m_ChannelCount == 0)
        return 0;
    return uint32_t((m_Ring.size() - Readable()) / m_ChannelCount);
}

uint32_t AudioSampleProvider::GetAvailableSampleFrameCount() const
{
    if (m_ChannelCount == 0)
        return 0;
    int64_t frames = int64_t(Readable() / m_ChannelCount) - m_FramesToSkip.load();
    if (!m_FadedOut)
        frames -= kFadeFrames;
    return uint32_t(std::max<int64_t>(frames, 0));
}

void AudioSampleProvider::SkipSampleFrames(uint32_t frames) { m_FramesToSkip.fetch_add(int32_t(frames)); }

void AudioSampleProvider::SkipQueuedSampleFrames()
{
    if (m_ChannelCount == 0)
        return;
    int32_t seen = m_FramesToSkip.load();
    while (!m_FramesToSkip.compare_exchange_weak(seen, int32_t(Readable() / m_ChannelCount)))
    {
    }
}

size_t AudioSampleProvider::WriteRing(const float* samples, size_t count)
{
    const size_t capacity = m_Ring.size();
    size_t written = 0;
    while (written < count)
    {
        const uint64_t write = m_WriteCounter.load(std::memory_order_acquire);
        const uint64_t free = capacity - (write - m_ReadCounter.load(std::memory_order_acquire));
        const size_t at = size_t(write % capacity);
        const size_t piece = std::min({count - written, size_t(free), capacity - at});
        if (piece == 0)
            break;
        std::memcpy(&m_Ring[at], samples + written, piece * sizeof(float));
        m_WriteCounter.fetch_add(piece, std::memory_order_acq_rel);
        written += piece;
    }
    return written;
}

size_t AudioSampleProvider::ReadRing(float* out, size_t count)
{
    const size_t capacity = m_Ring.size();
    size_t read = 0;
    while (read < count)
    {
        const uint64_t from = m_ReadCounter.load(std::memory_order_acquire);
        const size_t at = size_t(from % capacity);
        const size_t piece = std::min({count - read, size_t(m_WriteCounter.load(std::memory_order_acquire) - from), capacity - at});
        if (piece == 0)
            break;
        std::memcpy(out + read, &m_Ring[at], piece * sizeof(float));
        m_ReadCounter.fetch_add(piece, std::memory_order_acq_rel);
        read += piece;
    }
    return read;
}

size_t AudioSampleProvider::SkipRing(size_t count)
{
    const size_t skipped = size_t(std::min<uint64_t>(count, Readable()));
    m_ReadCounter.fetch_add(skipped, std::memory_order_acq_rel);
    return skipped;
}

uint32_t AudioSampleProvider::QueueSampleFrames(const float* samples, size_t sampleCount)
{
    if (samples == nullptr || !m_QueueingEnabled.load() || m_ChannelCount == 0)
        return 0;
    const size_t offered = sampleCount - sampleCount % m_ChannelCount;
    if (offered == 0)
        return 0;
    const uint32_t freeBefore = GetFreeSampleFrameCount();
    const size_t written = WriteRing(samples, offered);
    const uint32_t freeAfter = GetFreeSampleFrameCount();
    const uint32_t threshold = m_FreeFrameThreshold;
    const bool crossed = freeBefore > threshold && freeAfter <= threshold;
    const bool raised = freeBefore <= threshold && threshold > m_LastNotifiedThreshold && freeAfter <= threshold;
    if (crossed || raised)
    {
        m_LastNotifiedThreshold = threshold;
        NotifyFramesAvailable(GetAvailableSampleFrameCount());
    }
    if (written < offered)
        NotifyOverflow(uint32_t((offered - written) / m_ChannelCount));
    return uint32_t(written / m_ChannelCount);
}

void AudioSampleProvider::NotifyFramesAvailable(uint32_t frames)
{
    if (m_AvailableCallback)
        m_AvailableCallback(m_AvailableUserData, m_ID, frames);
    if (!m_ScriptNotifications || !m_ManagedObject.HasHandle())
        return;
    ScriptingMethodPtr method = ProviderMethod(&AudioModuleScriptingClasses::audioSampleProvider_InvokeSampleFramesAvailable);
    ScriptingObjectPtr object = ScriptingGCHandleResolve(m_ManagedObject);
    if (method == nullptr || object == nullptr)
        return;
    ScriptingThreadAttachScope attached(m_Domain);
    ScriptingInvocation invocation(object, method);
    invocation.arguments.AddInt(int32_t(frames));
    invocation.Invoke();
}

void AudioSampleProvider::NotifyOverflow(uint32_t frames)
{
    if (m_OverflowCallback)
        m_OverflowCallback(m_OverflowUserData, m_ID, frames);
    ScriptingMethodPtr method = ProviderMethod(&AudioModuleScriptingClasses::audioSampleProvider_InvokeSampleFramesOverflow);
    ScriptingObjectPtr object = m_ManagedObject.HasHandle() ? ScriptingGCHandleResolve(m_ManagedObject) : nullptr;
    if (method != nullptr && object != nullptr)
    {
        ScriptingThreadAttachScope attached(m_Domain);
        ScriptingInvocation invocation(object, method);
        invocation.arguments.AddInt(int32_t(frames));
        invocation.Invoke();
    }
    WarningString(Format("AudioSampleProvider buffer overflow. %u sample frames discarded.", frames).c_str());
}

// ---- Consuming ----

void AudioSampleProvider::Fade(float* samples, size_t frames, bool in) const
{
    for (size_t f = 0; f < frames; ++f)
    {
        const float gain = in ? WindowGain(f, frames) : 1.0f - WindowGain(f, frames);
        for (size_t c = 0; c < m_ChannelCount; ++c)
            samples[f * m_ChannelCount + c] *= gain;
    }
}

uint32_t AudioSampleProvider::ConsumeSampleFrames(float* out, size_t sampleCount)
{
    const size_t ch = m_ChannelCount;
    if (ch == 0 || sampleCount / ch == 0)
        return 0;
    const size_t blockSamples = sampleCount - sampleCount % ch;
    if (Readable() == 0)
    {
        if (!m_SilenceFill)
            return 0;
        std::fill(out, out + blockSamples, 0.0f);
        return uint32_t(blockSamples / ch);
    }
    size_t start = 0, end = blockSamples;
    const int32_t toSkip = m_FramesToSkip.load();
    if (toSkip > 0)
    {
        size_t readFrames = 0;
        if (!m_FadedOut)
        {
            readFrames = ReadAtSpeed(out, std::min<size_t>(kFadeFrames, size_t(toSkip)) * ch) / ch;
            Fade(out, readFrames, false);
            m_FadedOut = true;
            start = readFrames * ch;
        }
        const size_t rest = size_t(toSkip) - std::min(size_t(toSkip), readFrames);
        const size_t skippedFrames = SkipRing(rest * ch) / ch;
        m_FramesToSkip.fetch_sub(int32_t(readFrames + skippedFrames));
    }
    else if (m_ConsumingEnabled.load() && m_FadedOut)
    {
        const size_t silent = std::min(end - start, size_t(kFadeFrames) * ch);
        std::fill(out + start, out + start + silent, 0.0f);
        start += silent;
    }

    size_t read = 0;
    bool ranDry = true;
    if (m_ConsumingEnabled.load())
    {
        read = ReadAtSpeed(out + start, end - start);
        ranDry = Readable() == 0;
    }
    const size_t readFrames = read / ch;
    if (read > 0 && m_FadedOut)
    {
        Fade(out + start, std::min<size_t>(kFadeFrames, readFrames), true);
        m_FadedOut = false;
    }
    if (read < end - start || ranDry)
    {
        const size_t tail = std::min<size_t>(kFadeFrames, readFrames);
        Fade(out + start + read - tail * ch, tail, false);
        m_FadedOut = true;
        if (read < end - start)
        {
            if (m_SilenceFill)
                std::fill(out + start + read, out + end, 0.0f);
            else
                end = start + read;
        }
    }
    return uint32_t(end / ch);
}

// ---- Reading at a speed ----

uint64_t AudioSampleProvider::NextRandom()
{
    const uint64_t v = uint64_t(int64_t(m_Seed) * 1103515245ll + 12345ll);
    m_Seed = int32_t(uint32_t(v));
    return v;
}

size_t AudioSampleProvider::HistoryTotal() const
{
    size_t total = 0;
    for (const dynamic_array<float>& chunk : m_History)
        total += chunk.size();
    return total;
}

void AudioSampleProvider::CopyHistory(size_t from, size_t count, float* out) const
{
    for (const dynamic_array<float>& chunk : m_History)
    {
        if (count == 0)
            break;
        if (from >= chunk.size())
        {
            from -= chunk.size();
            continue;
        }
        const size_t piece = std::min(count, chunk.size() - from);
        std::memcpy(out, chunk.data() + from, piece * sizeof(float));
        out += piece;
        count -= piece;
        from = 0;
    }
}

void AudioSampleProvider::DropHistory()
{
    m_History.clear();
    m_History.emplace_back().set_memory_label(kMemAudio);
}

size_t AudioSampleProvider::ReadAtSpeed(float* out, size_t count)
{
    const float speed = m_Speed.load();
    if (speed == 0.0f || count == 0)
        return 0;
    if (speed == 1.0f)
    {
        DropHistory();
        m_SpliceAccumulator = 0;
        m_Seed = 0;
        return ReadRing(out, count);
    }
    const size_t frames = count / m_ChannelCount;
    const size_t need = m_ChannelCount * size_t(speed * float(frames));
    if (need == count)
        return ReadRing(out, count);
    return speed > 1.0f ? ReadFaster(out, count, speed, need) : ReadSlower(out, count, speed, need);
}

// The chunk's surplus over the request is dropped at one pseudo-random splice.
size_t AudioSampleProvider::ReadFaster(float* out, size_t count, float speed, size_t need)
{
    const size_t ch = m_ChannelCount;
    DropHistory();
    dynamic_array<float>& chunk = m_History.back();
    chunk.resize_uninitialized(need);
    const size_t n = ReadRing(chunk.data(), need);
    chunk.resize_uninitialized(n);
    const size_t r = std::min(count, n);
    const size_t o = std::min(r, ch * size_t(float(kFadeFrames) * (speed - 0.5f)));
    const uint64_t v = NextRandom();
    const size_t t = r == o ? 0 : ch * size_t(v % uint64_t((r - o) / ch));
    const size_t tail = n - (r - t);
    std::memcpy(out, chunk.data(), t * sizeof(float));
    std::memcpy(out + t, chunk.data() + t, o * sizeof(float));
    Crossfade(out + t, chunk.data() + tail, o, ch);
    std::memcpy(out + t + o, chunk.data() + tail + o, (r - t - o) * sizeof(float));
    return r;
}

// Recent audio is replayed from pseudo-random points of the history, spliced with crossfades.
size_t AudioSampleProvider::ReadSlower(float* out, size_t count, float speed, size_t need)
{
    const int64_t ch = m_ChannelCount;
    const int64_t r = int64_t(count);
    const int64_t e = int64_t(need);
    const int64_t o = ch * int64_t(speed * 128.0f);
    const int64_t frames = r / ch;
    if (m_History.size() > 1 && r + 2 * e + o < int64_t(HistoryTotal() - m_History[0].size()))
    {
        m_SpareChunk.swap(m_History[0]);
        m_History.erase(m_History.begin());
    }
    dynamic_array<float>& chunk = m_History.emplace_back();
    chunk.set_memory_label(kMemAudio);
    chunk.swap(m_SpareChunk);
    chunk.resize_uninitialized(size_t(e));
    const size_t n = ReadRing(chunk.data(), size_t(e));
    chunk.resize_uninitialized(n);
    m_SpliceAccumulator += n;

    const int64_t total = int64_t(HistoryTotal());
    int64_t a = int64_t(m_SpliceAccumulator);
    int64_t u = std::min(a, r);
    CopyHistory(size_t(total - a), size_t(u), out);
    a -= u;
    dynamic_array<float> piece(kMemTempAlloc);
    while (u < r)
    {
        const uint64_t v = NextRandom();
        const int64_t x = std::max<int64_t>(0, std::min({u, o, total - ch}));
        const int64_t jump = std::min<int64_t>(total - x, o + e + ch * int64_t(v % uint64_t(frames + int64_t(speed * float(frames)))));
        const int64_t c = std::min(jump - x, r - u);
        if (c <= 0)
            break; // too little history to splice from
        piece.resize_uninitialized(size_t(x + c));
        CopyHistory(size_t(total - jump), size_t(x + c), piece.data());
        Crossfade(out + (u - x), piece.data(), size_t(x), size_t(ch));
        std::memcpy(out + u, piece.data() + x, size_t(c) * sizeof(float));
        u += c;
        a = jump - x - c;
    }
    m_SpliceAccumulator = uint64_t(std::max<int64_t>(a, 0));
    return size_t(u);
}

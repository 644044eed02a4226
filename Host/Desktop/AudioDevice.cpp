#include "Host/Desktop/AudioDevice.h"
#include <SDL2/SDL.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include "Host/Desktop/DesktopLibraries.h"

namespace host::desktop
{
SampleRing::SampleRing(size_t capacityFrames) : m_Samples(capacityFrames * kDeviceChannels), m_Capacity(capacityFrames) {}

size_t SampleRing::Queued() const { return (size_t)(m_Written.load(std::memory_order_acquire) - m_Read.load(std::memory_order_acquire)); }

size_t SampleRing::Push(const float* samples, size_t frames)
{
    const uint64_t written = m_Written.load(std::memory_order_relaxed);
    const size_t room = m_Capacity - (size_t)(written - m_Read.load(std::memory_order_acquire));
    const size_t count = std::min(frames, room);
    for (size_t i = 0; i < count; ++i)
    {
        const size_t at = (size_t)((written + i) % m_Capacity) * kDeviceChannels;
        std::memcpy(&m_Samples[at], samples + i * kDeviceChannels, sizeof(float) * kDeviceChannels);
    }
    m_Written.store(written + count, std::memory_order_release);
    return count;
}

size_t SampleRing::Pop(float* out, size_t frames)
{
    const uint64_t read = m_Read.load(std::memory_order_relaxed);
    const size_t count = std::min(frames, (size_t)(m_Written.load(std::memory_order_acquire) - read));
    for (size_t i = 0; i < count; ++i)
    {
        const size_t at = (size_t)((read + i) % m_Capacity) * kDeviceChannels;
        std::memcpy(out + i * kDeviceChannels, &m_Samples[at], sizeof(float) * kDeviceChannels);
    }
    m_Read.store(read + count, std::memory_order_release);
    return count;
}

DeviceFeed::DeviceFeed(size_t capacityFrames, size_t startFrames, Clock clock, void* clockUser)
    : m_Ring(capacityFrames), m_StartFrames(std::min(startFrames, capacityFrames)), m_Clock(clock), m_ClockUser(clockUser)
{
}

void DeviceFeed::Write(const float* samples, uint32_t frames, int channels)
{
    if (channels < 1 || m_Stopped)
        return;
    const float* stereo = samples;
    if (channels != kDeviceChannels)
    {
        // A mono mix plays on both speakers; a wider one keeps its front pair.
        m_Stereo.resize((size_t)frames * kDeviceChannels);
        for (uint32_t i = 0; i < frames; ++i)
        {
            m_Stereo[i * 2] = samples[(size_t)i * channels];
            m_Stereo[i * 2 + 1] = samples[(size_t)i * channels + (channels > 1 ? 1 : 0)];
        }
        stereo = m_Stereo.data();
    }
    size_t done = m_Ring.Push(stereo, frames);
    while (done < frames && !m_Stopped)
    {
        // The device drains a period at a time; a wake-up missed between the check and the wait
        // costs one slice.
        std::unique_lock<std::mutex> lock(m_RoomLock);
        m_Room.wait_for(lock, std::chrono::milliseconds(5));
        lock.unlock();
        done += m_Ring.Push(stereo + done * kDeviceChannels, frames - done);
    }
}

void DeviceFeed::Drain(double seconds)
{
    m_Draining = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::unique_lock<std::mutex> lock(m_RoomLock);
    while (m_Ring.Queued() > 0 && std::chrono::steady_clock::now() < deadline)
        m_Room.wait_for(lock, std::chrono::milliseconds(5));
}

void DeviceFeed::Stop()
{
    m_Stopped = true;
    m_Room.notify_all();
}

void DeviceFeed::Fill(float* out, size_t frames)
{
    if (!m_Playing && (m_Ring.Queued() >= m_StartFrames || (m_Draining && m_Ring.Queued() > 0)))
        m_Playing = m_Started = true;
    const size_t got = m_Playing ? m_Ring.Pop(out, frames) : 0;
    if (got > 0)
        m_Room.notify_one();
    std::fill(out + got * kDeviceChannels, out + frames * kDeviceChannels, 0.0f);
    if (m_Mute)
        std::fill(out, out + got * kDeviceChannels, 0.0f);
    if (got == frames || !m_Started || m_Draining)
        return;
    m_Playing = false;
    const uint64_t underruns = ++m_Underruns;
    const double now = m_Clock(m_ClockUser);
    if (m_Reported == 0 || now - m_LastReport >= 1.0)
    {
        std::fprintf(stderr, "Audio device: %llu underrun%s (%llu in all)\n", (unsigned long long)(underruns - m_Reported),
                     underruns - m_Reported == 1 ? "" : "s", (unsigned long long)underruns);
        m_Reported = underruns;
        m_LastReport = now;
    }
}

namespace
{
double MonotonicSeconds(void*) { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The start's depth and room for a late frame's catch-up while the device plays on.
constexpr size_t kRingFrames = 16384;

struct Device
{
    DeviceFeed feed{kRingFrames, kDeviceStartFrames, &MonotonicSeconds, nullptr};
    SDL_AudioDeviceID id = 0;
};
// Every device opened stays alive to the process's end: a mixer thread may still be handing it
// a block while it stops.
std::vector<Device*>& Devices()
{
    static auto* devices = new std::vector<Device*>;
    return *devices;
}
Device* gDevice = nullptr;

void Callback(void* user, Uint8* stream, int bytes)
{
    static_cast<DeviceFeed*>(user)->Fill(reinterpret_cast<float*>(stream), (size_t)bytes / (sizeof(float) * kDeviceChannels));
}

bool NoDevice(const char* why)
{
    std::fprintf(stderr, "Audio device: none (%s); the sound is silent\n", why);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
}
} // namespace

bool OpenAudioDevice(bool mute)
{
    CloseAudioDevice();
    std::string missing;
    if (!sdl::Library().Load(&missing))
    {
        std::fprintf(stderr, "Audio device: none (%s); the sound is silent\n", missing.c_str());
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return NoDevice(SDL_GetError());
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver != nullptr && std::strcmp(driver, "dummy") == 0)
        return NoDevice("the dummy driver");
    auto* device = new Device;
    device->feed.SetMute(mute);
    SDL_AudioSpec want{}, have{};
    want.freq = kDeviceRate;
    want.format = AUDIO_F32SYS;
    want.channels = kDeviceChannels;
    want.samples = kDeviceBufferFrames;
    want.callback = &Callback;
    want.userdata = &device->feed;
    // No changes allowed: SDL converts to what the hardware takes, the callback sees this shape.
    device->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device->id == 0)
    {
        const std::string why = SDL_GetError();
        delete device;
        return NoDevice(why.c_str());
    }
    Devices().push_back(device);
    gDevice = device;
    host::audio::SetAutomaticLiveOutput(&device->feed);
    std::fprintf(stderr, "Audio device: %s, %d Hz, %d channels, %u-frame buffer%s\n", driver ? driver : "default", have.freq, have.channels,
                 (unsigned)have.samples, mute ? ", muted" : "");
    SDL_PauseAudioDevice(device->id, 0);
    return true;
}

void CloseAudioDevice()
{
    if (gDevice == nullptr)
        return;
    host::audio::SetAutomaticLiveOutput(nullptr);
    // The last frame's sound is heard; a stalled device holds the stop up no longer than this.
    gDevice->feed.Drain(0.5);
    gDevice->feed.Stop();
    SDL_CloseAudioDevice(gDevice->id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (gDevice->feed.Underruns() > 0)
        std::fprintf(stderr, "Audio device: %llu underruns in all\n", (unsigned long long)gDevice->feed.Underruns());
    gDevice = nullptr;
}

uint64_t GetAudioDeviceUnderruns() { return Devices().empty() ? 0 : Devices().back()->feed.Underruns(); }
} // namespace host::desktop

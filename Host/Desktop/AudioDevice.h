#pragma once
// The speakers: the audio kit's mixer thread hands each block to a ring that the sound
// device's callback drains. The callback never mixes; it only copies what was mixed.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>
#include "Host/Audio/Outputs.h"

namespace host::desktop
{
constexpr int kDeviceRate = 48000;
constexpr int kDeviceChannels = 2;
// The device's period: what one callback asks for at most.
constexpr uint32_t kDeviceBufferFrames = 1024;
// Queued before the device plays, and again after an underrun: enough to ride out a frame or
// two late on a loaded machine (83 ms; about 100 ms with the device's period), no more, so a
// sound still follows its frame closely.
constexpr size_t kDeviceStartFrames = 4000;

// Stereo frames from one producer thread to one consumer thread, without a lock.
class SampleRing
{
public:
    explicit SampleRing(size_t capacityFrames);
    // Producer: appends what fits, returns the frames taken.
    size_t Push(const float* samples, size_t frames);
    // Consumer: takes up to `frames`, returns the frames read.
    size_t Pop(float* out, size_t frames);
    size_t Queued() const;
    size_t Capacity() const { return m_Capacity; }

private:
    std::vector<float> m_Samples;
    size_t m_Capacity;
    std::atomic<uint64_t> m_Written{0}, m_Read{0};
};

// The callback's side: silence until the start's sound is queued, then the ring's frames. A
// period the ring cannot fill is an underrun: it is padded with silence and the queue fills
// to the start's depth again before playing on, so one late frame is one gap, not a crackle
// from then on. Underruns are reported at most once a second while they happen.
class DeviceFeed final : public host::audio::LiveOutput
{
public:
    using Clock = double (*)(void* user);
    DeviceFeed(size_t capacityFrames, size_t startFrames, Clock clock, void* clockUser);

    // Mixer thread. A full ring waits for the device to make room (the mix is never dropped
    // while the device plays); once the device stops, blocks are dropped.
    void Write(const float* samples, uint32_t frames, int channels) override;
    // The device's thread: fills `frames` interleaved stereo frames.
    void Fill(float* out, size_t frames);
    // Lets the device play what is queued, however little, until it is played or `seconds`
    // have passed; then ends the waits for room: the device plays no more.
    void Drain(double seconds);
    void Stop();
    void SetMute(bool mute) { m_Mute = mute; }

    uint64_t Underruns() const { return m_Underruns; }

private:
    SampleRing m_Ring;
    const size_t m_StartFrames;
    Clock m_Clock;
    void* m_ClockUser;
    std::atomic<bool> m_Stopped{false}, m_Mute{false}, m_Draining{false};
    // The consumer's own: whether the queue is deep enough to play, whether it ever was, and
    // the underruns reported so far and when.
    bool m_Playing = false, m_Started = false;
    uint64_t m_Reported = 0;
    double m_LastReport = 0;
    std::atomic<uint64_t> m_Underruns{0};
    std::vector<float> m_Stereo; // producer's own
    std::mutex m_RoomLock;
    std::condition_variable m_Room;
};

// Opens the default sound device at 48 kHz stereo and feeds it from the automatic output of
// every audio system made after. No device (or the dummy driver) is one line and silence.
// Returns whether a device plays.
bool OpenAudioDevice(bool mute);
// Stops the device and joins its thread; the systems' blocks are dropped from then on.
void CloseAudioDevice();
// Underruns of the device opened last.
uint64_t GetAudioDeviceUnderruns();
} // namespace host::desktop

#pragma once
// Haptic (rumble) channels of XR input devices: per device its capabilities and one sample
// buffer per channel, with the device commands built on the input provider's callbacks.
#include <cstdint>
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/HashMap.h"

// Exchanged with the provider and returned to callers as is.
struct HapticCapabilities
{
    uint32_t numChannels = 0;
    uint8_t supportsImpulse = 0;
    uint8_t supportsBuffer = 0;
    uint8_t unused[2] = {0, 0};
    uint32_t bufferFrequencyHz = 0;
    uint32_t bufferMaxSize = 0;
    uint32_t bufferOptimalSize = 0;
};
static_assert(sizeof(HapticCapabilities) == 20, "the provider exchanges 20-byte capability records");

struct HapticChannel
{
    dynamic_array<uint8_t> buffer{kMemInput}; // amplitude 0-255 per sample
    uint32_t samplesCount = 0;
    uint32_t playbackPosition = 0;
};

struct HapticDevice
{
    HapticCapabilities capabilities;
    dynamic_array<HapticChannel> channels{kMemInput};
    bool bufferedOutputInProgress = false; // set by the owner while it sends buffers
};

// The provider's callback table; any entry may be null.
struct XRInputProviderCallbacks
{
    void* userData = nullptr;
    bool (*sendImpulse)(void* userData, int32_t deviceId, int32_t channel, float amplitude, float duration) = nullptr;
    bool (*sendBuffer)(void* userData, int32_t deviceId, int32_t channel, const uint8_t* samples, uint32_t count) = nullptr;
    bool (*getHapticCapabilities)(void* userData, int32_t deviceId, HapticCapabilities* out) = nullptr;
    void (*stopHaptics)(void* userData, int32_t deviceId) = nullptr;
};

class HapticDeviceStore
{
public:
    explicit HapticDeviceStore(const XRInputProviderCallbacks* provider = nullptr) : m_Provider(provider) {}

    void SetProvider(const XRInputProviderCallbacks* provider) { m_Provider = provider; }

    // The owner's device list; a device gets one empty channel per capability channel.
    void AddDevice(int32_t deviceId, const HapticCapabilities& capabilities);
    void RemoveDevice(int32_t deviceId);
    HapticDevice* FindDevice(int32_t deviceId);

    bool GetCapabilities(int32_t deviceId, HapticCapabilities& out) const;
    bool SendImpulse(int32_t deviceId, int32_t channel, float amplitude, float duration);
    bool SendBuffer(int32_t deviceId, int32_t channel, const uint8_t* bytes, uint32_t length);
    // Copies the channel's buffer, sample count and playback position.
    bool GetChannelState(int32_t deviceId, int32_t channel, HapticChannel& out) const;
    void Stop(int32_t deviceId);

private:
    HapticChannel* FindChannel(int32_t deviceId, int32_t channel);

    core::hash_map<int32_t, HapticDevice> m_Devices{kMemInput};
    const XRInputProviderCallbacks* m_Provider;
};

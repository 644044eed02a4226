#include "Runtime/Input/HapticDeviceStore.h"
#include <cmath>
#include <cstring>

void HapticDeviceStore::AddDevice(int32_t deviceId, const HapticCapabilities& capabilities)
{
    HapticDevice& device = m_Devices[deviceId];
    device.capabilities = capabilities;
    device.channels.clear();
    device.channels.resize_initialized(capabilities.numChannels);
    device.bufferedOutputInProgress = false;
}

void HapticDeviceStore::RemoveDevice(int32_t deviceId) { m_Devices.erase(deviceId); }

HapticDevice* HapticDeviceStore::FindDevice(int32_t deviceId)
{
    auto it = m_Devices.find(deviceId);
    return it == m_Devices.end() ? nullptr : &it->second;
}

HapticChannel* HapticDeviceStore::FindChannel(int32_t deviceId, int32_t channel)
{
    if (channel < 0)
        return nullptr;
    HapticDevice* device = FindDevice(deviceId);
    if (device == nullptr || uint32_t(channel) >= device->capabilities.numChannels || size_t(channel) >= device->channels.size())
        return nullptr;
    return &device->channels[size_t(channel)];
}

bool HapticDeviceStore::GetCapabilities(int32_t deviceId, HapticCapabilities& out) const
{
    auto it = m_Devices.find(deviceId);
    if (it == m_Devices.end())
        return false;
    out = it->second.capabilities;
    return true;
}

bool HapticDeviceStore::SendImpulse(int32_t deviceId, int32_t channel, float amplitude, float duration)
{
    HapticChannel* target = FindChannel(deviceId, channel);
    if (target == nullptr || m_Provider == nullptr)
        return false;
    if (m_Provider->sendImpulse != nullptr)
        return m_Provider->sendImpulse(m_Provider->userData, deviceId, channel, amplitude, duration);
    if (m_Provider->sendBuffer == nullptr || m_Provider->getHapticCapabilities == nullptr)
        return false;

    HapticCapabilities capabilities;
    if (!m_Provider->getHapticCapabilities(m_Provider->userData, deviceId, &capabilities))
        return false;
    // A negative, NaN or oversized duration must not turn into a wild sample count.
    const double samples = double(float(capabilities.bufferFrequencyHz) * duration);
    if (!(samples >= 0))
        return false;
    if (samples >= 4294967296.0)
        return false;
    const uint32_t count = uint32_t(samples);
    // Out-of-range amplitudes saturate rather than wrap around the byte.
    const float clamped = amplitude < 0 ? 0 : (amplitude > 1 ? 1 : amplitude);
    const uint8_t level = uint8_t(int32_t(clamped * 255.0f));
    if (target->buffer.size() < count)
        target->buffer.resize_uninitialized(count);
    if (count > 0)
        std::memset(target->buffer.data(), level, count);
    target->samplesCount = count;
    target->playbackPosition = 0;
    return true;
}

bool HapticDeviceStore::SendBuffer(int32_t deviceId, int32_t channel, const uint8_t* bytes, uint32_t length)
{
    if (bytes == nullptr || length == 0)
        return false;
    HapticChannel* target = FindChannel(deviceId, channel);
    if (target == nullptr)
        return false;
    if (target->buffer.size() < length)
        target->buffer.resize_uninitialized(length);
    std::memcpy(target->buffer.data(), bytes, length);
    target->samplesCount = length;
    target->playbackPosition = 0;
    return true;
}

bool HapticDeviceStore::GetChannelState(int32_t deviceId, int32_t channel, HapticChannel& out) const
{
    const HapticChannel* source = const_cast<HapticDeviceStore*>(this)->FindChannel(deviceId, channel);
    if (source == nullptr)
        return false;
    out.buffer.assign(source->buffer.begin(), source->buffer.end());
    out.samplesCount = source->samplesCount;
    out.playbackPosition = source->playbackPosition;
    return true;
}

void HapticDeviceStore::Stop(int32_t deviceId)
{
    HapticDevice* device = FindDevice(deviceId);
    if (device == nullptr)
        return;
    if (device->capabilities.supportsBuffer && device->bufferedOutputInProgress)
    {
        for (HapticChannel& channel : device->channels)
            channel.samplesCount = channel.playbackPosition = 0;
    }
    device->bufferedOutputInProgress = false;
    if (m_Provider != nullptr && m_Provider->stopHaptics != nullptr)
        m_Provider->stopHaptics(m_Provider->userData, deviceId);
}

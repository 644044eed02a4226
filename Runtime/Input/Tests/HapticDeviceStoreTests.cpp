#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Input/HapticDeviceStore.h"

namespace
{
// A provider whose callbacks record what they were asked.
struct FakeProvider
{
    HapticCapabilities reported;
    bool capabilitiesAnswer = true;
    bool impulseAnswer = true;
    std::vector<float> impulses;
    std::vector<int32_t> stops;

    XRInputProviderCallbacks Callbacks(bool impulse, bool buffer, bool stop)
    {
        XRInputProviderCallbacks callbacks;
        callbacks.userData = this;
        if (impulse)
            callbacks.sendImpulse = [](void* self, int32_t, int32_t, float amplitude, float duration) {
                FakeProvider& p = *static_cast<FakeProvider*>(self);
                p.impulses.push_back(amplitude);
                p.impulses.push_back(duration);
                return p.impulseAnswer;
            };
        if (buffer)
            callbacks.sendBuffer = [](void*, int32_t, int32_t, const uint8_t*, uint32_t) { return true; };
        callbacks.getHapticCapabilities = [](void* self, int32_t, HapticCapabilities* out) {
            FakeProvider& p = *static_cast<FakeProvider*>(self);
            *out = p.reported;
            return p.capabilitiesAnswer;
        };
        if (stop)
            callbacks.stopHaptics = [](void* self, int32_t device) { static_cast<FakeProvider*>(self)->stops.push_back(device); };
        return callbacks;
    }
};

HapticCapabilities BufferedDevice()
{
    HapticCapabilities caps;
    caps.numChannels = 2;
    caps.supportsBuffer = 1;
    caps.bufferFrequencyHz = 320;
    caps.bufferMaxSize = 1024;
    caps.bufferOptimalSize = 64;
    return caps;
}

TEST(HapticDeviceStore, ImpulseWithoutProviderSupportFillsTheChannelBuffer)
{
    FakeProvider provider;
    provider.reported = BufferedDevice();
    const XRInputProviderCallbacks callbacks = provider.Callbacks(false, true, true);
    HapticDeviceStore store(&callbacks);
    store.AddDevice(7, BufferedDevice());
    store.FindDevice(7)->channels[1].playbackPosition = 5; // an earlier buffer part-way played

    ASSERT_TRUE(store.SendImpulse(7, 1, 0.5f, 0.1f));
    HapticChannel state;
    ASSERT_TRUE(store.GetChannelState(7, 1, state));
    EXPECT_EQ(state.samplesCount, 32u);
    EXPECT_EQ(state.playbackPosition, 0u);
    ASSERT_GE(state.buffer.size(), 32u);
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_EQ(state.buffer[i], 127) << i;

    // Amplitudes beyond 0-1 saturate instead of wrapping around the byte.
    ASSERT_TRUE(store.SendImpulse(7, 0, 1.5f, 0.01f));
    ASSERT_TRUE(store.GetChannelState(7, 0, state));
    EXPECT_EQ(state.samplesCount, 3u);
    EXPECT_EQ(state.buffer[0], 255);

    provider.capabilitiesAnswer = false;
    EXPECT_FALSE(store.SendImpulse(7, 0, 0.5f, 0.1f));
}

TEST(HapticDeviceStore, RefusesBadChannelsDevicesAndDurations)
{
    FakeProvider provider;
    provider.reported = BufferedDevice();
    const XRInputProviderCallbacks callbacks = provider.Callbacks(false, true, true);
    HapticDeviceStore store(&callbacks);
    store.AddDevice(1, BufferedDevice());
    const uint8_t bytes[] = {1, 2, 3};

    EXPECT_FALSE(store.SendImpulse(1, 2, 0.5f, 0.1f)); // two channels: 0 and 1
    EXPECT_FALSE(store.SendImpulse(1, -1, 0.5f, 0.1f));
    EXPECT_FALSE(store.SendImpulse(9, 0, 0.5f, 0.1f));
    EXPECT_FALSE(store.SendImpulse(1, 0, 0.5f, -1.0f));
    EXPECT_FALSE(store.SendImpulse(1, 0, 0.5f, 1e30f));
    EXPECT_FALSE(store.SendBuffer(1, 2, bytes, 3));
    EXPECT_FALSE(store.SendBuffer(1, 0, nullptr, 3));
    EXPECT_FALSE(store.SendBuffer(1, 0, bytes, 0));
    EXPECT_FALSE(store.SendBuffer(5, 0, bytes, 3));
    HapticChannel state;
    EXPECT_FALSE(store.GetChannelState(1, 2, state));
    HapticCapabilities caps;
    EXPECT_FALSE(store.GetCapabilities(5, caps));

    // Neither callback: impulses cannot be made.
    const XRInputProviderCallbacks bare = provider.Callbacks(false, false, false);
    store.SetProvider(&bare);
    EXPECT_FALSE(store.SendImpulse(1, 0, 0.5f, 0.1f));
}

TEST(HapticDeviceStore, ImpulsePassesStraightToAProviderThatSupportsIt)
{
    FakeProvider provider;
    const XRInputProviderCallbacks callbacks = provider.Callbacks(true, true, true);
    HapticDeviceStore store(&callbacks);
    store.AddDevice(3, BufferedDevice());
    EXPECT_TRUE(store.SendImpulse(3, 0, 0.25f, 2.0f));
    provider.impulseAnswer = false;
    EXPECT_FALSE(store.SendImpulse(3, 0, 0.75f, 1.0f));
    EXPECT_EQ(provider.impulses, (std::vector<float>{0.25f, 2.0f, 0.75f, 1.0f}));
    HapticChannel state;
    ASSERT_TRUE(store.GetChannelState(3, 0, state));
    EXPECT_EQ(state.samplesCount, 0u); // no buffer was touched
}

TEST(HapticDeviceStore, SendBufferCopiesAndCapabilitiesComeBackAsStored)
{
    FakeProvider provider;
    const XRInputProviderCallbacks callbacks = provider.Callbacks(false, true, true);
    HapticDeviceStore store(&callbacks);
    store.AddDevice(4, BufferedDevice());
    const uint8_t longer[] = {9, 8, 7, 6, 5};
    const uint8_t shorter[] = {1, 2};
    ASSERT_TRUE(store.SendBuffer(4, 1, longer, 5));
    ASSERT_TRUE(store.SendBuffer(4, 1, shorter, 2));
    HapticChannel state;
    ASSERT_TRUE(store.GetChannelState(4, 1, state));
    EXPECT_EQ(state.samplesCount, 2u);
    EXPECT_EQ(state.buffer[0], 1);
    EXPECT_EQ(state.buffer[1], 2);

    HapticCapabilities caps;
    ASSERT_TRUE(store.GetCapabilities(4, caps));
    EXPECT_EQ(caps.numChannels, 2u);
    EXPECT_EQ(caps.bufferFrequencyHz, 320u);
    EXPECT_EQ(caps.bufferOptimalSize, 64u);
}

TEST(HapticDeviceStore, StopClearsBuffersInProgressAndAlwaysTellsTheProvider)
{
    FakeProvider provider;
    const XRInputProviderCallbacks callbacks = provider.Callbacks(false, true, true);
    HapticDeviceStore store(&callbacks);
    store.AddDevice(1, BufferedDevice());
    HapticCapabilities noBuffer = BufferedDevice();
    noBuffer.supportsBuffer = 0;
    store.AddDevice(2, noBuffer);
    const uint8_t bytes[] = {5, 5, 5};
    for (int32_t device : {1, 2})
    {
        ASSERT_TRUE(store.SendBuffer(device, 0, bytes, 3));
        store.FindDevice(device)->bufferedOutputInProgress = true;
    }

    store.Stop(1);
    store.Stop(2);
    store.Stop(99); // unknown: nothing at all
    EXPECT_EQ(provider.stops, (std::vector<int32_t>{1, 2}));
    HapticChannel state;
    ASSERT_TRUE(store.GetChannelState(1, 0, state));
    EXPECT_EQ(state.samplesCount, 0u);
    EXPECT_FALSE(store.FindDevice(1)->bufferedOutputInProgress);
    ASSERT_TRUE(store.GetChannelState(2, 0, state));
    EXPECT_EQ(state.samplesCount, 3u); // no buffer support: left alone
    EXPECT_FALSE(store.FindDevice(2)->bufferedOutputInProgress);
}
}

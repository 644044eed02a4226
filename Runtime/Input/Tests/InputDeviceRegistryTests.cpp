#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/Input/InputDeviceRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include <optional>
#include "Runtime/Logging/LogHooks.h"

namespace
{
typedef std::vector<uint8_t> Bytes;

double gNow = 0;
double FakeClock() { return gNow; }

std::string gConsole;
bool CaptureConsole(int, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof(text), format, args);
    gConsole += text;
    return false;
}

Bytes Take()
{
    dynamic_array<uint8_t> events = TakeQueuedInputEvents();
    return Bytes(events.begin(), events.end());
}

Bytes Slice(const Bytes& bytes, size_t from, size_t count) { return Bytes(bytes.begin() + from, bytes.begin() + from + count); }

class InputDeviceRegistryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetInputDeviceRegistry();
        gNow = 10;
        m_Clock.emplace(gInputEventClock, &FakeClock);
        gConsole.clear();
        m_Console.emplace(gConsoleOutputHook, &CaptureConsole);
    }
    void TearDown() override
    {
        m_Console.reset();
        m_Clock.reset();
        ResetInputDeviceRegistry();
    }
    std::optional<ScopedSlotInstall<InputClock>> m_Clock;
    std::optional<ScopedSlotInstall<ConsoleOutputHook>> m_Console;
};

TEST_F(InputDeviceRegistryTest, RemovalAndTextEventsHaveTheirRecordLayout)
{
    QueueDeviceRemovedEvent(3, 0.5);
    QueueTextEvent(2, 'h', 0.25);
    // Worked out by hand: "DREM", size 20, device 3, event 1, time 0.5; then "TEXT" ...
    const Bytes expected = {
        0x4D, 0x45, 0x52, 0x44, 0x14, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F,
        0x54, 0x58, 0x45, 0x54, 0x18, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0xD0, 0x3F, 0x68, 0x00, 0x00, 0x00,
    };
    EXPECT_EQ(Take(), expected);
    EXPECT_TRUE(Take().empty()) << "the consumer moved past what it read";
}

TEST_F(InputDeviceRegistryTest, RemovalWithoutATimeTakesTheInputTimeAndForgetsTheDevice)
{
    const int32_t id = GetInputDeviceRegistry().Add("{}", nullptr);
    ASSERT_EQ(id, 1);
    EXPECT_EQ(GetInputEventTime(), 0.0) << "time counts from the first query";
    gNow = 12.5;
    QueueDeviceRemovedEvent(id, -1);
    EXPECT_FALSE(GetInputDeviceRegistry().Contains(id));
    const Bytes bytes = Take();
    ASSERT_EQ(bytes.size(), 20u);
    double time;
    std::memcpy(&time, &bytes[12], sizeof(time));
    EXPECT_EQ(time, 2.5);
}

TEST_F(InputDeviceRegistryTest, SizesOutsideTheLimitsAreDroppedButLargeStatesAreSplit)
{
    std::vector<uint8_t> small(sizeof(InputEventHeader));
    InputEventHeader& tiny = *reinterpret_cast<InputEventHeader*>(small.data());
    tiny = {FourCC("STAT"), 7, 1, 0, 0};
    EXPECT_FALSE(QueueInputEvent(tiny));

    std::vector<uint8_t> large(1030);
    InputEventHeader& other = *reinterpret_cast<InputEventHeader*>(large.data());
    other = {FourCC("TEXT"), 1030, 1, 0, 0};
    EXPECT_FALSE(QueueInputEvent(other));
    EXPECT_TRUE(Take().empty());

    // A state of 2000 payload bytes goes out as deltas of 996, 996 and 8 bytes.
    std::vector<uint8_t> big(24 + 2000);
    for (size_t i = 24; i < big.size(); ++i)
        big[i] = uint8_t(i - 24);
    StateEventHeader& state = *reinterpret_cast<StateEventHeader*>(big.data());
    state.header = {FourCC("STAT"), uint16_t(big.size()), 5, 0, 0.5};
    state.stateFormat = FourCC("IGC ");
    ASSERT_TRUE(QueueInputEvent(state.header));
    EXPECT_EQ(state.header.eventId, 3u) << "the event keeps the last ID it was given";

    const Bytes bytes = Take();
    ASSERT_EQ(bytes.size(), 1024u + 1024u + 36u);
    const Bytes firstHeader = {0x41, 0x54, 0x4C, 0x44, 0x00, 0x04, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F,
                               0x20, 0x43, 0x47, 0x49, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(Slice(bytes, 0, 28), firstHeader);
    EXPECT_EQ(Slice(bytes, 1024 + 4, 2), (Bytes{0x00, 0x04}));
    EXPECT_EQ(Slice(bytes, 1024 + 8, 4), (Bytes{0x02, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Slice(bytes, 1024 + 24, 4), (Bytes{0xE4, 0x03, 0x00, 0x00})) << "second piece lands at 996";
    EXPECT_EQ(Slice(bytes, 2048 + 4, 2), (Bytes{0x24, 0x00}));
    EXPECT_EQ(Slice(bytes, 2048 + 24, 4), (Bytes{0xC8, 0x07, 0x00, 0x00})) << "third at 1992";
    EXPECT_EQ(bytes[28], 0);
    EXPECT_EQ(bytes[1024 + 28], uint8_t(996));
    EXPECT_EQ(bytes[2048 + 28 + 7], uint8_t(1999));

    // A state of exactly 1024 bytes still goes whole.
    std::vector<uint8_t> whole(1024);
    StateEventHeader& fits = *reinterpret_cast<StateEventHeader*>(whole.data());
    fits.header = {FourCC("STAT"), 1024, 5, 0, 0};
    ASSERT_TRUE(QueueInputEvent(fits.header));
    EXPECT_EQ(Take().size(), 1024u);
}

TEST_F(InputDeviceRegistryTest, DescriptionsAreCompactJSON)
{
    const int32_t keyboard = RegisterInputDevice("iOS", "Keyboard", "", "", "", "", nullptr);
    const int32_t pad = RegisterInputDevice("iOS", "iOSGameController", "Pad \"Co\"", "", "", "", nullptr, "{\"controllerType\":1}");
    EXPECT_EQ(keyboard, 1);
    EXPECT_EQ(pad, 2);
    EXPECT_EQ(GetInputDeviceRegistry().GetDescription(keyboard), R"({"interface":"iOS","type":"Keyboard","product":"","manufacturer":"","serial":"","version":""})");
    EXPECT_EQ(GetInputDeviceRegistry().GetDescription(pad),
              R"({"interface":"iOS","type":"iOSGameController","product":"Pad \"Co\"","manufacturer":"","serial":"","version":"","capabilities":"{\"controllerType\":1}"})");
}

TEST_F(InputDeviceRegistryTest, RegistrationsStopAfterTheLastDeviceID)
{
    InputDeviceRegistry& registry = GetInputDeviceRegistry();
    for (uint32_t i = 1; i <= kMaxInputDeviceRegistrations; ++i)
    {
        const int32_t id = registry.Add("{}", nullptr);
        registry.Remove(id); // IDs are never reused, even once free
        ASSERT_EQ(id, int32_t(i));
    }
    EXPECT_EQ(registry.Add("{\"type\":\"X\"}", nullptr), 0);
    EXPECT_EQ(gConsole, "Couldn't register input device ({\"type\":\"X\"}); exceeded maximum number of device registrations (65535)\n");
}

TEST_F(InputDeviceRegistryTest, TheBackEndStartsAndStops)
{
    EXPECT_EQ(GetNativeInputBackendState(), NativeInputBackendState::kStopped);
    BeginNativeInputBackend();
    EXPECT_EQ(gConsole, "New input system (experimental) initialized\n");
    EXPECT_EQ(GetNativeInputBackendState(), NativeInputBackendState::kRunning);
    EndNativeInputBackend();
    EXPECT_EQ(GetNativeInputBackendState(), NativeInputBackendState::kStopping);
}

TEST_F(InputDeviceRegistryTest, AFullBufferDropsEventsUntilTheyAreRead)
{
    TextEvent event{{FourCC("TEXT"), sizeof(TextEvent), 1, 0, 0}, 'x'};
    int queued = 0;
    while (QueueInputEvent(event.header) && queued < 100000)
        ++queued;
    EXPECT_GT(queued, 1000);
    EXPECT_LT(queued, 100000);
    EXPECT_EQ(Take().size(), size_t(queued) * sizeof(TextEvent));
    EXPECT_TRUE(QueueInputEvent(event.header));
}
} // namespace

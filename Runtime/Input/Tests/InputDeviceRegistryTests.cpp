#include <gtest/gtest.h>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/Input/InputDeviceRegistry.h"
#include "Runtime/Input/Tests/FakeInputClock.h"
#include "Runtime/Logging/LogAssert.h"
#include <optional>
#include <atomic>
#include <thread>
#include <filesystem>
#include <fstream>
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Logging/LogHooks.h"

namespace
{
typedef std::vector<uint8_t> Bytes;

double gNow = 0;
FakeInputClock gFakeClock(gNow);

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
        m_Clock.emplace(host::app::gInputScriptPlayer, &gFakeClock);
        gConsole.clear();
        m_Console.emplace(gConsoleOutputHook, &CaptureConsole);
    }
    void TearDown() override
    {
        m_Console.reset();
        m_Clock.reset();
        ResetInputDeviceRegistry();
    }
    std::optional<ScopedSlotInstall<host::app::InputScriptPlayer>> m_Clock;
    std::optional<ScopedSlotInstall<ConsoleOutputHook>> m_Console;
};

TEST_F(InputDeviceRegistryTest, RemovalAndGenericEventsHaveTheirRecordLayout)
{
    for (int i = 0; i < 3; ++i)
        GetInputDeviceRegistry().Add("{}", nullptr);
    QueueDeviceRemovedEvent(3, 0.5);
    EXPECT_TRUE(QueueGenericInputEvent(FourCC("TEXT"), 2, 'h', 0.25));
    // Worked out by hand: "DREM", size 20, device 3, event 1, time 0.5; then "TEXT" ...
    const Bytes expected = {
        0x4D,
        0x45,
        0x52,
        0x44,
        0x14,
        0x00,
        0x03,
        0x00,
        0x01,
        0x00,
        0x00,
        0x00,
        0,
        0,
        0,
        0,
        0,
        0,
        0xE0,
        0x3F,
        0x54,
        0x58,
        0x45,
        0x54,
        0x18,
        0x00,
        0x02,
        0x00,
        0x02,
        0x00,
        0x00,
        0x00,
        0,
        0,
        0,
        0,
        0,
        0,
        0xD0,
        0x3F,
        0x68,
        0x00,
        0x00,
        0x00,
    };
    EXPECT_EQ(Take(), expected);
    EXPECT_TRUE(Take().empty()) << "the consumer moved past what it read";
}

TEST_F(InputDeviceRegistryTest, RemovalWithoutATimeTakesTheInputTimeAndForgetsTheDevice)
{
    const int32_t id = GetInputDeviceRegistry().Add("{}", nullptr);
    ASSERT_EQ(id, 1);
    EXPECT_EQ(GetInputTime(), 0.0) << "time counts from the first query";
    gNow = 12.5;
    QueueDeviceRemovedEvent(id, -1);
    EXPECT_FALSE(GetInputDeviceRegistry().Contains(id));
    const Bytes bytes = Take();
    ASSERT_EQ(bytes.size(), 20u);
    double time;
    std::memcpy(&time, &bytes[12], sizeof(time));
    EXPECT_EQ(time, 2.5);
}

TEST_F(InputDeviceRegistryTest, RemovalOfAnIDNeverHandedOutQueuesNothing)
{
    GetInputDeviceRegistry().Add("{}", nullptr);
    GetInputDeviceRegistry().Add("{}", nullptr);
    for (int32_t id : {0, -1, 3, 70000})
        QueueDeviceRemovedEvent(id, 0);
    EXPECT_TRUE(Take().empty());
    QueueDeviceRemovedEvent(2, 0);
    EXPECT_EQ(Take().size(), 20u);
}

TEST_F(InputDeviceRegistryTest, EventsShorterThanTheHeaderOrLongerThanTheLimitAreRefused)
{
    std::vector<uint8_t> bytes(1030);
    InputEventHeader& event = *reinterpret_cast<InputEventHeader*>(bytes.data());
    const struct
    {
        uint32_t type;
        uint16_t size;
        bool accepted;
    } cases[] = {
        {FourCC("STAT"), 7, false},
        {FourCC("TEXT"), 8, false},
        {FourCC("TEXT"), 19, false}, // the event ID would land past the event
        {FourCC("DREM"), 20, true},
        {FourCC("TEXT"), 1024, true},
        {FourCC("TEXT"), 1025, false},
        {FourCC("DLTA"), 1030, false},
    };
    for (const auto& c : cases)
    {
        event = {c.type, c.size, 1, 0, 0};
        EXPECT_EQ(QueueInputEvent(event), c.accepted) << c.size;
        EXPECT_EQ(Take().size(), c.accepted ? c.size : 0u) << c.size;
    }
}

// A state event of the given state bytes, the byte at state offset i being i mod 251.
std::vector<uint8_t> StateEvent(uint32_t stateBytes)
{
    std::vector<uint8_t> bytes(sizeof(StateEventHeader) + stateBytes);
    for (uint32_t i = 0; i < stateBytes; ++i)
        bytes[sizeof(StateEventHeader) + i] = uint8_t(i % 251);
    StateEventHeader& state = *reinterpret_cast<StateEventHeader*>(bytes.data());
    state.header = {FourCC("STAT"), uint16_t(bytes.size()), 5, 0, 0.5};
    state.stateFormat = FourCC("IGC ");
    return bytes;
}

TEST_F(InputDeviceRegistryTest, LargeStatesGoOutAsDeltasOfAtMost996Bytes)
{
    // 2500 bytes in all: 2476 state bytes, in deltas of 996, 996 and 484.
    std::vector<uint8_t> big = StateEvent(2476);
    ASSERT_EQ(big.size(), 2500u);
    InputEventHeader& header = *reinterpret_cast<InputEventHeader*>(big.data());
    ASSERT_TRUE(QueueInputEvent(header));
    EXPECT_EQ(header.eventId, 3u) << "the event keeps the last ID it was given";

    const Bytes bytes = Take();
    ASSERT_EQ(bytes.size(), 1024u + 1024u + 512u);
    // "DLTA", size 1024, device 5, event 1, time 0.5, format "IGC ", offset 0
    const Bytes firstHeader = {0x41, 0x54, 0x4C, 0x44, 0x00, 0x04, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F,
                               0x20, 0x43, 0x47, 0x49, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(Slice(bytes, 0, 28), firstHeader);
    EXPECT_EQ(Slice(bytes, 1024 + 4, 2), (Bytes{0x00, 0x04}));
    EXPECT_EQ(Slice(bytes, 1024 + 8, 4), (Bytes{0x02, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Slice(bytes, 1024 + 24, 4), (Bytes{0xE4, 0x03, 0x00, 0x00})) << "second piece lands at 996";
    EXPECT_EQ(Slice(bytes, 2048 + 4, 2), (Bytes{0x00, 0x02})) << "484 + 28";
    EXPECT_EQ(Slice(bytes, 2048 + 24, 4), (Bytes{0xC8, 0x07, 0x00, 0x00})) << "third at 1992";
    EXPECT_EQ(bytes[28], 0);
    EXPECT_EQ(bytes[1024 + 28], uint8_t(996 % 251));
    EXPECT_EQ(bytes[2048 + 28 + 483], uint8_t(2475 % 251));

    // A state of exactly 1024 bytes still goes whole; one byte more and it is split.
    std::vector<uint8_t> whole = StateEvent(1000);
    ASSERT_TRUE(QueueInputEvent(*reinterpret_cast<InputEventHeader*>(whole.data())));
    EXPECT_EQ(Take().size(), 1024u);
    std::vector<uint8_t> over = StateEvent(1001);
    ASSERT_TRUE(QueueInputEvent(*reinterpret_cast<InputEventHeader*>(over.data())));
    const Bytes split = Take();
    ASSERT_EQ(split.size(), 1024u + 33u);
    EXPECT_EQ(Slice(split, 0, 4), (Bytes{0x41, 0x54, 0x4C, 0x44}));
}

TEST_F(InputDeviceRegistryTest, MainThreadEventsStartAtFourByteBoundaries)
{
    std::vector<uint8_t> odd(21, 0xAB);
    InputEventHeader& first = *reinterpret_cast<InputEventHeader*>(odd.data());
    first = {FourCC("ODD "), 21, 1, 0, 0};
    ASSERT_TRUE(QueueInputEvent(first));
    ASSERT_TRUE(QueueGenericInputEvent(FourCC("TEXT"), 1, 'x', 0));
    int32_t used = 0;
    const uint8_t* buffer = GetMainThreadInputBuffer(&used);
    EXPECT_EQ(GetMainThreadInputEventCount(), 2);
    EXPECT_EQ(used, 24 + 24) << "the second event starts at 24, not 21";
    EXPECT_EQ(Slice(Bytes(buffer, buffer + used), 24, 4), (Bytes{0x54, 0x58, 0x45, 0x54}));
    EXPECT_EQ(Take().size(), 21u + 24u) << "the reader gets them back to back";
    EXPECT_EQ(GetMainThreadInputEventCount(), 0);
}

TEST_F(InputDeviceRegistryTest, TheMainThreadBufferGrowsWhereTheBackgroundQueueRefuses)
{
    GenericInputEvent event{{FourCC("TEXT"), sizeof(GenericInputEvent), 1, 0, 0}, 'x'};
    for (int i = 0; i < 1000; ++i) // 24000 bytes: past the buffer's first 8192
        ASSERT_TRUE(QueueInputEvent(event.header));
    EXPECT_EQ(GetMainThreadInputEventCount(), 1000);

    int background = 0;
    bool splitQueued = true;
    std::thread producer([&] {
        while (background < 100000 && QueueInputEvent(event.header))
            ++background;
        // A split state whose pieces find no room is not reported as queued.
        std::vector<uint8_t> big = StateEvent(2476);
        splitQueued = QueueInputEvent(*reinterpret_cast<InputEventHeader*>(big.data()));
    });
    producer.join();
    EXPECT_FALSE(splitQueued);
    EXPECT_GT(background, 100);
    EXPECT_LT(background, 8192 / 24) << "the background queue holds 8192 bytes";
    EXPECT_EQ(GetBackgroundInputEventCount(), background);
    const Bytes bytes = Take();
    EXPECT_EQ(bytes.size(), size_t(1000 + background) * sizeof(GenericInputEvent));
    std::thread again([&] { EXPECT_TRUE(QueueInputEvent(event.header)) << "read events free the queue"; });
    again.join();
}

TEST_F(InputDeviceRegistryTest, TheReaderMergesBothBuffersInQueueOrder)
{
    QueueGenericInputEvent(FourCC("MAIN"), 1, 1, 0);
    std::thread([] { QueueGenericInputEvent(FourCC("BACK"), 1, 2, 0); }).join();
    QueueGenericInputEvent(FourCC("MAIN"), 1, 3, 0);
    std::thread([] { QueueGenericInputEvent(FourCC("BACK"), 1, 4, 0); }).join();
    const Bytes bytes = Take();
    ASSERT_EQ(bytes.size(), 4 * 24u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(bytes[i * 24 + 8], uint8_t(i + 1)) << "event ID";
        EXPECT_EQ(bytes[i * 24 + 20], uint8_t(i + 1)) << "value";
    }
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

TEST_F(InputDeviceRegistryTest, TheSystemStartsAndShutsDown)
{
    InputSystem::Initialize();
    EXPECT_EQ(gConsole, "New input system (experimental) initialized\n");
    EXPECT_FALSE(InputSystem::IsShutDown());
    InputSystem::Shutdown();
    EXPECT_TRUE(InputSystem::IsShutDown());
}

// The names of this process's threads, as the system lists them.
std::vector<std::string> ThreadNames()
{
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

class FakeDevice : public InputDeviceCallbacks
{
public:
    explicit FakeDevice(int32_t wantsPolling, Semaphore* firstPoll = nullptr) : m_WantsPolling(wantsPolling), m_FirstPoll(firstPoll) {}
    void Poll() override
    {
        if (m_Polls.fetch_add(1) == 0 && m_FirstPoll)
            m_FirstPoll->Signal();
    }
    int32_t IsPollingWanted() override { return m_WantsPolling; }
    int Polls() const { return m_Polls.load(); }

private:
    int32_t m_WantsPolling;
    Semaphore* m_FirstPoll;
    std::atomic<int> m_Polls{0};
};

TEST_F(InputDeviceRegistryTest, ADeviceThatAsksForPollingStartsTheNamedThreadWhichShutdownJoins)
{
    FakeDevice quiet(0);
    GetInputDeviceRegistry().Add("{}", &quiet);
    GetInputDeviceRegistry().Add("{}", nullptr);
    EXPECT_EQ(GetInputDeviceRegistry().GetPolledDeviceCount(), 1) << "only devices with callbacks";
    EXPECT_FALSE(InputSystem::IsPollingThreadRunning()) << "nobody asked to be polled";

    Semaphore firstPoll;
    FakeDevice polled(1, &firstPoll);
    const int32_t id = GetInputDeviceRegistry().Add("{}", &polled);
    EXPECT_TRUE(InputSystem::IsPollingThreadRunning());
    firstPoll.Wait(); // the thread's first cycle
    const std::vector<std::string> names = ThreadNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "Input Polling"), names.end());
    InputSystem::Shutdown();
    EXPECT_FALSE(InputSystem::IsPollingThreadRunning());
    EXPECT_EQ(quiet.Polls(), 0);

    // Stepped by hand: one cycle polls the device once; once removed it is polled no more.
    const int before = polled.Polls();
    InputSystem::PollDevicesOnce();
    EXPECT_EQ(polled.Polls(), before + 1);
    EXPECT_EQ(quiet.Polls(), 0);
    QueueDeviceRemovedEvent(id, 0);
    InputSystem::PollDevicesOnce();
    EXPECT_EQ(polled.Polls(), before + 1);
    EXPECT_EQ(GetInputDeviceRegistry().GetPolledDeviceCount(), 1);
}

TEST(InputPollingTest, ACycleWaitsForTheRestOfASixtiethOfASecond)
{
    EXPECT_DOUBLE_EQ(InputSystem::PollingWaitSeconds(10.0, 10.0), 1.0 / 60);
    EXPECT_NEAR(InputSystem::PollingWaitSeconds(10.0, 10.01), 1.0 / 60 - 0.01, 1e-12);
    EXPECT_EQ(InputSystem::PollingWaitSeconds(10.0, 10.5), 0.0) << "a late cycle starts the next at once";
}
} // namespace

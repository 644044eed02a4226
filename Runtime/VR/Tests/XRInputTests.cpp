#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputDeviceRegistry.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/VR/XRCallbackHub.h"
#include "Runtime/VR/XRInput.h"
#include "Runtime/VR/XRInputBridges.h"
#include "Runtime/VR/XRSubsystemManager.h"
#include "Tests/Fixtures/HandLaidBytes.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Tests/Fixtures/ObjectModelStartup.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"
#include "Tests/Fixtures/ScriptingManagerStartup.h"

namespace xrtests
{
using namespace vexrt;
struct TrackingCall
{
    int32_t type, node;
    uint64_t id;
    bool tracked;
};
inline std::vector<std::string>& ShutdownSteps()
{
    static std::vector<std::string> steps;
    return steps;
}
inline std::vector<TrackingCall>& TrackingCalls()
{
    static std::vector<TrackingCall> calls;
    return calls;
}

// What managed code receives of node tracking: the four values per event.
#define VX_MEMBERS_InputTracking(F, S, M, X) M("InvokeTrackingEvent", &InputTracking::InvokeTrackingEvent, MethodAttr::Public | MethodAttr::Static)
class InputTracking : public vexrt::Object
{
    VX_CLASS(InputTracking, vexrt::Object, "VexalEngine.XR", "InputTracking", "VexalEngine.dll", TypeAttr::Public)
    static void InvokeTrackingEvent(int32_t type, int32_t node, uint64_t id, bool tracked) { TrackingCalls().push_back({type, node, id, tracked}); }
};

// The XR module's two managed classes the subsystem manager's shut-down calls.
#define VX_MEMBERS_Internal_SubsystemInstances(F, S, M, X) \
    M("Internal_ClearManagedInstances", &Internal_SubsystemInstances::Internal_ClearManagedInstances, MethodAttr::Public | MethodAttr::Static)
class Internal_SubsystemInstances : public vexrt::Object
{
    VX_CLASS(Internal_SubsystemInstances, vexrt::Object, "VexalEngine.Experimental", "Internal_SubsystemInstances", "VexalEngine.XRModule.dll", TypeAttr::Public)
    static void Internal_ClearManagedInstances() { ShutdownSteps().push_back("managed instances"); }
};
#define VX_MEMBERS_Internal_SubsystemDescriptors(F, S, M, X) \
    M("Internal_ClearManagedDescriptors", &Internal_SubsystemDescriptors::Internal_ClearManagedDescriptors, MethodAttr::Public | MethodAttr::Static)
class Internal_SubsystemDescriptors : public vexrt::Object
{
    VX_CLASS(Internal_SubsystemDescriptors, vexrt::Object, "VexalEngine.Experimental", "Internal_SubsystemDescriptors", "VexalEngine.XRModule.dll", TypeAttr::Public)
    static void Internal_ClearManagedDescriptors() { ShutdownSteps().push_back("managed descriptors"); }
};
} // namespace xrtests

namespace
{
using xrtests::TrackingCalls;

class XREnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        StartObjectModelAsTheEngineDoes();
        StartScriptingManager({"VexalEngine.dll", "VexalEngine.XRModule.dll"});
    }
};
[[maybe_unused]] testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new XREnvironment);

// A device as an XR integration reports it: features with one usage each, laid out one after
// another in the state buffer.
struct FeatureLayout
{
    const char* usage;
    int32_t type;
};
XRInputDevice MakeDevice(const char* name, int32_t role, std::initializer_list<FeatureLayout> features)
{
    XRInputDevice device;
    device.name = name;
    device.manufacturer = "Maker";
    device.serialNumber = "SN1";
    device.role = role;
    uint32_t offset = 0;
    for (const FeatureLayout& layout : features)
    {
        XRInputFeature& feature = device.features.emplace_back();
        feature.name = layout.usage;
        feature.type = layout.type;
        feature.usages.push_back(MakeXRUsage(layout.usage));
        device.stateLayout.push_back(offset);
        offset += layout.type == kXRFeatureAxis2D ? 8 : layout.type == kXRFeatureAxis1D ? 4
                                                                                        : 1;
    }
    device.state.resize_initialized(offset);
    if (offset != 0)
        std::memset(device.state.data(), 0, offset);
    return device;
}
void SetButton(XRInputDevice& device, int32_t feature, bool down) { device.state[device.stateLayout[feature]] = down ? 1 : 0; }
void SetFloats(XRInputDevice& device, int32_t feature, float x, float y = 0)
{
    std::memcpy(device.state.data() + device.stateLayout[feature], &x, 4);
    if (device.features[feature].type == kXRFeatureAxis2D)
        std::memcpy(device.state.data() + device.stateLayout[feature] + 4, &y, 4);
}

struct RecordingListener : IXRInputSubsystemListener
{
    explicit RecordingListener(XRInputSubsystemManager& m) : manager(m) { manager.AddListener(this); }
    ~RecordingListener() override { manager.RemoveListener(this); }
    void Reset() override { calls.push_back("reset"); }
    void DeviceConnected(const XRInputDevice& d) override
    {
        // The ID is still listed while the listeners hear of a disconnection, and already when they hear of a connection.
        calls.push_back("connected " + std::string(d.name.c_str()) + (IsListed(d) ? " listed" : ""));
    }
    void DeviceDisconnected(const XRInputDevice& d) override { calls.push_back("disconnected " + std::string(d.name.c_str()) + (IsListed(d) ? " listed" : "")); }
    void Update(bool beforeRender) override { calls.push_back(beforeRender ? "update before render" : "update"); }
    bool IsListed(const XRInputDevice& d) const
    {
        for (uint64_t id : manager.GetConnectedDeviceIds())
            if (id == d.deviceId)
                return true;
        return false;
    }
    XRInputSubsystemManager& manager;
    std::vector<std::string> calls;
};

// The XR integration's haptics: records what the device commands send it.
struct FakeHaptics : IXRHaptics
{
    XRHapticCapabilities capabilities{2, 1, 0, {0, 0}, 320, 1024, 512};
    std::vector<std::string> calls;
    bool GetCapabilities(uint64_t, XRHapticCapabilities& out) override
    {
        out = capabilities;
        return true;
    }
    bool SendImpulse(uint64_t, uint32_t channel, float amplitude, float duration) override
    {
        calls.push_back("impulse " + std::to_string(channel) + " " + std::to_string(amplitude) + " " + std::to_string(duration));
        return true;
    }
    bool GetState(uint64_t, uint32_t channel, uint32_t& queued, uint32_t& available) override
    {
        queued = 10 + channel, available = 20 + channel;
        return true;
    }
    bool Stop(uint64_t) override
    {
        calls.push_back("stop");
        return true;
    }
    bool SendBuffer(uint64_t, uint32_t channel, const uint8_t*, uint32_t size) override
    {
        calls.push_back("buffer " + std::to_string(channel) + " " + std::to_string(size));
        return true;
    }
};

class XRTest : public testing::Test
{
protected:
    void SetUp() override
    {
        TrackingCalls().clear();
        input = CreateObjectFromCode<InputManager>();
        SetGlobalManager(kInputManagerSlot, input);
        settings = CreateObjectFromCode<PlayerSettings>();
        SetGlobalManager(kPlayerSettingsSlot, settings);
        build = CreateObjectFromCode<BuildSettings>();
        SetGlobalManager(kBuildSettingsSlot, build);
        ResetInputDeviceRegistry();
        TakeQueuedInputEvents();
        InitializeXRRuntime();
    }
    void TearDown() override
    {
        CleanupXRRuntime();
        ResetInputDeviceRegistry();
        for (int slot : {kInputManagerSlot, kPlayerSettingsSlot, kBuildSettingsSlot})
            SetGlobalManager(slot, nullptr);
        DeleteObjectInternal(input);
        DeleteObjectInternal(settings);
        DeleteObjectInternal(build);
    }
    XRInputSubsystemManager& Manager() { return GetXRInputSubsystemManager(); }
    VRInputSubsystem& Subsystem() { return *GetXRRuntimeObjects().inputSubsystem; }
    bool Key(int32_t row, int32_t button) const { return input->GetKey(JoystickButtonKeyCode(row, button)); }
    void Frame()
    {
        input->ClearFrameState();
        Manager().Update(false);
    }

    InputManager* input = nullptr;
    PlayerSettings* settings = nullptr;
    BuildSettings* build = nullptr;
};

TEST_F(XRTest, ConnectionNoticesReachEachListenerOncePerDeviceInOrder)
{
    XRInputDevice first = MakeDevice("First", 0, {});
    first.deviceId = MakeXRDeviceId(7, 1);
    XRInputDevice stranger = MakeDevice("Stranger", 0, {});
    stranger.deviceId = MakeXRDeviceId(7, 2);
    RecordingListener early(Manager());
    Manager().DeviceConnected(first);
    Manager().DeviceConnected(first);
    Manager().DeviceDisconnected(stranger);
    Manager().Update(true);
    GlobalCallbacks::Get().xrInputListenersReset.Invoke();
    Manager().DeviceDisconnected(first);
    Manager().DeviceDisconnected(first);
    EXPECT_EQ(early.calls, (std::vector<std::string>{"connected First listed", "update before render", "reset", "disconnected First listed"}));
    EXPECT_TRUE(Manager().GetConnectedDeviceIds().empty());

    // A listener made later hears of the devices already connected, as the bridges do.
    Manager().DeviceConnected(first);
    XRInputManager late(Manager());
    ASSERT_EQ(late.GetEntries().size(), 0u); // no mappable feature: no entry
    XRInputTracking lateTracking(Manager());
    EXPECT_TRUE(lateTracking.GetNodes().empty());
    Manager().DeviceDisconnected(first);
}

TEST_F(XRTest, DeviceIdsNameTheirSubsystemAndUnknownOnesAnswerNothing)
{
    XRInputDevice pad = MakeDevice("Pad", 2, {});
    Subsystem().AddDevice(5, &pad);
    const uint32_t index = Subsystem().GetSubsystemIndex();
    EXPECT_EQ(pad.deviceId, MakeXRDeviceId(index, 5));
    EXPECT_EQ(Manager().GetDevice(pad.deviceId), &pad);
    EXPECT_EQ(Manager().GetDevice(MakeXRDeviceId(index, 6)), nullptr);
    EXPECT_EQ(Manager().GetDevice(MakeXRDeviceId(index + 1, 5)), nullptr);
    XRHapticCapabilities caps{};
    EXPECT_FALSE(Manager().SendDeviceCommand(FourCC("XHC0"), MakeXRDeviceId(index + 1, 5), &caps, sizeof caps));

    // With the manager disabled the subsystem's devices disconnect on its next update, and return.
    RecordingListener listener(Manager());
    Manager().SetEnabled(false);
    Manager().Update(false);
    Manager().SetEnabled(true);
    Manager().Update(false);
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"disconnected Pad listed", "update", "connected Pad listed", "update"}));
    Subsystem().RemoveDevice(5);
}

TEST_F(XRTest, HapticCommandsCheckSizesAndCapabilitiesBeforeReachingTheIntegration)
{
    XRInputDevice pad = MakeDevice("Pad", 2, {});
    Subsystem().AddDevice(1, &pad);
    const uint64_t id = pad.deviceId;
    uint8_t any[1032] = {};
    // No integration: every command is unhandled.
    for (const char* code : {"XHC0", "XHI0", "XHS0", "XHST", "XHU0", "XRC0"})
        EXPECT_FALSE(Manager().SendDeviceCommand(FourCC(*reinterpret_cast<const char(*)[5]>(code)), id, any, 1032)) << code;

    FakeHaptics haptics;
    Subsystem().SetHaptics(&haptics);
    XRHapticCapabilities caps{};
    EXPECT_FALSE(Manager().SendDeviceCommand(FourCC("XHC0"), id, &caps, 19));
    ASSERT_TRUE(Manager().SendDeviceCommand(FourCC("XHC0"), id, &caps, 20));
    EXPECT_EQ(std::memcmp(&caps, &haptics.capabilities, 20), 0);

    XRHapticImpulseCommand impulse{1, 0.5f, 0.25f};
    EXPECT_FALSE(Manager().SendDeviceCommand(FourCC("XHI0"), id, &impulse, 11));
    EXPECT_TRUE(Manager().SendDeviceCommand(FourCC("XHI0"), id, &impulse, 12));
    XRHapticStateCommand state{1, 0, 0};
    ASSERT_TRUE(Manager().SendDeviceCommand(FourCC("XHS0"), id, &state, 12));
    EXPECT_EQ(state.samplesQueued, 11u);
    EXPECT_EQ(state.samplesAvailable, 21u);
    EXPECT_TRUE(Manager().SendDeviceCommand(FourCC("XHST"), id, nullptr, 0));

    // Buffered haptics need the capability and a length within the command's samples.
    XRHapticBufferCommand samples{};
    samples.channel = 1;
    samples.bufferSize = 3;
    EXPECT_FALSE(Manager().SendDeviceCommand(FourCC("XHU0"), id, &samples, sizeof samples));
    haptics.capabilities.supportsBuffer = 1;
    haptics.capabilities.supportsImpulse = 0;
    EXPECT_FALSE(Manager().SendDeviceCommand(FourCC("XHI0"), id, &impulse, 12));
    EXPECT_TRUE(Manager().SendDeviceCommand(FourCC("XHU0"), id, &samples, sizeof samples));
    samples.bufferSize = 0;
    EXPECT_FALSE(Manager().SendDeviceCommand(FourCC("XHU0"), id, &samples, sizeof samples));
    samples.bufferSize = 1025;
    EXPECT_FALSE(Manager().SendDeviceCommand(FourCC("XHU0"), id, &samples, sizeof samples));
    EXPECT_EQ(haptics.calls, (std::vector<std::string>{"impulse 1 0.500000 0.250000", "stop", "buffer 1 3"}));

    uint32_t recentred = 0;
    Subsystem().SetProviderCallback({[](uint32_t event, void* user) { *static_cast<uint32_t*>(user) = event; }, &recentred});
    EXPECT_TRUE(Manager().SendDeviceCommand(FourCC("XRC0"), id, nullptr, 0));
    EXPECT_EQ(recentred, 15u);
    EXPECT_FALSE(Manager().SendDeviceCommand(FourCC("NONE"), id, any, 4));
    Subsystem().SetHaptics(nullptr);
    Subsystem().SetProviderCallback({});
    Subsystem().RemoveDevice(1);
}

TEST_F(XRTest, FeaturesReadOnlyAsTheirOwnTypeAndWithinTheState)
{
    XRInputDevice device = MakeDevice("D", 0, {{"Trigger", kXRFeatureAxis1D}, {"PrimaryButton", kXRFeatureButton}, {"Primary2DAxis", kXRFeatureAxis2D}});
    SetFloats(device, 0, 0.75f);
    SetButton(device, 1, true);
    SetFloats(device, 2, -1.0f, 0.5f);
    EXPECT_EQ(FindFeatureByUsage(device, MakeXRUsage("PrimaryButton")), 1);
    // The name is not compared: only the identifier.
    EXPECT_EQ(FindFeatureByUsage(device, "another name", XRUsageId("Primary2DAxis")), 2);
    EXPECT_EQ(FindFeatureByUsage(device, MakeXRUsage("Grip")), -1);
    EXPECT_EQ(GetFeatureType(device, 2), kXRFeatureAxis2D);
    EXPECT_EQ(GetFeatureType(device, 3), -1);
    float value = 0, x = 0, y = 0;
    bool down = false;
    EXPECT_TRUE(TryReadAxis1D(device, 0, value));
    EXPECT_EQ(value, 0.75f);
    EXPECT_FALSE(TryReadAxis1D(device, 1, value)); // a button is no axis
    EXPECT_TRUE(TryReadButton(device, 1, down));
    EXPECT_TRUE(down);
    EXPECT_TRUE(TryReadAxis2D(device, 2, x, y));
    EXPECT_EQ(x, -1.0f);
    EXPECT_EQ(y, 0.5f);
    EXPECT_FALSE(TryReadButton(device, -1, down));
    device.stateLayout[2] = 10; // 8 bytes from 10 run past the 13-byte state
    EXPECT_FALSE(TryReadAxis2D(device, 2, x, y));
    device.stateLayout.resize_uninitialized(2);
    EXPECT_FALSE(TryReadAxis2D(device, 2, x, y));
}

TEST_F(XRTest, DescriptorsRegisterOnlyForEnabledDevicesAndReplaceTheirNamesake)
{
    build->enabledVRDevices.push_back(core::string("Visorline"));
    const XRInputSubsystemPluginInterface& plugin = GetXRInputSubsystemPluginInterface();
    XRInputSubsystemDescriptor visor{"visorline", {1}};
    XRInputSubsystemDescriptor other{"handheld", {2}};
    XRInputSubsystemDescriptor again{"VISORLINE", {3}};
    plugin.RegisterDescriptor(&visor);
    plugin.RegisterDescriptor(&other);
    ASSERT_EQ(GetXRInputSubsystemDescriptors().size(), 1u);
    EXPECT_EQ(GetXRInputSubsystemDescriptors()[0].data[0], 1);
    plugin.RegisterDescriptor(&again);
    ASSERT_EQ(GetXRInputSubsystemDescriptors().size(), 1u);
    EXPECT_EQ(GetXRInputSubsystemDescriptors()[0].data[0], 3);
    EXPECT_EQ(plugin.GetRegisteredDevice(), nullptr);
    EXPECT_FALSE(plugin.IsRegisteredDeviceActive());
}

TEST_F(XRTest, TheHubRunsItsListsFromTheLoopTheFrameHooksAndThePause)
{
    PlayerLoopCallbackTable& loop = GetPlayerLoopCallbacks();
    ASSERT_NE(loop.Slot(PlayerLoopSystem::Initialization_XREarlyUpdate), nullptr);
    static std::vector<std::string> calls;
    calls.clear();
    XRCallbackHub& hub = GetXRCallbackHub();
    hub.lists[kXRHubEarlyUpdate1].Register([] { calls.push_back("early 1"); });
    hub.lists[kXRHubEarlyUpdate0].Register([] { calls.push_back("early 0"); });
    hub.lists[kXRHubFixedUpdate].Register([] { calls.push_back("fixed"); });
    hub.lists[kXRHubFrameComplete].Register([] { calls.push_back("complete"); });
    hub.lists[kXRHubPostPresent].Register([] { calls.push_back("present"); });
    hub.paused.Register([](bool paused) { calls.push_back(paused ? "paused" : "resumed"); });
    RecordingListener listener(Manager());
    loop.Slot(PlayerLoopSystem::Initialization_XREarlyUpdate)();
    loop.Slot(PlayerLoopSystem::EarlyUpdate_XRUpdate)();
    loop.Slot(PlayerLoopSystem::FixedUpdate_XRFixedUpdate)();
    loop.frameStarted1.Get()();
    loop.frameComplete.Get()();
    loop.postPresent.Get()();
    GlobalCallbacks::Get().playerPaused.Invoke(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"early 0", "early 1", "fixed", "complete", "present", "paused"}));
    // The input manager updates from the loop's XR update and, before rendering, from the frame start.
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"update", "update before render"}));

    CleanupXRRuntime();
    EXPECT_EQ(loop.Slot(PlayerLoopSystem::Initialization_XREarlyUpdate), nullptr);
    EXPECT_FALSE(loop.frameStarted1.IsInstalled());
    calls.clear();
    GlobalCallbacks::Get().playerPaused.Invoke(false);
    EXPECT_TRUE(calls.empty());
    InitializeXRRuntime();
}

TEST_F(XRTest, ControllerButtonsAndAxesReachTheirJoystickAndMergeOnJoystickZero)
{
    XRInputDevice left = MakeDevice("Left Hand", 2, {{"PrimaryButton", kXRFeatureButton}, {"Primary2DAxis", kXRFeatureAxis2D}, {"Trigger", kXRFeatureAxis1D}});
    XRInputDevice right = MakeDevice("Right Hand", 3, {{"PrimaryButton", kXRFeatureButton}, {"Primary2DAxis", kXRFeatureAxis2D}, {"Trigger", kXRFeatureAxis1D}});
    // A button of the wrong type maps nothing.
    XRInputDevice odd = MakeDevice("Odd", 3, {{"PrimaryButton", kXRFeatureAxis1D}});
    Subsystem().AddDevice(1, &left);
    Subsystem().AddDevice(2, &right);
    Subsystem().AddDevice(3, &odd);
    const XRInputManager& mapping = *GetXRRuntimeObjects().inputManager;
    ASSERT_EQ(mapping.GetEntries().size(), 2u);
    const int32_t leftRow = GetJoystickNames().FindOrAdd("Left Hand", false) + 1;
    const int32_t rightRow = GetJoystickNames().FindOrAdd("Right Hand", false) + 1;

    SetFloats(right, 1, 0.25f, 0.5f);
    SetFloats(right, 2, 0.75f);
    SetFloats(left, 1, 0.125f, -0.5f);
    SetButton(right, 0, true);
    Frame();
    // Role 3: primary button is button 0, the stick axes 3 and 4 (y inverted), the trigger axis 9.
    EXPECT_TRUE(Key(rightRow, 0));
    EXPECT_TRUE(Key(0, 0));
    EXPECT_EQ(input->GetJoystickAxis(rightRow, 3), 0.25f);
    EXPECT_EQ(input->GetJoystickAxis(rightRow, 4), -0.5f);
    EXPECT_EQ(input->GetJoystickAxis(rightRow, 9), 0.75f);
    // Role 2: the primary button is button 2, the stick axes 0 and 1.
    EXPECT_EQ(input->GetJoystickAxis(leftRow, 0), 0.125f);
    EXPECT_EQ(input->GetJoystickAxis(leftRow, 1), 0.5f);
    EXPECT_FALSE(Key(leftRow, 2));

    // Both hands hold button numbers that differ; the left's button 2 and the right's button 0.
    XRInputDevice second = MakeDevice("Second Right", 3, {{"PrimaryButton", kXRFeatureButton}});
    Subsystem().AddDevice(4, &second);
    SetButton(second, 0, true);
    Frame();
    EXPECT_TRUE(Key(0, 0));
    SetButton(right, 0, false);
    Frame();
    EXPECT_TRUE(Key(0, 0)) << "one controller still holds button 0";
    SetButton(second, 0, false);
    Frame();
    EXPECT_FALSE(Key(0, 0));

    Subsystem().RemoveDevice(4);
    Subsystem().RemoveDevice(3);
    Subsystem().RemoveDevice(2);
    Subsystem().RemoveDevice(1);
    EXPECT_TRUE(mapping.GetEntries().empty());
    const dynamic_array<core::string> names = GetJoystickNames().GetNames();
    EXPECT_EQ(names[leftRow - 1], core::string(""));
}

TEST_F(XRTest, GenericUsagesMapButtonsAndAxesAndTheLastAxisHasNoSecond)
{
    XRInputDevice device = MakeDevice("Generic", 0, {{"ButtonId19", kXRFeatureButton}, {"AxisId27", kXRFeatureAxis2D}, {"AxisId28", kXRFeatureAxis2D}});
    Subsystem().AddDevice(1, &device);
    const XRInputManager::Entry& entry = GetXRRuntimeObjects().inputManager->GetEntries()[0];
    ASSERT_EQ(entry.mappings.size(), 3u);
    EXPECT_EQ(entry.mappings[0].number, 19);
    EXPECT_EQ(entry.mappings[1].number, 26);
    EXPECT_EQ(entry.mappings[1].secondAxis, 27);
    EXPECT_EQ(entry.mappings[2].number, 27);
    EXPECT_EQ(entry.mappings[2].secondAxis, -1);
    Subsystem().RemoveDevice(1);
}

TEST_F(XRTest, TrackedNodesReportAddedAcquiredLostAndRemovedToManagedCode)
{
    XRInputDevice headset = MakeDevice("HMD", 1, {{"CenterEyeRotation", kXRFeatureAxis2D}, {"DeviceRotation", kXRFeatureAxis2D}, {"IsTracked", kXRFeatureButton}});
    XRInputDevice bare = MakeDevice("Bare", 2, {{"DevicePosition", kXRFeatureAxis2D}});
    Subsystem().AddDevice(1, &headset);
    Subsystem().AddDevice(2, &bare);
    const XRInputTracking& tracking = *GetXRRuntimeObjects().tracking;
    ASSERT_EQ(tracking.GetNodes().size(), 2u);
    EXPECT_EQ(tracking.GetNodes()[0].name, core::string("HMD - Center Eye"));
    EXPECT_EQ(tracking.GetNodes()[1].name, core::string("HMD - Head"));
    EXPECT_EQ(tracking.GetNodes()[1].features[XRInputTracking::kRotation], 1);
    EXPECT_EQ(tracking.GetNodes()[1].features[XRInputTracking::kPosition], -1);

    // Nothing runs before the engine starts node tracking.
    Frame();
    EXPECT_EQ(tracking.GetUpdateCount(), 0u);
    EXPECT_TRUE(TrackingCalls().empty());
    GlobalCallbacks::Get().xrNodeTrackingStart.Invoke();
    SetButton(headset, 2, true);
    Manager().Update(true);
    const uint64_t id = headset.deviceId;
    std::vector<std::tuple<int, int, uint64_t, bool>> seen;
    for (const xrtests::TrackingCall& c : TrackingCalls())
        seen.emplace_back(c.type, c.node, c.id, c.tracked);
    EXPECT_EQ(seen, (std::vector<std::tuple<int, int, uint64_t, bool>>{{0, 2, id, false}, {0, 3, id, false}, {2, 2, id, true}, {2, 3, id, true}}));

    TrackingCalls().clear();
    Subsystem().RemoveDevice(1);
    Manager().Update(false);
    seen.clear();
    for (const xrtests::TrackingCall& c : TrackingCalls())
        seen.emplace_back(c.type, c.node, c.id, c.tracked);
    // The tracking loss comes before the removal, node by node.
    EXPECT_EQ(seen, (std::vector<std::tuple<int, int, uint64_t, bool>>{{3, 2, id, true}, {1, 2, id, true}, {3, 3, id, true}, {1, 3, id, true}}));
    Subsystem().RemoveDevice(2);
}

TEST_F(XRTest, InputSystemDevicesAreDescribedAndSendTheirStateByteForByte)
{
    XRInputDevice hand = MakeDevice("Hand", 3, {{"Trigger", kXRFeatureAxis1D}});
    Subsystem().AddDevice(1, &hand);
    EXPECT_TRUE(GetXRRuntimeObjects().toISX->GetDevices().empty()) << "the native back end is off";
    Subsystem().RemoveDevice(1);

    settings->enableNativePlatformBackendsForNewInputSystem = true;
    Subsystem().AddDevice(1, &hand);
    const dynamic_array<XRToISXDevice*>& bridges = GetXRRuntimeObjects().toISX->GetDevices();
    ASSERT_EQ(bridges.size(), 1u);
    const int32_t deviceId = bridges[0]->GetInputDeviceId();
    ASSERT_GT(deviceId, 0);
    const std::string capabilities = std::string("{\"deviceName\":\"Hand\",\"manufacturer\":\"Maker\",\"serialNumber\":\"SN1\",\"deviceRole\":3,\"deviceId\":") +
                                     std::to_string(hand.deviceId) + ",\"inputFeatures\":[{\"name\":\"Trigger\",\"usageHints\":[{\"content\":\"Trigger\",\"id\":" +
                                     std::to_string(XRUsageId("Trigger")) + "}],\"featureType\":3,\"customSize\":0}]}";
    EXPECT_EQ(std::string(XRDeviceCapabilitiesJSON(hand).c_str()), capabilities);
    const core::string description = GetInputDeviceRegistry().GetDescription(deviceId);
    EXPECT_NE(std::string(description.c_str()).find("\"interface\":\"XRInputV1\",\"type\":\"\",\"product\":\"Hand\",\"manufacturer\":\"Maker\",\"serial\":\"SN1\",\"version\":\"\""),
              std::string::npos)
        << description.c_str();

    TakeQueuedInputEvents();
    Frame(); // unchanged all-zero state: nothing sent
    EXPECT_TRUE(TakeQueuedInputEvents().empty());
    SetFloats(hand, 0, 1.0f);
    Frame();
    const dynamic_array<uint8_t> events = TakeQueuedInputEvents();
    ASSERT_EQ(events.size(), 28u);
    HandLaidBytes expected;
    expected.U32(0x53544154).U16(28).U16(uint16_t(deviceId));
    const uint8_t* e = events.data();
    EXPECT_EQ(std::vector<uint8_t>(e, e + 8), expected.data);
    EXPECT_EQ(std::vector<uint8_t>(e + 20, e + 28), HandLaidBytes().U32(0x58525330).F32(1.0f).data);

    // Commands: run-in-background answered in place, sync re-sends, others go to the subsystem.
    uint8_t flag = 0;
    EXPECT_EQ(bridges[0]->DeviceCommand(FourCC("QRIB"), &flag, 1), 1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(bridges[0]->DeviceCommand(FourCC("QRIB"), &flag, 2), -1);
    EXPECT_EQ(bridges[0]->DeviceCommand(FourCC("SYNC"), nullptr, 0), 1);
    EXPECT_EQ(TakeQueuedInputEvents().size(), 28u);
    XRHapticCapabilities caps{};
    EXPECT_EQ(bridges[0]->DeviceCommand(FourCC("XHC0"), &caps, sizeof caps), -1);

    // A state that changed its length is never sent; disconnecting removes the device.
    hand.state.resize_initialized(8);
    hand.state[5] = 9;
    Frame();
    EXPECT_TRUE(TakeQueuedInputEvents().empty());
    Subsystem().RemoveDevice(1);
    EXPECT_TRUE(bridges.empty());
    const dynamic_array<uint8_t> removed = TakeQueuedInputEvents();
    ASSERT_GE(removed.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(removed.data(), removed.data() + 8), HandLaidBytes().U32(0x4452454D).U16(20).U16(uint16_t(deviceId)).data);
}
} // namespace

namespace
{
TEST_F(XRTest, TheFrameStartFlushesAndWaitsOnAFenceOnlyWhenTheFenceListHasEntries)
{
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    static std::vector<std::string> calls;
    calls.clear();
    XRCallbackHub& hub = GetXRCallbackHub();
    hub.lists[kXRHubFrameStarted].Register([] { calls.push_back("frame started"); });
    GetPlayerLoopCallbacks().frameStarted1.Get()();
    EXPECT_EQ(device.Count("InsertCPUFence"), 0);
    hub.frameStartedWithFence.Register([](uint32_t) { calls.push_back("fence list"); });
    GetPlayerLoopCallbacks().frameStarted1.Get()();
    EXPECT_EQ(device.Table({"InsertCPUFence", "WaitOnCPUFence"}).size(), 2u);
    EXPECT_EQ(calls, (std::vector<std::string>{"frame started", "fence list", "frame started"}));
    SetGfxDevice(nullptr);
}

// What plug-in loading would fill: each step of the shut-down is recorded.
struct RecordingProvider : IXRSubsystemProvider
{
    void Stop() override { xrtests::ShutdownSteps().push_back("provider stopped"); }
    ~RecordingProvider() override { xrtests::ShutdownSteps().push_back("provider destroyed"); }
};
struct RecordingObject : IXRSubsystemObject
{
    explicit RecordingObject(const char* what) : name(what) {}
    ~RecordingObject() override { xrtests::ShutdownSteps().push_back(std::string(name) + " destroyed"); }
    const char* name;
};

TEST_F(XRTest, TheSubsystemManagerShutsDownInItsOrder)
{
    xrtests::ShutdownSteps().clear();
    XRSubsystemManager& subsystems = *GetXRRuntimeObjects().subsystems;
    subsystems.providers.push_back(new RecordingProvider());
    subsystems.instances.push_back(new RecordingObject("instance"));
    subsystems.descriptors.push_back(new RecordingObject("descriptor"));
    subsystems.libraries.push_back(new XRPluginLibraryRecord());
    subsystems.Shutdown();
    EXPECT_EQ(xrtests::ShutdownSteps(), (std::vector<std::string>{"managed instances", "provider stopped", "provider destroyed", "instance destroyed",
                                                                  "managed descriptors", "descriptor destroyed"}));
    EXPECT_TRUE(subsystems.libraries.empty());
}
} // namespace

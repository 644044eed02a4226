#pragma once
// What the engine offers native plug-ins: a registry of interfaces (tables of functions named
// by a 128-bit identifier), the graphics interface (renderer, device-event callbacks, event-id
// ranges), the profiler interface (callbacks on categories, markers, frames and threads), and
// the render-hook list that camera rendering consults.
#include <cstdint>
#include <vector>

struct ProfilerMarker;

struct VexalInterfaceGUID
{
    uint64_t first;
    uint64_t second;
};
struct IVexalInterface;

struct PluginInterfaceRegistry
{
    IVexalInterface* (*GetPluginInterface)(VexalInterfaceGUID guid);
    void (*RegisterPluginInterface)(VexalInterfaceGUID guid, IVexalInterface* ptr);
    IVexalInterface* (*GetPluginInterfaceSplit)(uint64_t first, uint64_t second);
    void (*RegisterPluginInterfaceSplit)(uint64_t first, uint64_t second, IVexalInterface* ptr);
};

typedef void (*PluginDeviceEventCallback)(int32_t eventType);

struct PluginGraphicsInterface
{
    int32_t (*GetRenderer)();
    void (*RegisterDeviceEventCallback)(PluginDeviceEventCallback callback);
    void (*UnregisterDeviceEventCallback)(PluginDeviceEventCallback callback);
    int32_t (*ReserveEventIDRange)(int32_t count);
};
inline constexpr VexalInterfaceGUID kPluginGraphicsInterfaceGUID{0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull};

// Handed to category callbacks.
struct PluginProfilerCategoryDesc
{
    uint16_t index;
    uint16_t reserved;
    uint32_t color;
    const char* name;
};
typedef void (*PluginCategoryCallback)(const PluginProfilerCategoryDesc* desc, void* userData);
typedef void (*PluginMarkerCreatedCallback)(const ProfilerMarker* marker, void* userData);
typedef void (*PluginMarkerEventCallback)(const ProfilerMarker* marker, int32_t eventType, void* userData);
typedef void (*PluginFrameCallback)(void* userData);
typedef void (*PluginThreadCallback)(void* userData, uint64_t threadID, const char* groupName, const char* threadName);

// Every function answers 0, or -1 on failure and whenever the engine's profiler is absent.
struct PluginProfilerInterface
{
    int32_t (*RegisterCategoryCreatedCallback)(PluginCategoryCallback callback, void* userData);
    int32_t (*UnregisterCategoryCreatedCallback)(PluginCategoryCallback callback, void* userData);
    int32_t (*RegisterMarkerCreatedCallback)(PluginMarkerCreatedCallback callback, void* userData);
    int32_t (*UnregisterMarkerCreatedCallback)(PluginMarkerCreatedCallback callback, void* userData);
    int32_t (*RegisterMarkerEventCallback)(const ProfilerMarker* marker, PluginMarkerEventCallback callback, void* userData);
    int32_t (*UnregisterMarkerEventCallback)(const ProfilerMarker* marker, PluginMarkerEventCallback callback, void* userData);
    int32_t (*RegisterFrameCallback)(PluginFrameCallback callback, void* userData);
    int32_t (*UnregisterFrameCallback)(PluginFrameCallback callback, void* userData);
    int32_t (*RegisterThreadCallback)(PluginThreadCallback callback, void* userData);
    int32_t (*UnregisterThreadCallback)(PluginThreadCallback callback, void* userData);
};
inline constexpr VexalInterfaceGUID kPluginProfilerInterfaceGUID{0x572FDB38CE3C4B1Full, 0xA6071A9A7C4F52D8ull};

// Null before the run-time initialisation has created it.
PluginInterfaceRegistry* GetPluginInterfaceRegistry();

// The device-event notification: on the initialise event (0) the renderer is recorded first.
void NotifyPluginGraphicsDeviceEvent(int32_t renderer, int32_t eventType);

// Calls every marker-event callback linked to the marker.
void InvokeMarkerEventCallbacks(const ProfilerMarker& marker, int32_t eventType);

struct RenderHook
{
    void (*notify)(int32_t flag, int32_t index);
    bool (*query)(int32_t value, int32_t kind);
};
std::vector<RenderHook>& GetRenderHooks();
void NotifyRenderHooks(int32_t flag, int32_t index);
bool QueryRenderHooks(int32_t value, int32_t kind);

#include "Runtime/GfxDevice/PluginInterface.h"
#include <atomic>
#include <map>
#include <utility>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Profiler/ProfilerCategories.h"
#include "Runtime/Profiler/ProfilerMarkers.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/LazyStatic.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// ---- Registry ----

typedef std::map<std::pair<uint64_t, uint64_t>, IVexalInterface*> InterfaceMap;
InterfaceMap* s_Interfaces = nullptr;
PluginInterfaceRegistry s_RegistryTable;
RuntimeInitCleanupNode s_PluginRegistryNode, s_PluginProfilerNode, s_PluginGraphicsNode;

IVexalInterface* GetInterfaceSplit(uint64_t first, uint64_t second)
{
    if (s_Interfaces == nullptr)
        return nullptr;
    auto it = s_Interfaces->find({first, second});
    return it != s_Interfaces->end() ? it->second : nullptr;
}
void RegisterInterfaceSplit(uint64_t first, uint64_t second, IVexalInterface* ptr)
{
    if (s_Interfaces != nullptr)
        s_Interfaces->emplace(std::make_pair(first, second), ptr); // the first registration stays
}
IVexalInterface* GetInterface(VexalInterfaceGUID guid) { return GetInterfaceSplit(guid.first, guid.second); }
void RegisterInterface(VexalInterfaceGUID guid, IVexalInterface* ptr) { RegisterInterfaceSplit(guid.first, guid.second, ptr); }

// ---- Graphics interface ----

constexpr int32_t kRendererBeforeInitialise = 4;
constexpr int32_t kFirstEventID = 11;
std::atomic<int32_t> s_Renderer{kRendererBeforeInitialise};
std::atomic<int32_t> s_EventIDs{kFirstEventID};

int32_t GetRenderer() { return s_Renderer.load(std::memory_order_relaxed); }
void RegisterDeviceEventCallback(PluginDeviceEventCallback callback) { GlobalCallbacks::Get().pluginDeviceEvent.Register(callback); }
void UnregisterDeviceEventCallback(PluginDeviceEventCallback callback) { GlobalCallbacks::Get().pluginDeviceEvent.Unregister(callback); }
int32_t ReserveEventIDRange(int32_t count) { return s_EventIDs.fetch_add(count) + count; }

PluginGraphicsInterface s_Graphics{&GetRenderer, &RegisterDeviceEventCallback, &UnregisterDeviceEventCallback, &ReserveEventIDRange};

// ---- Profiler interface ----

struct CallbackPair
{
    void* callback;
    void* userData;
};
struct MarkerEventRecord
{
    PluginMarkerEventCallback callback;
    void* userData;
    MarkerEventRecord* next;
};

struct ProfilerInterfaceState
{
    Mutex categoryLock;
    CallbackPair categories[4] = {};
    Mutex markerCreatedLock;
    std::vector<CallbackPair*> markerCreated;
    Mutex markerEventLock;
    std::vector<std::pair<ProfilerMarker*, MarkerEventRecord*>> markerEvents;
    Mutex deferredLock;
    std::vector<MarkerEventRecord*> deferred[2];
    int32_t receiving = 0;
};
ProfilerInterfaceState* s_Profiler = nullptr;

bool ProfilerPresent() { return s_Profiler != nullptr && ProfilerRegistryExists(); }

MarkerEventRecord*& ChainOf(ProfilerMarker* marker) { return *reinterpret_cast<MarkerEventRecord**>(&marker->reserved1); }
static_assert(sizeof(ProfilerMarker::reserved1) == sizeof(void*));

void CategoryForwarder(void* userData, uint16_t category, const char* name)
{
    const CallbackPair& pair = *static_cast<CallbackPair*>(userData);
    const ProfilerCategoryColor c = GetCategoryColor(category);
    const PluginProfilerCategoryDesc desc{category, 0, uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24, name};
    reinterpret_cast<PluginCategoryCallback>(pair.callback)(&desc, pair.userData);
}

void MarkerCreatedForwarder(void* userData, const ProfilerMarker& marker)
{
    const CallbackPair& pair = *static_cast<CallbackPair*>(userData);
    reinterpret_cast<PluginMarkerCreatedCallback>(pair.callback)(&marker, pair.userData);
}

int32_t RegisterCategoryCreatedCallback(PluginCategoryCallback callback, void* userData)
{
    if (!ProfilerPresent())
        return -1;
    CallbackPair* slot = nullptr;
    {
        Mutex::AutoLock lock(s_Profiler->categoryLock);
        for (CallbackPair& p : s_Profiler->categories)
            if (p.callback == nullptr)
            {
                p = CallbackPair{reinterpret_cast<void*>(callback), userData};
                slot = &p;
                break;
            }
    }
    if (slot == nullptr)
        return -1;
    AddCategoryCallback(&CategoryForwarder, slot);
    return 0;
}

int32_t UnregisterCategoryCreatedCallback(PluginCategoryCallback callback, void* userData)
{
    if (!ProfilerPresent())
        return -1;
    Mutex::AutoLock lock(s_Profiler->categoryLock);
    for (CallbackPair& p : s_Profiler->categories)
        if (p.callback == reinterpret_cast<void*>(callback) && p.userData == userData)
        {
            RemoveCategoryCallback(&CategoryForwarder, &p);
            p = CallbackPair{};
            return 0;
        }
    return -1;
}

int32_t RegisterMarkerCreatedCallback(PluginMarkerCreatedCallback callback, void* userData)
{
    if (!ProfilerPresent())
        return -1;
    CallbackPair* pair;
    {
        Mutex::AutoLock lock(s_Profiler->markerCreatedLock);
        if (s_Profiler->markerCreated.size() >= 4)
            return -1;
        pair = VX_NEW(CallbackPair, kMemProfiler, CallbackPair{reinterpret_cast<void*>(callback), userData});
        s_Profiler->markerCreated.push_back(pair);
    }
    AddMarkerCreatedCallback(&MarkerCreatedForwarder, pair);
    return 0;
}

int32_t UnregisterMarkerCreatedCallback(PluginMarkerCreatedCallback callback, void* userData)
{
    if (!ProfilerPresent())
        return -1;
    Mutex::AutoLock lock(s_Profiler->markerCreatedLock);
    auto& list = s_Profiler->markerCreated;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->callback == reinterpret_cast<void*>(callback) && list[i]->userData == userData)
        {
            RemoveMarkerCreatedCallback(&MarkerCreatedForwarder, list[i]);
            VX_DELETE(list[i], kMemProfiler);
            list.erase(list.begin() + std::ptrdiff_t(i));
            break;
        }
    return 0;
}

int32_t RegisterMarkerEventCallback(const ProfilerMarker* marker, PluginMarkerEventCallback callback, void* userData)
{
    if (!ProfilerPresent() || marker == nullptr)
        return -1;
    auto* m = const_cast<ProfilerMarker*>(marker);
    MarkerEventRecord* record = VX_NEW(MarkerEventRecord, kMemProfiler, MarkerEventRecord{callback, userData, nullptr});
    Mutex::AutoLock lock(s_Profiler->markerEventLock);
    s_Profiler->markerEvents.emplace_back(m, record);
    record->next = ChainOf(m);
    ChainOf(m) = record;
    return 0;
}

void Unlink(ProfilerMarker* marker, MarkerEventRecord* record)
{
    for (MarkerEventRecord** link = &ChainOf(marker); *link != nullptr; link = &(*link)->next)
        if (*link == record)
        {
            *link = record->next;
            return;
        }
}

int32_t UnregisterMarkerEventCallback(const ProfilerMarker* marker, PluginMarkerEventCallback callback, void* userData)
{
    if (!ProfilerPresent())
        return -1;
    std::vector<std::pair<ProfilerMarker*, MarkerEventRecord*>> collected;
    {
        Mutex::AutoLock lock(s_Profiler->markerEventLock);
        auto& list = s_Profiler->markerEvents;
        for (size_t i = 0; i < list.size();)
        {
            const auto [m, record] = list[i];
            const bool matches = record->callback == callback && (userData == nullptr || record->userData == userData) && (marker == nullptr || m == marker);
            if (!matches)
            {
                ++i;
                continue;
            }
            collected.push_back(list[i]);
            list.erase(list.begin() + std::ptrdiff_t(i));
            if (marker != nullptr)
                break;
        }
        for (const auto& [m, record] : collected)
            Unlink(m, record);
    }
    if (collected.empty())
        return -1;
    Mutex::AutoLock lock(s_Profiler->deferredLock);
    for (const auto& pair : collected)
        s_Profiler->deferred[s_Profiler->receiving].push_back(pair.second);
    return 0;
}

int32_t RegisterFrameCallback(PluginFrameCallback callback, void* userData)
{
    if (!ProfilerPresent())
        return -1;
    AddFrameCallback(callback, userData);
    return 0;
}
int32_t UnregisterFrameCallback(PluginFrameCallback callback, void* userData)
{
    if (!ProfilerPresent())
        return -1;
    RemoveFrameCallback(callback, userData);
    return 0;
}
int32_t RegisterThreadCallback(PluginThreadCallback callback, void* userData)
{
    if (!ProfilerPresent())
        return -1;
    AddThreadCallback(callback, userData);
    return 0;
}
int32_t UnregisterThreadCallback(PluginThreadCallback callback, void* userData)
{
    if (!ProfilerPresent())
        return -1;
    RemoveThreadCallback(callback, userData);
    return 0;
}

PluginProfilerInterface s_ProfilerTable{&RegisterCategoryCreatedCallback, &UnregisterCategoryCreatedCallback, &RegisterMarkerCreatedCallback,
                                        &UnregisterMarkerCreatedCallback, &RegisterMarkerEventCallback, &UnregisterMarkerEventCallback,
                                        &RegisterFrameCallback, &UnregisterFrameCallback, &RegisterThreadCallback,
                                        &UnregisterThreadCallback};

// Records unlinked before the previous frame callback are no longer reachable by the profiler.
void FreeDeferredRecords(void*)
{
    ProfilerInterfaceState& s = *s_Profiler;
    Mutex::AutoLock lock(s.deferredLock);
    if (s.deferred[0].empty() && s.deferred[1].empty())
        return;
    const int32_t other = 1 - s.receiving;
    for (MarkerEventRecord* record : s.deferred[other])
        VX_DELETE(record, kMemProfiler);
    s.deferred[other].clear();
    s.receiving = other;
}

void CreateProfilerInterface()
{
    s_Profiler = VX_NEW(ProfilerInterfaceState, kMemProfiler);
    s_Profiler->markerCreated.reserve(4);
    AddFrameCallback(&FreeDeferredRecords, nullptr);
    RegisterInterface(kPluginProfilerInterfaceGUID, reinterpret_cast<IVexalInterface*>(&s_ProfilerTable));
}

void DestroyProfilerInterface()
{
    if (s_Profiler == nullptr)
        return;
    ProfilerInterfaceState& s = *s_Profiler;
    for (CallbackPair& p : s.categories)
        if (p.callback != nullptr)
            RemoveCategoryCallback(&CategoryForwarder, &p);
    for (CallbackPair* p : s.markerCreated)
    {
        RemoveMarkerCreatedCallback(&MarkerCreatedForwarder, p);
        VX_DELETE(p, kMemProfiler);
    }
    for (const auto& [marker, record] : s.markerEvents)
    {
        Unlink(marker, record);
        VX_DELETE(record, kMemProfiler);
    }
    RemoveFrameCallback(&FreeDeferredRecords, nullptr);
    for (auto& list : s.deferred)
        for (MarkerEventRecord* record : list)
            VX_DELETE(record, kMemProfiler);
    VX_DELETE(s_Profiler, kMemProfiler);
    s_Profiler = nullptr;
}

std::vector<RenderHook>* s_RenderHooks = nullptr;
} // namespace

PluginInterfaceRegistry* GetPluginInterfaceRegistry() { return s_Interfaces != nullptr ? &s_RegistryTable : nullptr; }

void NotifyPluginGraphicsDeviceEvent(int32_t renderer, int32_t eventType)
{
    if (eventType == 0)
        s_Renderer.store(renderer, std::memory_order_relaxed);
    GlobalCallbacks::Get().pluginDeviceEvent.Invoke(eventType);
}

void InvokeMarkerEventCallbacks(const ProfilerMarker& marker, int32_t eventType)
{
    for (MarkerEventRecord* r = ChainOf(const_cast<ProfilerMarker*>(&marker)); r != nullptr; r = r->next)
        r->callback(&marker, eventType, r->userData);
}

std::vector<RenderHook>& GetRenderHooks()
{
    static std::vector<RenderHook> s_Empty;
    return s_RenderHooks != nullptr ? *s_RenderHooks : s_Empty;
}

void NotifyRenderHooks(int32_t flag, int32_t index)
{
    for (const RenderHook& h : GetRenderHooks())
        h.notify(flag, index);
}

bool QueryRenderHooks(int32_t value, int32_t kind)
{
    if (GetRenderHooks().empty() || kind < 0 || kind > 2)
        return false;
    bool any = false;
    for (const RenderHook& h : GetRenderHooks())
        any = h.query(value, kind) || any;
    return kind == 1 ? any : kind == 0 ? !any
                                       : false;
}

namespace
{
void CreateRegistry(void*)
{
    s_Interfaces = new InterfaceMap();
    s_RegistryTable = PluginInterfaceRegistry{&GetInterface, &RegisterInterface, &GetInterfaceSplit, &RegisterInterfaceSplit};
}
void DestroyRegistry(void*)
{
    delete s_Interfaces;
    s_Interfaces = nullptr;
}
void CreateGraphicsInterface(void*)
{
    // A start-up after a shut-down begins as the first did: no renderer seen, no event IDs handed out.
    s_Renderer.store(kRendererBeforeInitialise, std::memory_order_relaxed);
    s_EventIDs.store(kFirstEventID, std::memory_order_relaxed);
    RegisterInterface(kPluginGraphicsInterfaceGUID, reinterpret_cast<IVexalInterface*>(&s_Graphics));
    s_RenderHooks = new std::vector<RenderHook>();
}
void DestroyGraphicsInterface(void*)
{
    delete s_RenderHooks;
    s_RenderHooks = nullptr;
}
void CreateProfiler(void*) { CreateProfilerInterface(); }
void DestroyProfiler(void*) { DestroyProfilerInterface(); }
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_PluginRegistryNode, &CreateRegistry, &DestroyRegistry, -10, nullptr);
REGISTER_RUNTIME_INIT_CLEANUP(s_PluginProfilerNode, &CreateProfiler, &DestroyProfiler, -9, nullptr);
REGISTER_RUNTIME_INIT_CLEANUP(s_PluginGraphicsNode, &CreateGraphicsInterface, &DestroyGraphicsInterface, 0, nullptr);

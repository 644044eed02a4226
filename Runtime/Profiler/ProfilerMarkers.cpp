#include "Runtime/Profiler/ProfilerMarkers.h"
#include <cstring>
#include <vector>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Profiler/ProfilerCategories.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/HashMap.h"
#include "Runtime/Utilities/XXHash.h"

namespace
{
constexpr uint32_t kMarkerNameSeed = 0x8f37154b;
constexpr uint32_t kMarkerPageSize = 1024;

struct MarkerNameHash
{
    uint32_t operator()(const core::string& name) const { return ComputeXXHash32(name.c_str(), name.size(), kMarkerNameSeed); }
};

template <typename Callback>
struct CallbackEntry
{
    Callback* callback;
    void* userData;
    bool operator==(const CallbackEntry& o) const { return callback == o.callback && userData == o.userData; }
};

template <typename Callback>
void RemoveEntry(dynamic_array<CallbackEntry<Callback>>& list, Callback* callback, void* userData)
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] == CallbackEntry<Callback>{callback, userData})
        {
            list.erase(list.begin() + i);
            return;
        }
    }
}

struct ProfiledThread
{
    uint64_t id;
    core::string group;
    core::string name;
};

struct ProfilerRegistry
{
    ReadWriteLock lock;
    core::hash_map<core::string, ProfilerMarker*, MarkerNameHash> byName{kMemProfiler};
    uint32_t markerCounter = 0;
    // Pages of marker pointers; the lowest bit carries the tag.
    dynamic_array<uintptr_t*> pages{kMemProfiler};
    dynamic_array<CallbackEntry<ProfilerMarkerCreatedCallback>> markerCallbacks{kMemProfiler};
    dynamic_array<CallbackEntry<ProfilerCategoryCallback>> categoryCallbacks{kMemProfiler};
    Mutex frameMutex;
    dynamic_array<CallbackEntry<ProfilerFrameCallback>> frameCallbacks{kMemProfiler};
    dynamic_array<CallbackEntry<ProfilerThreadCallback>> threadCallbacks{kMemProfiler};
    dynamic_array<ProfiledThread> threads{kMemProfiler};

    ~ProfilerRegistry()
    {
        for (uintptr_t* page : pages)
            VX_FREE(kMemProfiler, page);
    }
    uintptr_t& Entry(uint32_t index) { return pages[index / kMarkerPageSize][index % kMarkerPageSize]; }
};

ProfilerRegistry* s_Registry = nullptr;
ProfilerMarker* s_MarkerList = nullptr;

ProfilerMarker s_FrameTime, s_CollectGlobalStats, s_CollectAudioStats, s_CollectGPUSamples;
}

void ConstructProfilerMarker(ProfilerMarker& marker, uint16_t category, const char* name, uint16_t flags)
{
    marker.reserved0 = 0;
    marker.id = -1;
    marker.flags = flags;
    marker.category = category;
    marker.name = name;
    marker.reserved1 = 0;
    // A marker made again (its start-up run after a shut-down) keeps its one place in the list:
    // linked a second time, the list would loop.
    bool listed = false;
    for (const ProfilerMarker* m = s_MarkerList; m != nullptr && !listed; m = m->next)
        listed = m == &marker;
    if (!listed)
    {
        marker.next = s_MarkerList;
        s_MarkerList = &marker;
    }
    if (s_Registry != nullptr)
        RegisterMarker(marker, true);
}

ProfilerMarker* GetProfilerMarkerList() { return s_MarkerList; }

void CreateProfilerRegistry()
{
    if (s_Registry != nullptr)
        return;
    s_Registry = VX_NEW(ProfilerRegistry, kMemProfiler);
    std::vector<ProfilerMarker*> earlier;
    for (ProfilerMarker* m = s_MarkerList; m != nullptr; m = m->next)
        earlier.push_back(m);
    for (size_t i = earlier.size(); i-- > 0;)
        RegisterMarker(*earlier[i], true);

    static bool s_OwnMarkersConstructed = false;
    if (!s_OwnMarkersConstructed)
    {
        s_OwnMarkersConstructed = true;
        ConstructProfilerMarker(s_FrameTime, 22, "FrameTime", kProfilerMarkerFlagDefault);
        ConstructProfilerMarker(s_CollectGlobalStats, 17, "Profiler.CollectGlobalStats", kProfilerMarkerFlagDefault);
        ConstructProfilerMarker(s_CollectAudioStats, 17, "Profiler.CollectAudioStats", kProfilerMarkerFlagDefault);
        ConstructProfilerMarker(s_CollectGPUSamples, 17, "CollectGPUSamples", kProfilerMarkerFlagDefault);
    }
}

void DestroyProfilerRegistry()
{
    VX_DELETE(s_Registry, kMemProfiler);
    s_Registry = nullptr;
    for (ProfilerMarker* m = s_MarkerList; m != nullptr; m = m->next)
        m->id = -1;
}

bool ProfilerRegistryExists() { return s_Registry != nullptr; }

int32_t RegisterMarker(ProfilerMarker& marker, bool allowReuse, bool tagged)
{
    if (s_Registry == nullptr)
        CreateProfilerRegistry();
    ProfilerRegistry& r = *s_Registry;
    dynamic_array<CallbackEntry<ProfilerMarkerCreatedCallback>> listeners(kMemTempAlloc);
    {
        ReadWriteLock::AutoWriteLock lock(r.lock);
        core::string key(marker.name != nullptr ? marker.name : "", kMemProfiler);
        auto found = r.byName.find(key);
        if (found != r.byName.end() && allowReuse && found->second->flags == marker.flags)
        {
            marker.id = found->second->id;
            return marker.id;
        }
        if (found == r.byName.end())
            r.byName.insert(key, &marker);
        marker.id = int32_t(++r.markerCounter);
        const uint32_t index = r.markerCounter - 1;
        if (index / kMarkerPageSize >= r.pages.size())
        {
            uintptr_t* page = static_cast<uintptr_t*>(VX_MALLOC(kMemProfiler, sizeof(uintptr_t) * kMarkerPageSize));
            std::memset(page, 0, sizeof(uintptr_t) * kMarkerPageSize);
            r.pages.push_back(page);
        }
        r.Entry(index) = reinterpret_cast<uintptr_t>(&marker) | (tagged ? 1u : 0u);
        listeners.assign(r.markerCallbacks.begin(), r.markerCallbacks.end());
    }
    for (const auto& entry : listeners)
        entry.callback(entry.userData, marker);
    return marker.id;
}

uint32_t GetRegisteredMarkerCount()
{
    if (s_Registry == nullptr)
        return 0;
    ReadWriteLock::AutoReadLock lock(s_Registry->lock);
    return s_Registry->markerCounter;
}

ProfilerMarker* GetRegisteredMarker(uint32_t index, bool* tagged)
{
    if (s_Registry == nullptr)
        return nullptr;
    ReadWriteLock::AutoReadLock lock(s_Registry->lock);
    if (index >= s_Registry->markerCounter)
        return nullptr;
    const uintptr_t entry = s_Registry->Entry(index);
    if (tagged != nullptr)
        *tagged = (entry & 1u) != 0;
    return reinterpret_cast<ProfilerMarker*>(entry & ~uintptr_t(1));
}

void AddMarkerCreatedCallback(ProfilerMarkerCreatedCallback* callback, void* userData)
{
    CreateProfilerRegistry();
    ProfilerRegistry& r = *s_Registry;
    ReadWriteLock::AutoWriteLock lock(r.lock);
    r.markerCallbacks.push_back({callback, userData});
    for (uint32_t i = 0; i < r.markerCounter; ++i)
        callback(userData, *reinterpret_cast<ProfilerMarker*>(r.Entry(i) & ~uintptr_t(1)));
}

void RemoveMarkerCreatedCallback(ProfilerMarkerCreatedCallback* callback, void* userData)
{
    if (s_Registry == nullptr)
        return;
    ReadWriteLock::AutoWriteLock lock(s_Registry->lock);
    RemoveEntry(s_Registry->markerCallbacks, callback, userData);
}

void AddCategoryCallback(ProfilerCategoryCallback* callback, void* userData)
{
    CreateProfilerRegistry();
    ReadWriteLock::AutoWriteLock lock(s_Registry->lock);
    s_Registry->categoryCallbacks.push_back({callback, userData});
    for (uint16_t c = 0; c < kProfilerCategoryCount; ++c)
        callback(userData, c, GetCategoryName(c));
}

void RemoveCategoryCallback(ProfilerCategoryCallback* callback, void* userData)
{
    if (s_Registry == nullptr)
        return;
    ReadWriteLock::AutoWriteLock lock(s_Registry->lock);
    RemoveEntry(s_Registry->categoryCallbacks, callback, userData);
}

void AddFrameCallback(ProfilerFrameCallback* callback, void* userData)
{
    CreateProfilerRegistry();
    Mutex::AutoLock lock(s_Registry->frameMutex);
    s_Registry->frameCallbacks.push_back({callback, userData});
}

void RemoveFrameCallback(ProfilerFrameCallback* callback, void* userData)
{
    if (s_Registry == nullptr)
        return;
    Mutex::AutoLock lock(s_Registry->frameMutex);
    RemoveEntry(s_Registry->frameCallbacks, callback, userData);
}

void AddThreadCallback(ProfilerThreadCallback* callback, void* userData)
{
    CreateProfilerRegistry();
    ReadWriteLock::AutoWriteLock lock(s_Registry->lock);
    s_Registry->threadCallbacks.push_back({callback, userData});
    for (const ProfiledThread& t : s_Registry->threads)
        callback(userData, t.id, t.group.c_str(), t.name.c_str());
}

void RemoveThreadCallback(ProfilerThreadCallback* callback, void* userData)
{
    if (s_Registry == nullptr)
        return;
    ReadWriteLock::AutoWriteLock lock(s_Registry->lock);
    RemoveEntry(s_Registry->threadCallbacks, callback, userData);
}

void AddProfiledThread(uint64_t threadID, const char* groupName, const char* threadName)
{
    CreateProfilerRegistry();
    ReadWriteLock::AutoWriteLock lock(s_Registry->lock);
    s_Registry->threads.push_back(ProfiledThread{threadID, core::string(groupName, kMemProfiler), core::string(threadName, kMemProfiler)});
    for (const auto& entry : s_Registry->threadCallbacks)
        entry.callback(entry.userData, threadID, groupName, threadName);
}

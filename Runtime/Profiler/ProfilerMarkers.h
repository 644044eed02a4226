#pragma once
// Named profiler markers: each gets a process-wide identifier once registered, and
// listeners hear about markers, categories, frames and profiled threads.
#include <cstddef>
#include <cstdint>

struct ProfilerMarker
{
    uint64_t reserved0 = 0;
    int32_t id = -1; // -1 until registered, then from 1 up
    uint16_t flags = 0;
    uint16_t category = 0;
    const char* name = nullptr;
    uint64_t reserved1 = 0;
    ProfilerMarker* next = nullptr;
};

inline constexpr uint16_t kProfilerMarkerFlagDefault = 8;

// Fills the record, links it at the front of the list of every marker and registers it
// when the registry exists.
void ConstructProfilerMarker(ProfilerMarker& marker, uint16_t category, const char* name, uint16_t flags);
ProfilerMarker* GetProfilerMarkerList();

// Creates the registry: registers every marker constructed so far (oldest first) and
// this engine's own start-up markers. Destroying it forgets every identifier.
void CreateProfilerRegistry();
void DestroyProfilerRegistry();
bool ProfilerRegistryExists();

// The marker's identifier; with `allowReuse` a name already registered with the same
// flags gives the existing identifier. `tagged` marks its entry in the marker array.
int32_t RegisterMarker(ProfilerMarker& marker, bool allowReuse, bool tagged = false);
uint32_t GetRegisteredMarkerCount();
// The registered marker at a position (registration order), and its tag bit.
ProfilerMarker* GetRegisteredMarker(uint32_t index, bool* tagged = nullptr);

typedef void ProfilerMarkerCreatedCallback(void* userData, const ProfilerMarker& marker);
typedef void ProfilerCategoryCallback(void* userData, uint16_t category, const char* name);
typedef void ProfilerFrameCallback(void* userData);
typedef void ProfilerThreadCallback(void* userData, uint64_t threadID, const char* groupName, const char* threadName);

// Adding replays every marker registered so far, in order.
void AddMarkerCreatedCallback(ProfilerMarkerCreatedCallback* callback, void* userData);
void RemoveMarkerCreatedCallback(ProfilerMarkerCreatedCallback* callback, void* userData);
// Adding calls the callback for each of the categories, in order.
void AddCategoryCallback(ProfilerCategoryCallback* callback, void* userData);
void RemoveCategoryCallback(ProfilerCategoryCallback* callback, void* userData);
void AddFrameCallback(ProfilerFrameCallback* callback, void* userData);
void RemoveFrameCallback(ProfilerFrameCallback* callback, void* userData);
// Adding calls the callback for every profiled thread known so far.
void AddThreadCallback(ProfilerThreadCallback* callback, void* userData);
void RemoveThreadCallback(ProfilerThreadCallback* callback, void* userData);
// Makes a thread known to the profiler and tells the thread callbacks.
void AddProfiledThread(uint64_t threadID, const char* groupName, const char* threadName);

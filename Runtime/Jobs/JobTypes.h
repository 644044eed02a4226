#pragma once
// Handles and signatures shared by everything that schedules jobs.
#include <atomic>
#include <cstdint>

struct JobGroup;

// Names a scheduled job group; a cleared fence {0, 0} names nothing. Stays
// valid after the group is recycled: the version tells. Clean-up of the job
// system frees the groups themselves: the era tells a fence made before it.
struct JobFence
{
    JobGroup* group = nullptr;
    uint32_t version = 0;
    uint32_t era = 0;

    bool HasGroup() const { return group != nullptr; }
    friend bool operator==(const JobFence& a, const JobFence& b) { return a.group == b.group && a.version == b.version && a.era == b.era; }
};

// Where a run of related jobs last ran, one per run (a particle system, a clip). A job scheduled
// with it is offered first to that thread, whose caches still hold the run's data; any other
// thread with nothing to do takes it all the same. Must outlive the jobs scheduled with it.
struct JobAffinity
{
    std::atomic<int32_t> lastThread{-1};
};

typedef void JobFunc(void* userData);
typedef void JobForEachFunc(void* userData, unsigned index);

// One entry of a job batch: its own function and data.
struct JobBatchDesc
{
    JobFunc* function;
    void* userData;
};

// Scheduling flags: bit 1 drops the implicit empty dependency; the remaining
// bits are the kick mode.
enum JobScheduleFlags : uint32_t
{
    kJobScheduleDefault = 0, // hand the group to a worker
    kJobScheduleKickNow = 1, // make the jobs ready on the scheduling thread
    kJobScheduleNoDependency = 2,
};

#pragma once
// The job forms of the world step's phases. A ranged task cuts one array into job
// ranges and waits for them; a batch task is one link of an island group's chain,
// scheduled on the group's own scheduler behind the previous link.
#include <cstdint>
#include <memory>
#include "Modules/Physics2D/Solver/b2Allocators.h"
#include "Modules/Physics2D/Solver/b2TimeStep.h"
#include "Modules/Physics2D/Solver/b2WorldCallbacks.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Utilities/DynamicArray.h"

class b2World;
class b2Body;
class b2Contact;
class b2Joint;

struct b2PostSolveEntry
{
    b2Contact* contact;
    b2ContactImpulse impulse;
};

// One island group's memory, kept by the world from step to step.
struct b2GroupScratch
{
    // Provided, so that making one never zeroes (and so faults in) the allocator's whole block.
    b2GroupScratch() {}

    b2StackAllocator allocator; // empty again once the group's solver is gone
    dynamic_array<b2PostSolveEntry> reports{kMemPhysics2D};
    std::unique_ptr<unsigned char[]> record; // room for the group record, made on first use
};

// The discrete solve's shared arrays, kept by the world from step to step (so not in the job
// allocator, whose memory lives a few frames at most).
struct b2SolveScratch
{
    dynamic_array<b2Body*> bodies{kMemPhysics2D};
    dynamic_array<b2Position> positions{kMemPhysics2D};
    dynamic_array<b2Velocity> velocities{kMemPhysics2D};
    dynamic_array<b2Contact*> contacts{kMemPhysics2D};
    dynamic_array<b2Joint*> joints{kMemPhysics2D};
    dynamic_array<b2Body*> stack{kMemPhysics2D};
};

class b2Task
{
public:
    explicit b2Task(b2World* world) : m_world(world) {}
    virtual ~b2Task() = default;
    b2Task(const b2Task&) = delete;
    b2Task& operator=(const b2Task&) = delete;

    b2World* m_world;
};

class b2RangedTask : public b2Task
{
public:
    b2RangedTask(b2World* world, int32_t minItemsPerJob) : b2Task(world), m_minItemsPerJob(minItemsPerJob), m_jobCount(0) {}
    ~b2RangedTask() override { Sync(); }

    // One job per range; without a job system, or when a lone range would only be
    // waited for, the ranges run here, in order.
    virtual void Execute(bool wait);
    virtual int32_t GetItemCount() const = 0;
    void Sync() { SyncJobFence(m_fence); }

    JobFence m_fence;
    int32_t m_minItemsPerJob;
    int32_t m_jobCount;
    JobRange m_ranges[kMaxJobRangeCount];

protected:
    // Items [start, start + count) of the task's array; `job` indexes per-job results.
    virtual void ExecuteRange(int32_t start, int32_t count, int32_t job) = 0;

private:
    static void RunJob(void* task, unsigned index);
};

class b2BatchTask : public b2Task
{
public:
    b2BatchTask(BatchedJobScheduler* scheduler, b2World* world) : b2Task(world), m_scheduler(scheduler) {}

    // Adds the task's jobs behind the dependency and returns their fence, or the
    // dependency itself when there is nothing to do. Nothing runs before KickJobs.
    // Without a scheduler (or a job system) the task runs here, at once.
    virtual JobFence Execute(JobFence dependency);

    BatchedJobScheduler* m_scheduler;
    JobFence m_fence;

protected:
    virtual bool HasWork() const { return true; }
    virtual void Run() = 0;

private:
    static void RunJob(void* task);
};

class b2BatchRangedTask : public b2BatchTask
{
public:
    b2BatchRangedTask(BatchedJobScheduler* scheduler, b2World* world, int32_t minItemsPerJob)
        : b2BatchTask(scheduler, world), m_minItemsPerJob(minItemsPerJob), m_jobCount(0)
    {
    }

    JobFence Execute(JobFence dependency) override;
    virtual int32_t GetItemCount() const = 0;

    int32_t m_minItemsPerJob;
    int32_t m_jobCount;
    JobRange m_ranges[kMaxJobRangeCount];

protected:
    void Run() override {}
    virtual void ExecuteRange(int32_t start, int32_t count, int32_t job) = 0;

private:
    static void RunJob(void* task, unsigned index);
};

class b2ClearFlagsTask : public b2RangedTask
{
public:
    using b2RangedTask::b2RangedTask;
};

class b2ClearContinuousFlagsTask : public b2RangedTask
{
public:
    using b2RangedTask::b2RangedTask;
};

class b2Island;
// The continuous island's position integration and write-back, in body ranges.
void b2IntegrateContinuousIslandTasks(b2Island& island, float h);

// Runs one function as a single waited job (here without a job system).
void b2RunAsOneJob(void (*function)(void*), void* userData);

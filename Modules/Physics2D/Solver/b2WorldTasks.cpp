#include "Modules/Physics2D/Solver/b2WorldTasks.h"
#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <memory>
#include "Modules/Physics2D/Solver/b2ContactSolver.h"
#include "Modules/Physics2D/Solver/b2Island.h"
#include "Modules/Physics2D/Solver/b2World.h"
#include "Runtime/Threads/SpinPause.h"

namespace
{
bool HaveJobs()
{
    JobQueue* queue = GetJobQueue();
    return queue != nullptr && !queue->IsStopped();
}

const b2JobOptions& Options() { return b2GetSolverTuning().jobOptions; }
}

// ---- task bases ----

void b2RangedTask::RunJob(void* task, unsigned index)
{
    b2RangedTask* self = static_cast<b2RangedTask*>(task);
    const JobRange& range = self->m_ranges[index];
    self->ExecuteRange(int32_t(range.startIndex), int32_t(range.itemCount), int32_t(index));
}

void b2RangedTask::Execute(bool wait)
{
    Sync();
    const int32_t n = GetItemCount();
    m_jobCount = n > 0 ? ConfigureJobRanges(m_ranges, n, m_minItemsPerJob) : 0;
    if (m_jobCount == 0)
        return;
    // A single range the caller would only wait for runs here, saving the round trip.
    if (!HaveJobs() || (wait && m_jobCount == 1))
    {
        for (int32_t i = 0; i < m_jobCount; ++i)
            RunJob(this, unsigned(i));
        return;
    }
    ScheduleJobForEach(m_fence, &RunJob, this, uint32_t(m_jobCount), nullptr, kJobScheduleKickNow);
    if (wait)
        Sync();
}

void b2BatchTask::RunJob(void* task) { static_cast<b2BatchTask*>(task)->Run(); }

JobFence b2BatchTask::Execute(JobFence dependency)
{
    if (!HasWork())
        return dependency;
    if (!m_scheduler || !HaveJobs())
    {
        Run();
        return dependency;
    }
    m_scheduler->ScheduleJobDepends(m_fence, &RunJob, this, dependency);
    return m_fence;
}

void b2BatchRangedTask::RunJob(void* task, unsigned index)
{
    b2BatchRangedTask* self = static_cast<b2BatchRangedTask*>(task);
    const JobRange& range = self->m_ranges[index];
    self->ExecuteRange(int32_t(range.startIndex), int32_t(range.itemCount), int32_t(index));
}

JobFence b2BatchRangedTask::Execute(JobFence dependency)
{
    const int32_t n = GetItemCount();
    m_jobCount = n > 0 ? ConfigureJobRanges(m_ranges, n, m_minItemsPerJob) : 0;
    if (m_jobCount == 0)
        return dependency;
    if (!m_scheduler || !HaveJobs())
    {
        for (int32_t i = 0; i < m_jobCount; ++i)
            RunJob(this, unsigned(i));
        return dependency;
    }
    m_scheduler->ScheduleJobForEachDepends(m_fence, &RunJob, this, uint32_t(m_jobCount), nullptr, dependency);
    return m_fence;
}

void b2RunAsOneJob(void (*function)(void*), void* userData)
{
    if (!HaveJobs())
    {
        function(userData);
        return;
    }
    JobFence fence;
    ScheduleJob(fence, function, userData, kJobScheduleKickNow);
    SyncJobFence(fence);
}

namespace
{
template <typename T>
using JobLists = std::unique_ptr<dynamic_array<T>[]>;

template <typename T>
JobLists<T> MakeJobLists()
{
    JobLists<T> lists(new dynamic_array<T>[kMaxJobRangeCount]);
    for (int32_t i = 0; i < kMaxJobRangeCount; ++i)
        lists[i].set_memory_label(kMemTempJobAlloc);
    return lists;
}

// Joins the lists in job order; with sorting, orders the whole by `less` in one waited job.
template <typename T, typename Less>
dynamic_array<T> JoinJobLists(const JobLists<T>& lists, int32_t jobCount, bool sort, Less less)
{
    dynamic_array<T> joined(kMemTempJobAlloc);
    for (int32_t i = 0; i < jobCount; ++i)
        joined.insert(joined.end(), lists[i].begin(), lists[i].end());
    if (sort && joined.size() > 1)
    {
        struct SortJob
        {
            dynamic_array<T>* items;
            Less less;
            static void Run(void* data)
            {
                SortJob* job = static_cast<SortJob*>(data);
                std::sort(job->items->begin(), job->items->end(), job->less);
            }
        } job{&joined, less};
        b2RunAsOneJob(&SortJob::Run, &job);
    }
    return joined;
}

void ApplyProxyMoves(b2World* world, const JobLists<b2ProxyMove>& lists, int32_t jobCount)
{
    dynamic_array<b2ProxyMove> moves =
        JoinJobLists(lists, jobCount, Options().useConsistencySorting, [](const b2ProxyMove& a, const b2ProxyMove& b) { return a.proxyId < b.proxyId; });
    b2BroadPhase& broadPhase = world->m_contactManager.m_broadPhase;
    for (const b2ProxyMove& move : moves)
        broadPhase.MoveProxy(move.proxyId, move.aabb, move.displacement);
}

bool IsActive(const b2Body* body) { return body->IsAwake() && body->GetType() != b2_staticBody; }

// The listener's calls on the calling thread walk contacts scattered over the heap, each
// reaching its fixtures, their bodies and its report record: those lines are asked for a
// few contacts ahead, each stage reading only what an earlier stage brought in.
template <typename ContactAt>
void PrefetchContactsAhead(ContactAt contactAt, size_t count, size_t i)
{
    if (i + 8 < count)
    {
        const char* c = reinterpret_cast<const char*>(contactAt(i + 8));
        for (size_t offset = 0; offset < sizeof(b2Contact); offset += 64)
            __builtin_prefetch(c + offset);
    }
    if (i + 4 < count)
    {
        const b2Contact* c = contactAt(i + 4);
        __builtin_prefetch(c->m_fixtureA);
        __builtin_prefetch(c->m_fixtureB);
        __builtin_prefetch(c->m_reportRecord);
    }
    if (i + 2 < count)
    {
        const b2Contact* c = contactAt(i + 2);
        __builtin_prefetch(c->m_fixtureA->m_body);
        __builtin_prefetch(c->m_fixtureB->m_body);
    }
}

// ---- finding new contacts ----

class b2FindNewContactsTask : public b2RangedTask
{
public:
    explicit b2FindNewContactsTask(b2World* world)
        : b2RangedTask(world, Options().newContactsPerJob), m_pairs(MakeJobLists<b2Pair>()), m_candidates(MakeJobLists<b2Pair>())
    {
    }
    int32_t GetItemCount() const override { return m_world->m_contactManager.m_broadPhase.GetMoveCount(); }

    JobLists<b2Pair> m_pairs;
    JobLists<b2Pair> m_candidates;

protected:
    void ExecuteRange(int32_t start, int32_t count, int32_t job) override
    {
        b2ContactManager& manager = m_world->m_contactManager;
        const b2BroadPhase& broadPhase = manager.m_broadPhase;
        const dynamic_array<int32_t>& moves = broadPhase.GetMoveBuffer();
        dynamic_array<b2Pair>& pairs = m_pairs[job];
        for (int32_t i = start; i < start + count; ++i)
        {
            if (moves[size_t(i)] != b2_nullNode)
                broadPhase.QueryPairs(moves[size_t(i)], pairs);
        }
        std::sort(pairs.begin(), pairs.end());
        for (size_t i = 0; i < pairs.size(); ++i)
        {
            if (i > 0 && pairs[i] == pairs[i - 1])
                continue;
            b2FixtureProxy* proxyA = static_cast<b2FixtureProxy*>(broadPhase.GetUserData(pairs[i].proxyIdA));
            b2FixtureProxy* proxyB = static_cast<b2FixtureProxy*>(broadPhase.GetUserData(pairs[i].proxyIdB));
            if (manager.AcceptsPair(proxyA, proxyB))
                m_candidates[job].push_back(pairs[i]);
        }
    }
};

// ---- narrow phase ----

class b2ContactsCollideTask : public b2RangedTask
{
public:
    b2ContactsCollideTask(b2World* world, dynamic_array<b2Contact*>& contacts)
        : b2RangedTask(world, Options().collideContactsPerJob), m_contacts(contacts), m_lists(MakeJobLists<b2Contact*>())
    {
    }
    int32_t GetItemCount() const override { return int32_t(m_contacts.size()); }

    void Execute(bool wait) override
    {
        for (std::atomic<bool>& done : m_rangeDone)
            done.store(false, std::memory_order_relaxed);
        m_finishedJob = 0;
        m_finishedIndex = 0;
        b2RangedTask::Execute(wait);
    }

    // While later jobs still run, the leading listed contacts that ask only for PreSolve are
    // reported, in job order, each once its job is done: the listener call touches nothing
    // the other jobs read. The first contact that asks for more (a destroy, a wake, a begin
    // or an end) stops it; Finish goes on from there once every job is done.
    void FinishPreSolvesEarly()
    {
        b2ContactListener* listener = m_world->m_contactManager.m_contactListener;
        for (; m_finishedJob < m_jobCount; ++m_finishedJob, m_finishedIndex = 0)
        {
            while (!m_rangeDone[m_finishedJob].load(std::memory_order_acquire))
                if (!ExecuteOneJobQueueJob())
                    SpinPause();
            const dynamic_array<b2Contact*>& list = m_lists[m_finishedJob];
            for (; m_finishedIndex < list.size(); ++m_finishedIndex)
            {
                PrefetchContactsAhead([&](size_t k) { return list[k]; }, list.size(), m_finishedIndex);
                b2Contact* c = list[m_finishedIndex];
                if ((c->m_flags & b2Contact::e_deferredMask) != b2Contact::e_deferredPreSolveFlag)
                    return;
                c->RunDeferred(listener);
            }
        }
    }

    // Destroys or wakes and reports each listed contact not reported yet, in job order.
    void Finish()
    {
        Sync();
        b2ContactManager& manager = m_world->m_contactManager;
        for (; m_finishedJob < m_jobCount; ++m_finishedJob, m_finishedIndex = 0)
        {
            const dynamic_array<b2Contact*>& list = m_lists[m_finishedJob];
            for (; m_finishedIndex < list.size(); ++m_finishedIndex)
            {
                PrefetchContactsAhead([&](size_t k) { return list[k]; }, list.size(), m_finishedIndex);
                b2Contact* c = list[m_finishedIndex];
                if (c->m_flags & b2Contact::e_deferredDestroyFlag)
                    manager.Destroy(c);
                else
                    c->RunDeferred(manager.m_contactListener);
            }
        }
    }

protected:
    void ExecuteRange(int32_t start, int32_t count, int32_t job) override
    {
        b2ContactManager& manager = m_world->m_contactManager;
        dynamic_array<b2Contact*>& list = m_lists[job];
        const bool hasListener = manager.m_contactListener != nullptr;
        for (int32_t i = start; i < start + count; ++i)
        {
            b2Contact* c = m_contacts[size_t(i)];
            b2Fixture* fixtureA = c->GetFixtureA();
            b2Fixture* fixtureB = c->GetFixtureB();
            b2Body* bodyA = fixtureA->GetBody();
            b2Body* bodyB = fixtureB->GetBody();
            if (c->m_flags & b2Contact::e_filterFlag)
            {
                if (!bodyB->ShouldCollide(bodyA) || (manager.m_contactFilter && !manager.m_contactFilter->ShouldCollide(fixtureA, fixtureB)))
                {
                    c->m_flags |= b2Contact::e_deferredDestroyFlag;
                    list.push_back(c);
                    continue;
                }
                c->m_flags &= ~uint32_t(b2Contact::e_filterFlag);
            }
            if (!IsActive(bodyA) && !IsActive(bodyB))
                continue;
            int32_t proxyIdA = fixtureA->m_proxies[c->GetChildIndexA()].proxyId;
            int32_t proxyIdB = fixtureB->m_proxies[c->GetChildIndexB()].proxyId;
            if (!manager.m_broadPhase.TestOverlap(proxyIdA, proxyIdB))
            {
                c->m_flags |= b2Contact::e_deferredDestroyFlag;
                list.push_back(c);
                continue;
            }
            c->UpdateDeferred(hasListener);
            if (c->m_flags & b2Contact::e_deferredMask)
                list.push_back(c);
        }
        m_rangeDone[job].store(true, std::memory_order_release);
    }

private:
    dynamic_array<b2Contact*>& m_contacts;
    JobLists<b2Contact*> m_lists;
    std::atomic<bool> m_rangeDone[kMaxJobRangeCount];
    int32_t m_finishedJob = 0;  // Finish's place: the job list
    size_t m_finishedIndex = 0; // and the entry in it
};

// ---- flags, forces and triggers ----

class b2ClearBodyIslandFlagsTask : public b2ClearFlagsTask
{
public:
    b2ClearBodyIslandFlagsTask(b2World* world, const dynamic_array<b2Body*>& bodies) : b2ClearFlagsTask(world, Options().clearFlagsPerJob), m_bodies(bodies) {}
    int32_t GetItemCount() const override { return int32_t(m_bodies.size()); }

protected:
    void ExecuteRange(int32_t start, int32_t count, int32_t) override
    {
        for (int32_t i = start; i < start + count; ++i)
            m_bodies[size_t(i)]->m_flags &= uint16_t(~(b2Body::e_islandFlag | b2Body::e_startAsleepFlag));
    }

private:
    const dynamic_array<b2Body*>& m_bodies;
};

class b2ClearContactIslandFlagsTask : public b2ClearFlagsTask
{
public:
    b2ClearContactIslandFlagsTask(b2World* world, const dynamic_array<b2Contact*>& contacts)
        : b2ClearFlagsTask(world, Options().clearFlagsPerJob), m_contacts(contacts)
    {
    }
    int32_t GetItemCount() const override { return int32_t(m_contacts.size()); }

protected:
    void ExecuteRange(int32_t start, int32_t count, int32_t) override
    {
        for (int32_t i = start; i < start + count; ++i)
            m_contacts[size_t(i)]->m_flags &= ~uint32_t(b2Contact::e_islandFlag);
    }

private:
    const dynamic_array<b2Contact*>& m_contacts;
};

class b2ClearBodyForcesTask : public b2RangedTask
{
public:
    b2ClearBodyForcesTask(b2World* world, const dynamic_array<b2Body*>& bodies) : b2RangedTask(world, Options().clearBodyForcesPerJob), m_bodies(bodies) {}
    int32_t GetItemCount() const override { return int32_t(m_bodies.size()); }

protected:
    void ExecuteRange(int32_t start, int32_t count, int32_t) override
    {
        for (int32_t i = start; i < start + count; ++i)
        {
            m_bodies[size_t(i)]->m_force.SetZero();
            m_bodies[size_t(i)]->m_torque = 0.0f;
        }
    }

private:
    const dynamic_array<b2Body*>& m_bodies;
};

class b2SynchronizeFixturesTask : public b2RangedTask
{
public:
    explicit b2SynchronizeFixturesTask(b2World* world)
        : b2RangedTask(world, Options().syncDiscreteFixturesPerJob), m_moves(MakeJobLists<b2ProxyMove>())
    {
    }
    int32_t GetItemCount() const override { return int32_t(m_world->m_nonStaticBodies.size()); }

    JobLists<b2ProxyMove> m_moves;

protected:
    void ExecuteRange(int32_t start, int32_t count, int32_t job) override
    {
        for (int32_t i = start; i < start + count; ++i)
        {
            b2Body* b = m_world->m_nonStaticBodies[size_t(i)];
            if (b->m_flags & b2Body::e_islandFlag)
                b->SynchronizeFixturesDeferred(m_moves[job]);
        }
    }
};

// ---- the island groups ----

struct b2IslandGroup;

// The group's prepare tasks run on the main queue and are waited for.
class b2GroupPrepareTask : public b2RangedTask
{
public:
    explicit b2GroupPrepareTask(b2IslandGroup* group);

protected:
    b2IslandGroup* m_group;
};

#define B2_GROUP_PREPARE_TASK(Name) \
    class Name : public b2GroupPrepareTask \
    { \
    public: \
        using b2GroupPrepareTask::b2GroupPrepareTask; \
        int32_t GetItemCount() const override; \
\
    protected: \
        void ExecuteRange(int32_t start, int32_t count, int32_t) override; \
    };

B2_GROUP_PREPARE_TASK(b2PrepareDiscreteIslandContactIndexTask)
B2_GROUP_PREPARE_TASK(b2PrepareDiscreteIslandJointIndexTask)
B2_GROUP_PREPARE_TASK(b2PrepareDiscreteIslandBodyIndexTask)
#undef B2_GROUP_PREPARE_TASK

// Chain links over the group's bodies or contacts, or one job over all of them.
class b2GroupRangedTask : public b2BatchRangedTask
{
public:
    b2GroupRangedTask(b2IslandGroup* group, int32_t minItemsPerJob, bool overBodies);
    int32_t GetItemCount() const override;

protected:
    b2IslandGroup* m_group;
    bool m_overBodies;
};

class b2GroupTask : public b2BatchTask
{
public:
    explicit b2GroupTask(b2IslandGroup* group);

protected:
    b2IslandGroup* m_group;
};

#define B2_GROUP_RANGED_TASK(Name, overBodies) \
    class Name : public b2GroupRangedTask \
    { \
    public: \
        explicit Name(b2IslandGroup* group); \
\
    protected: \
        void ExecuteRange(int32_t start, int32_t count, int32_t job) override; \
    };
#define B2_GROUP_TASK(Name) \
    class Name : public b2GroupTask \
    { \
    public: \
        using b2GroupTask::b2GroupTask; \
\
    protected: \
        bool HasWork() const override; \
        void Run() override; \
    };

B2_GROUP_RANGED_TASK(b2SolveDiscreteIslandVelocitiesTask, true)
B2_GROUP_RANGED_TASK(b2InitializeContactSolverTask, false)
B2_GROUP_RANGED_TASK(b2InitializeVelocityConstraintsTask, false)
B2_GROUP_TASK(b2WarmStartContactSolverTask)
B2_GROUP_TASK(b2InitializeVelocityJointConstraintsTask)
B2_GROUP_TASK(b2SolveVelocityConstraintsTask)
B2_GROUP_RANGED_TASK(b2StoreConstraintImpulsesTask, false)
B2_GROUP_TASK(b2SolveDiscreteIslandIntegratePosesTask)
B2_GROUP_TASK(b2SolvePositionConstraintsTask)
B2_GROUP_RANGED_TASK(b2SolveDiscreteIslandWritePosesTask, true)
B2_GROUP_RANGED_TASK(b2ReportPostSolveTask, false)
B2_GROUP_RANGED_TASK(b2SolveDiscreteIslandBodySleepTask, true)

#undef B2_GROUP_RANGED_TASK
#undef B2_GROUP_TASK

// A group's links, in chain order.
struct b2GroupChain
{
    explicit b2GroupChain(b2IslandGroup* group)
        : velocitiesTask(group),
          initializeContactsTask(group),
          initializeVelocitiesTask(group),
          warmStartTask(group),
          jointConstraintsTask(group),
          solveVelocitiesTask(group),
          storeImpulsesTask(group),
          integrateTask(group),
          positionTask(group),
          writePosesTask(group),
          reportTask(group),
          sleepTask(group)
    {
    }

    std::array<b2BatchTask*, 12> Links()
    {
        return {&velocitiesTask, &initializeContactsTask, &initializeVelocitiesTask, &warmStartTask, &jointConstraintsTask, &solveVelocitiesTask,
                &storeImpulsesTask, &integrateTask, &positionTask, &writePosesTask, &reportTask, &sleepTask};
    }

    b2SolveDiscreteIslandVelocitiesTask velocitiesTask;
    b2InitializeContactSolverTask initializeContactsTask;
    b2InitializeVelocityConstraintsTask initializeVelocitiesTask;
    b2WarmStartContactSolverTask warmStartTask;
    b2InitializeVelocityJointConstraintsTask jointConstraintsTask;
    b2SolveVelocityConstraintsTask solveVelocitiesTask;
    b2StoreConstraintImpulsesTask storeImpulsesTask;
    b2SolveDiscreteIslandIntegratePosesTask integrateTask;
    b2SolvePositionConstraintsTask positionTask;
    b2SolveDiscreteIslandWritePosesTask writePosesTask;
    b2ReportPostSolveTask reportTask;
    b2SolveDiscreteIslandBodySleepTask sleepTask;
};

// One group of islands, solved as if it were one island by its own chain of jobs.
struct b2IslandGroup
{
    b2IslandGroup(b2World* world, const b2TimeStep& timeStep, b2GroupScratch* scratch, b2Body** groupBodies, b2Position* groupPositions,
                  b2Velocity* groupVelocities, int32_t groupBodyCount, b2Contact** groupContacts, int32_t groupContactCount, b2Joint** groupJoints,
                  int32_t groupJointCount)
        : gravity(&world->m_gravity),
          positionsSolved(false),
          bodies(groupBodies),
          contacts(groupContacts),
          joints(groupJoints),
          step(timeStep),
          velocities(groupVelocities),
          positions(groupPositions),
          bodyCount(groupBodyCount),
          jointCount(groupJointCount),
          contactCount(groupContactCount),
          allocator(&scratch->allocator),
          world(world),
          reports(scratch->reports),
          oneJob(groupBodyCount <= Options().islandSolverBodiesPerJob && groupContactCount <= Options().islandSolverContactsPerJob)
    {
        std::fill(rangeSleeps, rangeSleeps + kMaxJobRangeCount, false);
    }

    ~b2IslandGroup()
    {
        SyncJobFence(finalFence);
        if (chain)
            chain->~b2GroupChain();
    }

    // The solver and the report entries are made by the chain's first link and the solver
    // is dropped by its last, so their memory is taken and given back on a worker.
    void CreateSolver()
    {
        b2ContactSolverDef def;
        def.step = step;
        def.contacts = contacts;
        def.count = contactCount;
        def.positions = positions;
        def.velocities = velocities;
        def.allocator = allocator;
        solver.reset(new b2ContactSolver(&def, bodyCount));
        reports.resize_uninitialized(size_t(contactCount));
    }
    void ReleaseSolver() { solver.reset(); }

    b2SolverData SolverData() const { return b2SolverData{step, positions, velocities}; }

    void Start()
    {
        // Work that fits one job range each runs here: a job for it would only be waited for.
        const int32_t perJob = Options().clearFlagsPerJob;
        if (jointCount <= perJob && contactCount <= perJob && bodyCount <= perJob)
        {
            PrepareJointIndices(0, jointCount);
            PrepareContactIndices(0, contactCount);
            ResetBodyIndices(0, bodyCount);
        }
        else
            PrepareIndicesInJobs();

        if (SharesJob())
            return;
        finalFence = ScheduleChain();
        scheduler.KickJobs();
    }

    // The solver's indices of each contact's and joint's bodies, then the bodies' marks
    // cleared for the next group's search.
    void PrepareJointIndices(int32_t start, int32_t end)
    {
        for (int32_t i = start; i < end; ++i)
        {
            b2Joint* j = joints[i];
            j->m_indexA = j->m_bodyA->m_islandIndex;
            j->m_indexB = j->m_bodyB->m_islandIndex;
        }
    }
    void PrepareContactIndices(int32_t start, int32_t end)
    {
        for (int32_t i = start; i < end; ++i)
        {
            b2Contact* c = contacts[i];
            c->m_islandIndexA = c->GetFixtureA()->GetBody()->m_islandIndex;
            c->m_islandIndexB = c->GetFixtureB()->GetBody()->m_islandIndex;
        }
    }
    void ResetBodyIndices(int32_t start, int32_t end)
    {
        for (int32_t i = start; i < end; ++i)
            bodies[i]->m_islandIndex = -1;
    }

    void PrepareIndicesInJobs()
    {
        // The contacts' indices are waited for last, so a lone range of them runs here.
        b2PrepareDiscreteIslandJointIndexTask jointIndices(this);
        b2PrepareDiscreteIslandContactIndexTask contactIndices(this);
        jointIndices.Execute(false);
        contactIndices.Execute(true);
        jointIndices.Sync();
        b2PrepareDiscreteIslandBodyIndexTask bodyIndices(this);
        bodyIndices.Execute(true);
    }

    // A group that every link would give a single range runs its links in one job:
    // links have no scheduler then, and run where the chain runs.
    BatchedJobScheduler* ChainScheduler() { return oneJob ? nullptr : &scheduler; }
    // Such a group waits after Start for a b2GroupBatch to hand it out.
    bool SharesJob() const { return oneJob && HaveJobs(); }

    // Each link behind the previous one; the fence of the last.
    JobFence ScheduleChain()
    {
        // Made where the chain is scheduled: for a group that shares a job, on the worker.
        chain = new (chainRoom) b2GroupChain(this);
        JobFence fence;
        for (b2BatchTask* task : chain->Links())
            fence = task->Execute(fence);
        return fence;
    }


    // Once the chain is done: the awake flags of the ranges that went to sleep.
    // The flag is written here rather than in the job because the island search
    // reads it while groups run.
    void Finish()
    {
        SyncJobFence(finalFence);
        const b2SolveDiscreteIslandBodySleepTask& sleepTask = chain->sleepTask;
        for (int32_t r = 0; r < sleepTask.m_jobCount; ++r)
        {
            if (!rangeSleeps[r])
                continue;
            const JobRange& range = sleepTask.m_ranges[r];
            for (int64_t i = range.startIndex; i < range.startIndex + range.itemCount; ++i)
                if (bodies[i]->GetType() != b2_staticBody)
                    bodies[i]->m_flags &= uint16_t(~b2Body::e_awakeFlag);
        }
    }

    const b2Vec2* gravity;
    bool positionsSolved;
    b2Body** bodies;
    b2Contact** contacts;
    b2Joint** joints;
    b2TimeStep step;
    b2Velocity* velocities;
    b2Position* positions;
    int32_t bodyCount;
    int32_t jointCount;
    int32_t contactCount;
    b2StackAllocator* allocator; // the group's own, empty again once the solver is gone
    b2World* world;
    std::unique_ptr<b2ContactSolver> solver;  // its position and velocity constraints, from the allocator
    dynamic_array<b2PostSolveEntry>& reports; // the scratch's, in contact order
    bool oneJob;
    b2IslandGroup* nextInJob = nullptr;
    bool rangeSleeps[kMaxJobRangeCount];
    BatchedJobScheduler scheduler{0u, BatchedJobScheduler::kNoLimit};
    JobFence finalFence;

    b2GroupChain* chain = nullptr; // in chainRoom once scheduled
    alignas(b2GroupChain) unsigned char chainRoom[sizeof(b2GroupChain)];
};

// One-job groups handed out together, about one job's worth of bodies at a time: a job
// each costs the stepping thread more in scheduling and wake-ups than most groups take.
class b2GroupBatch
{
public:
    void Add(b2IslandGroup* group)
    {
        group->nextInJob = m_first;
        m_first = group;
        m_bodyCount += group->bodyCount;
        if (m_bodyCount >= Options().islandSolverBodiesPerJob)
            Kick();
    }

    void Kick()
    {
        if (!m_first)
            return;
        JobFence fence;
        ScheduleJob(fence, &Run, m_first, kJobScheduleKickNow);
        for (b2IslandGroup* group = m_first; group; group = group->nextInJob)
            group->finalFence = fence;
        m_first = nullptr;
        m_bodyCount = 0;
    }

private:
    static void Run(void* first)
    {
        for (b2IslandGroup* group = static_cast<b2IslandGroup*>(first); group; group = group->nextInJob)
            group->ScheduleChain();
    }

    b2IslandGroup* m_first = nullptr;
    int32_t m_bodyCount = 0;
};

b2GroupPrepareTask::b2GroupPrepareTask(b2IslandGroup* group) : b2RangedTask(group->world, Options().clearFlagsPerJob), m_group(group) {}

int32_t b2PrepareDiscreteIslandContactIndexTask::GetItemCount() const { return m_group->contactCount; }
void b2PrepareDiscreteIslandContactIndexTask::ExecuteRange(int32_t start, int32_t count, int32_t) { m_group->PrepareContactIndices(start, start + count); }

int32_t b2PrepareDiscreteIslandJointIndexTask::GetItemCount() const { return m_group->jointCount; }
void b2PrepareDiscreteIslandJointIndexTask::ExecuteRange(int32_t start, int32_t count, int32_t) { m_group->PrepareJointIndices(start, start + count); }

int32_t b2PrepareDiscreteIslandBodyIndexTask::GetItemCount() const { return m_group->bodyCount; }
void b2PrepareDiscreteIslandBodyIndexTask::ExecuteRange(int32_t start, int32_t count, int32_t) { m_group->ResetBodyIndices(start, start + count); }

b2GroupRangedTask::b2GroupRangedTask(b2IslandGroup* group, int32_t minItemsPerJob, bool overBodies)
    : b2BatchRangedTask(group->ChainScheduler(), group->world, minItemsPerJob), m_group(group), m_overBodies(overBodies)
{
}
int32_t b2GroupRangedTask::GetItemCount() const { return m_overBodies ? m_group->bodyCount : m_group->contactCount; }

b2GroupTask::b2GroupTask(b2IslandGroup* group) : b2BatchTask(group->ChainScheduler(), group->world), m_group(group) {}

b2SolveDiscreteIslandVelocitiesTask::b2SolveDiscreteIslandVelocitiesTask(b2IslandGroup* group)
    : b2GroupRangedTask(group, Options().islandSolverBodiesPerJob, true)
{
}
void b2SolveDiscreteIslandVelocitiesTask::ExecuteRange(int32_t start, int32_t count, int32_t job)
{
    // The next link is the first to use the solver; every range of this one comes first.
    if (job == 0)
        m_group->CreateSolver();
    // Static bodies are shared between groups; their sweep start already equals their state.
    b2IntegrateVelocities(m_group->bodies, m_group->positions, m_group->velocities, start, start + count, m_group->step.dt, *m_group->gravity, false);
}

b2InitializeContactSolverTask::b2InitializeContactSolverTask(b2IslandGroup* group) : b2GroupRangedTask(group, Options().islandSolverContactsPerJob, false) {}
void b2InitializeContactSolverTask::ExecuteRange(int32_t start, int32_t count, int32_t) { m_group->solver->InitializeContacts(start, start + count); }

b2InitializeVelocityConstraintsTask::b2InitializeVelocityConstraintsTask(b2IslandGroup* group)
    : b2GroupRangedTask(group, Options().islandSolverContactsPerJob, false)
{
}
void b2InitializeVelocityConstraintsTask::ExecuteRange(int32_t start, int32_t count, int32_t)
{
    m_group->solver->InitializeVelocityConstraints(start, start + count, false);
}

bool b2WarmStartContactSolverTask::HasWork() const { return m_group->contactCount > 0; }
void b2WarmStartContactSolverTask::Run() { m_group->solver->WarmStart(); }

bool b2InitializeVelocityJointConstraintsTask::HasWork() const { return true; }
void b2InitializeVelocityJointConstraintsTask::Run()
{
    const b2SolverData data = m_group->SolverData();
    for (int32_t i = 0; i < m_group->jointCount; ++i)
        m_group->joints[i]->InitVelocityConstraints(data);
}

bool b2SolveVelocityConstraintsTask::HasWork() const { return true; }
void b2SolveVelocityConstraintsTask::Run()
{
    b2SolveVelocityIterations(*m_group->solver, m_group->joints, m_group->jointCount, m_group->SolverData());
}

b2StoreConstraintImpulsesTask::b2StoreConstraintImpulsesTask(b2IslandGroup* group) : b2GroupRangedTask(group, Options().islandSolverContactsPerJob, false) {}
void b2StoreConstraintImpulsesTask::ExecuteRange(int32_t start, int32_t count, int32_t) { m_group->solver->StoreImpulses(start, start + count); }

bool b2SolveDiscreteIslandIntegratePosesTask::HasWork() const { return m_group->bodyCount > 0; }
void b2SolveDiscreteIslandIntegratePosesTask::Run() { b2IntegratePositions(m_group->positions, m_group->velocities, 0, m_group->bodyCount, m_group->step.dt); }

bool b2SolvePositionConstraintsTask::HasWork() const { return true; }
void b2SolvePositionConstraintsTask::Run()
{
    m_group->positionsSolved = b2SolvePositionIterations(*m_group->solver, m_group->joints, m_group->jointCount, m_group->SolverData());
}

b2SolveDiscreteIslandWritePosesTask::b2SolveDiscreteIslandWritePosesTask(b2IslandGroup* group)
    : b2GroupRangedTask(group, Options().islandSolverBodiesPerJob, true)
{
}
void b2SolveDiscreteIslandWritePosesTask::ExecuteRange(int32_t start, int32_t count, int32_t)
{
    b2WritePoses(m_group->bodies, m_group->positions, m_group->velocities, start, start + count);
}

b2ReportPostSolveTask::b2ReportPostSolveTask(b2IslandGroup* group) : b2GroupRangedTask(group, Options().islandSolverContactsPerJob, false) {}
void b2ReportPostSolveTask::ExecuteRange(int32_t start, int32_t count, int32_t)
{
    const b2ContactVelocityConstraint* constraints = m_group->solver->m_velocityConstraints;
    for (int32_t i = start; i < start + count; ++i)
    {
        const b2ContactVelocityConstraint& vc = constraints[i];
        b2PostSolveEntry& entry = m_group->reports[i];
        entry.contact = m_group->contacts[i];
        entry.impulse.count = vc.pointCount;
        for (int32_t j = 0; j < b2_maxManifoldPoints; ++j)
        {
            entry.impulse.normalImpulses[j] = j < vc.pointCount ? vc.points[j].normalImpulse : 0.0f;
            entry.impulse.tangentImpulses[j] = j < vc.pointCount ? vc.points[j].tangentImpulse : 0.0f;
        }
    }
}

b2SolveDiscreteIslandBodySleepTask::b2SolveDiscreteIslandBodySleepTask(b2IslandGroup* group)
    : b2GroupRangedTask(group, Options().islandSolverBodiesPerJob, true)
{
}
void b2SolveDiscreteIslandBodySleepTask::ExecuteRange(int32_t start, int32_t count, int32_t job)
{
    // The reports were taken by the link before; no range of this one reads the solver.
    if (job == 0)
        m_group->ReleaseSolver();
    float minSleepTime = b2UpdateSleepTimes(m_group->bodies, start, start + count, m_group->step.dt);
    if (minSleepTime < b2GetSolverTuning().timeToSleep || !m_group->positionsSolved)
        return;
    m_group->rangeSleeps[job] = true;
    for (int32_t i = start; i < start + count; ++i)
    {
        b2Body* b = m_group->bodies[i];
        if (b->GetType() == b2_staticBody)
            continue;
        b->m_sleepTime = 0.0f;
        b->m_linearVelocity.SetZero();
        b->m_angularVelocity = 0.0f;
        b->m_force.SetZero();
        b->m_torque = 0.0f;
    }
}
} // namespace

// ---- the phases ----

void b2World::FindNewContactsTasks()
{
    b2BroadPhase& broadPhase = m_contactManager.m_broadPhase;
    if (broadPhase.GetMoveCount() == 0)
        return;
    b2FindNewContactsTask task(this);
    task.Execute(true);

    const bool sorted = Options().useConsistencySorting;
    dynamic_array<b2Pair> candidates = JoinJobLists(task.m_candidates, task.m_jobCount, sorted, [](const b2Pair& a, const b2Pair& b) { return a < b; });
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        if (sorted && i > 0 && candidates[i] == candidates[i - 1])
            continue;
        b2FixtureProxy* proxyA = static_cast<b2FixtureProxy*>(broadPhase.GetUserData(candidates[i].proxyIdA));
        b2FixtureProxy* proxyB = static_cast<b2FixtureProxy*>(broadPhase.GetUserData(candidates[i].proxyIdB));
        // Unsorted, another job may have listed the same pair: its contact exists by now.
        if (!sorted && b2ContactManager::HasContact(proxyA, proxyB))
            continue;
        m_contactManager.CreateContact(proxyA, proxyB);
    }
    broadPhase.ClearMoveBuffer();
}

namespace
{
// One task over each contact array; finished in array order once both arrays' jobs are
// done, because finishing wakes bodies and calls the listener while the other's jobs read.
template <typename Task>
void RunOverContactArrays(b2World* world)
{
    b2ContactManager& manager = world->m_contactManager;
    if (manager.m_contacts.empty() && manager.m_continuousContacts.empty())
        return;
    Task regular(world, manager.m_contacts);
    Task continuous(world, manager.m_continuousContacts);
    regular.Execute(false);
    continuous.Execute(false);
    if constexpr (requires { regular.FinishPreSolvesEarly(); })
        regular.FinishPreSolvesEarly();
    regular.Sync();
    continuous.Sync();
    regular.Finish();
    continuous.Finish();
}
}

void b2World::CollideTasks() { RunOverContactArrays<b2ContactsCollideTask>(this); }

void b2World::SolveTasks(const b2TimeStep& step)
{
    {
        b2ClearBodyIslandFlagsTask nonStatic(this, m_nonStaticBodies);
        b2ClearBodyIslandFlagsTask statics(this, m_staticBodies);
        b2ClearContactIslandFlagsTask contacts(this, m_contactManager.m_contacts);
        b2ClearContactIslandFlagsTask continuous(this, m_contactManager.m_continuousContacts);
        b2RangedTask* tasks[] = {&nonStatic, &statics, &contacts, &continuous};
        for (b2RangedTask* task : tasks)
            task->Execute(false);
        for (b2Joint* j = m_jointList; j; j = j->m_next)
            j->m_islandFlag = false;
        for (b2RangedTask* task : tasks)
            task->Sync();
    }

    const b2JobOptions& options = Options();
    const int32_t contactCount = GetContactCount();
    const size_t bodyCapacity = size_t(m_bodyCount) + size_t(contactCount) + size_t(m_jointCount);
    if (!m_solveScratch)
        m_solveScratch = std::make_unique<b2SolveScratch>();
    dynamic_array<b2Body*>& bodies = m_solveScratch->bodies;
    dynamic_array<b2Position>& positions = m_solveScratch->positions;
    dynamic_array<b2Velocity>& velocities = m_solveScratch->velocities;
    dynamic_array<b2Contact*>& contacts = m_solveScratch->contacts;
    dynamic_array<b2Joint*>& joints = m_solveScratch->joints;
    dynamic_array<b2Body*>& stack = m_solveScratch->stack;
    bodies.resize_uninitialized(bodyCapacity);
    positions.resize_uninitialized(bodyCapacity);
    velocities.resize_uninitialized(bodyCapacity);
    contacts.resize_uninitialized(size_t(contactCount));
    joints.resize_uninitialized(size_t(m_jointCount));
    stack.resize_uninitialized(size_t(m_bodyCount));

    dynamic_array<b2IslandGroup*> groups(kMemTempJobAlloc);
    b2GroupBatch batch;
    int32_t bodyCount = 0, contactTotal = 0, jointTotal = 0;
    int32_t groupBody = 0, groupContact = 0, groupJoint = 0;
    auto addBody = [&](b2Body* b) {
        b->m_islandIndex = bodyCount - groupBody;
        bodies[size_t(bodyCount++)] = b;
    };
    auto startGroup = [&]() {
        if (groups.size() == m_groupScratch.size())
            m_groupScratch.push_back(std::make_unique<b2GroupScratch>());
        b2GroupScratch* scratch = m_groupScratch[groups.size()].get();
        if (!scratch->record)
            scratch->record.reset(new unsigned char[sizeof(b2IslandGroup)]);
        static_assert(alignof(b2IslandGroup) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "the record's room is plain new storage");
        b2IslandGroup* group = new (scratch->record.get()) b2IslandGroup(this, step, scratch, bodies.data() + groupBody, positions.data() + groupBody, velocities.data() + groupBody,
                                                                         bodyCount - groupBody, contacts.data() + groupContact, contactTotal - groupContact,
                                                                         joints.data() + groupJoint, jointTotal - groupJoint);
        groups.push_back(group);
        group->Start();
        if (group->SharesJob())
            batch.Add(group);
        groupBody = bodyCount;
        groupContact = contactTotal;
        groupJoint = jointTotal;
    };

    for (size_t seedIndex = 0; seedIndex < m_nonStaticBodies.size(); ++seedIndex)
    {
        b2Body* seed = m_nonStaticBodies[seedIndex];
        if ((seed->m_flags & (b2Body::e_islandFlag | b2Body::e_awakeFlag | b2Body::e_activeFlag)) != (b2Body::e_awakeFlag | b2Body::e_activeFlag))
            continue;

        int32_t stackCount = 0;
        stack[size_t(stackCount++)] = seed;
        seed->m_flags |= b2Body::e_islandFlag;
        while (stackCount > 0)
        {
            b2Body* b = stack[size_t(--stackCount)];
            if (b->m_type == b2_staticBody)
            {
                // Listed once per group, whichever of its islands reaches it first.
                if (b->m_islandIndex == -1)
                    addBody(b);
                continue;
            }
            addBody(b);
            b->MarkAwake();

            GrowIsland(b, stack.data(), &stackCount, contacts.data(), &contactTotal, joints.data(), &jointTotal);
        }

        for (int32_t i = groupBody; i < bodyCount; ++i)
            if (bodies[size_t(i)]->m_type == b2_staticBody)
                bodies[size_t(i)]->m_flags &= uint16_t(~b2Body::e_islandFlag);

        const int64_t cost = int64_t(bodyCount - groupBody) * options.islandSolverBodyCostScale +
                             int64_t(contactTotal - groupContact) * options.islandSolverContactCostScale +
                             int64_t(jointTotal - groupJoint) * options.islandSolverJointCostScale;
        if (cost >= options.islandSolverCostThreshold)
            startGroup();
    }
    if (bodyCount > groupBody)
        startGroup();
    batch.Kick();

    for (b2IslandGroup* group : groups)
        group->Finish();
    // The fixtures' boxes are swept on the workers while the listener hears the solve here:
    // the jobs write only the fixtures' proxy boxes, which no report reads.
    b2SynchronizeFixturesTask synchronize(this);
    synchronize.Execute(false);
    b2ContactListener* listener = m_contactManager.m_contactListener;
    for (b2IslandGroup* group : groups)
    {
        if (listener)
        {
            const b2PostSolveEntry* reports = group->reports.data();
            const size_t count = size_t(group->contactCount);
            for (size_t i = 0; i < count; ++i)
            {
                PrefetchContactsAhead([&](size_t k) { return reports[k].contact; }, count, i);
                listener->PostSolve(reports[i].contact, &reports[i].impulse);
            }
        }
        group->~b2IslandGroup();
    }

    synchronize.Sync();
    ApplyProxyMoves(this, synchronize.m_moves, synchronize.m_jobCount);
    FindNewContactsTasks();
}

void b2World::ClearForcesTasks()
{
    b2ClearBodyForcesTask awake(this, m_awakeBodies);
    awake.Execute(true);
}

// Only a contact of an awake body can pass, so the awake bodies' contacts are gathered
// rather than every contact walked; they are updated in the order of the contact arrays.
void b2World::UpdateTriggerContactsTasks()
{
    dynamic_array<b2Contact*> passed(kMemTempJobAlloc);
    for (b2Body* b : m_awakeBodies)
    {
        for (b2ContactEdge* edge = b->m_contactList; edge; edge = edge->next)
        {
            ++m_stepVisits.triggerContacts;
            b2Contact* c = edge->contact;
            if (c->IsEnabled() && (c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor()))
                passed.push_back(c);
        }
    }
    const auto arrayOrder = [](const b2Contact* a, const b2Contact* b) {
        const bool continuousA = (a->m_flags & b2Contact::e_continuousFlag) != 0, continuousB = (b->m_flags & b2Contact::e_continuousFlag) != 0;
        return continuousA != continuousB ? continuousB : a->m_listIndex < b->m_listIndex;
    };
    std::sort(passed.begin(), passed.end(), arrayOrder);
    passed.erase(std::unique(passed.begin(), passed.end()), passed.end());
    for (b2Contact* c : passed)
        c->Update(m_contactManager.m_contactListener);
}

// ---- the continuous solve ----

namespace
{
class b2ClearContinuousBodyIslandFlagsTask : public b2ClearContinuousFlagsTask
{
public:
    b2ClearContinuousBodyIslandFlagsTask(b2World* world, const dynamic_array<b2Body*>& bodies)
        : b2ClearContinuousFlagsTask(world, Options().clearFlagsPerJob), m_bodies(bodies)
    {
    }
    int32_t GetItemCount() const override { return int32_t(m_bodies.size()); }

protected:
    void ExecuteRange(int32_t start, int32_t count, int32_t) override
    {
        for (int32_t i = start; i < start + count; ++i)
        {
            b2Body* b = m_bodies[size_t(i)];
            b->m_flags &= uint16_t(~(b2Body::e_islandFlag | b2Body::e_startAsleepFlag));
            b->m_sweep.alpha0 = 0.0f;
            b->m_islandIndex = -1;
        }
    }

private:
    const dynamic_array<b2Body*>& m_bodies;
};

class b2ClearContinuousContactIslandFlagsTask : public b2ClearContinuousFlagsTask
{
public:
    explicit b2ClearContinuousContactIslandFlagsTask(b2World* world) : b2ClearContinuousFlagsTask(world, Options().clearFlagsPerJob) {}
    int32_t GetItemCount() const override { return int32_t(m_world->m_contactManager.m_continuousContacts.size()); }

protected:
    void ExecuteRange(int32_t start, int32_t count, int32_t) override
    {
        for (int32_t i = start; i < start + count; ++i)
            b2World::ResetContinuousContact(m_world->m_contactManager.m_continuousContacts[size_t(i)]);
    }
};

// Sweep locks by body address; both of a contact's taken in stripe order.
constexpr size_t kSweepLockCount = 256;
std::atomic<bool> gSweepLocks[kSweepLockCount];

size_t SweepStripe(const b2Body* b) { return (reinterpret_cast<uintptr_t>(b) >> 6) % kSweepLockCount; }

void LockStripe(size_t stripe)
{
    while (gSweepLocks[stripe].exchange(true, std::memory_order_acquire))
        while (gSweepLocks[stripe].load(std::memory_order_relaxed))
            std::this_thread::yield();
}

void LockSweeps(b2Body* a, b2Body* b)
{
    size_t first = SweepStripe(a), second = SweepStripe(b);
    if (second < first)
        std::swap(first, second);
    LockStripe(first);
    if (second != first)
        LockStripe(second);
}

void UnlockSweeps(b2Body* a, b2Body* b)
{
    size_t first = SweepStripe(a), second = SweepStripe(b);
    gSweepLocks[first].store(false, std::memory_order_release);
    if (second != first)
        gSweepLocks[second].store(false, std::memory_order_release);
}

class b2FindMinimumContactTask : public b2RangedTask
{
public:
    explicit b2FindMinimumContactTask(b2World* world) : b2RangedTask(world, Options().findNearestContactsPerJob) {}
    int32_t GetItemCount() const override { return int32_t(m_world->m_contactManager.m_continuousContacts.size()); }

    void Execute(bool wait) override
    {
        for (int32_t i = 0; i < kMaxJobRangeCount; ++i)
        {
            m_minContacts[i] = nullptr;
            m_minAlphas[i] = 1.0f;
        }
        b2RangedTask::Execute(wait);
    }

    // Job results in job order; ties stay with the contact earliest in the array.
    b2Contact* Reduce(float* minAlpha) const
    {
        b2Contact* best = nullptr;
        *minAlpha = 1.0f;
        for (int32_t i = 0; i < m_jobCount; ++i)
        {
            if (m_minContacts[i] && m_minAlphas[i] < *minAlpha)
            {
                best = m_minContacts[i];
                *minAlpha = m_minAlphas[i];
            }
        }
        return best;
    }

    b2Contact* m_minContacts[kMaxJobRangeCount];
    float m_minAlphas[kMaxJobRangeCount];

protected:
    void ExecuteRange(int32_t start, int32_t count, int32_t job) override
    {
        const dynamic_array<b2Contact*>& contacts = m_world->m_contactManager.m_continuousContacts;
        b2AdvanceLock lock;
        if (m_jobCount > 1)
        {
            lock.lock = &LockSweeps;
            lock.unlock = &UnlockSweeps;
        }
        for (int32_t i = start; i < start + count; ++i)
        {
            float alpha = 1.0f;
            if (b2World::ComputeTimeOfImpact(contacts[size_t(i)], &alpha, lock) && alpha < m_minAlphas[job])
            {
                m_minContacts[job] = contacts[size_t(i)];
                m_minAlphas[job] = alpha;
            }
        }
    }
};

class b2SynchronizeContinuousFixturesTask : public b2RangedTask
{
public:
    b2SynchronizeContinuousFixturesTask(b2World* world, b2Island& island)
        : b2RangedTask(world, Options().syncContinuousFixturesPerJob), m_moves(MakeJobLists<b2ProxyMove>()), m_island(island)
    {
    }
    int32_t GetItemCount() const override { return m_island.m_bodyCount; }

    JobLists<b2ProxyMove> m_moves;

protected:
    void ExecuteRange(int32_t start, int32_t count, int32_t job) override
    {
        for (int32_t i = start; i < start + count; ++i)
        {
            b2Body* body = m_island.m_bodies[i];
            body->m_flags &= uint16_t(~b2Body::e_islandFlag);
            if (body->m_type != b2_dynamicBody)
                continue;
            body->SynchronizeFixturesDeferred(m_moves[job]);
            // Two island bodies of different ranges may share the contact.
            for (b2ContactEdge* ce = body->m_contactList; ce; ce = ce->next)
                std::atomic_ref<uint32_t>(ce->contact->m_flags).fetch_and(~uint32_t(b2Contact::e_toiFlag | b2Contact::e_islandFlag), std::memory_order_relaxed);
        }
    }

private:
    b2Island& m_island;
};

class b2SolveContinuousIslandIntegrationPositionsTask : public b2RangedTask
{
public:
    b2SolveContinuousIslandIntegrationPositionsTask(b2Island& island, float h)
        : b2RangedTask(island.m_world, Options().islandSolverBodiesPerJob), m_island(island), m_h(h)
    {
    }
    int32_t GetItemCount() const override { return m_island.m_bodyCount; }

protected:
    void ExecuteRange(int32_t start, int32_t count, int32_t) override
    {
        b2IntegratePositions(m_island.m_positions, m_island.m_velocities, start, start + count, m_h);
        b2WritePoses(m_island.m_bodies, m_island.m_positions, m_island.m_velocities, start, start + count, true);
    }

private:
    b2Island& m_island;
    float m_h;
};
} // namespace

void b2IntegrateContinuousIslandTasks(b2Island& island, float h)
{
    b2SolveContinuousIslandIntegrationPositionsTask task(island, h);
    task.Execute(true);
}

void b2World::SolveTOITasks(const b2TimeStep& step)
{
    b2Island island(2 * b2_maxTOIContacts, b2_maxTOIContacts, 0, &m_stackAllocator, m_contactManager.m_contactListener, this);
    {
        b2ClearContinuousBodyIslandFlagsTask nonStatic(this, m_nonStaticBodies);
        b2ClearContinuousBodyIslandFlagsTask statics(this, m_staticBodies);
        b2ClearContinuousContactIslandFlagsTask contacts(this);
        b2RangedTask* tasks[] = {&nonStatic, &statics, &contacts};
        for (b2RangedTask* task : tasks)
            task->Execute(false);
        for (b2RangedTask* task : tasks)
            task->Sync();
    }

    for (;;)
    {
        b2Contact* minContact = nullptr;
        float minAlpha = 1.0f;
        if (Options().useConsistencySorting)
        {
            // Array order decides every sweep advance, so any worker count finds the same event.
            const dynamic_array<b2Contact*>& continuous = m_contactManager.m_continuousContacts;
            for (size_t i = 0; i < continuous.size(); ++i)
            {
                float alpha = 1.0f;
                if (ComputeTimeOfImpact(continuous[i], &alpha, b2AdvanceLock()) && alpha < minAlpha)
                {
                    minContact = continuous[i];
                    minAlpha = alpha;
                }
            }
        }
        else
        {
            b2FindMinimumContactTask search(this);
            search.Execute(true);
            minContact = search.Reduce(&minAlpha);
        }

        if (!minContact || 1.0f - 10.0f * b2_epsilon < minAlpha)
            break;
        if (!SolveTOIEvent(island, minContact, minAlpha, step))
            continue;

        b2SynchronizeContinuousFixturesTask synchronize(this, island);
        synchronize.Execute(true);
        ApplyProxyMoves(this, synchronize.m_moves, synchronize.m_jobCount);
        FindNewContactsTasks();
    }
}

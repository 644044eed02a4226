// The job form of the world step against the serial one: contact sets, repeatable
// results for any worker count with consistency sorting, listener calls on the
// calling thread, island groups by cost and sleeping by job range.
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>
#include "Modules/Physics2D/Solver/Tests/SolverTestBodies.h"
#include "Modules/Physics2D/Solver/b2Allocators.h"
#include "Runtime/Memory/Tests/MemoryTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Tests/Fixtures/WaitUntil.h"

namespace
{
// Job options and the job system for one test; both put back afterwards.
class JobStep
{
public:
    JobStep(int workers, bool sorting, bool multithreading = true) : m_saved(b2GetSolverTuning().jobOptions)
    {
        b2JobOptions& options = b2GetSolverTuning().jobOptions;
        options.useMultithreading = multithreading;
        options.useConsistencySorting = sorting;
        if (workers > 0)
            InitializeJobSystem(workers);
    }
    ~JobStep()
    {
        if (GetJobQueue())
        {
            StopJobQueues();
            CleanupJobSystem();
        }
        b2GetSolverTuning().jobOptions = m_saved;
    }

private:
    b2JobOptions m_saved;
};

// Ten separate piles of boxes on one ground, each pile its own island.
void BuildPiles(b2World& world, int piles, int perPile)
{
    b2PolygonShape ground = TestBox(60.0f, 0.5f);
    AddShapeBody(world, ground, b2Vec2(0.0f, -0.5f), {b2_staticBody});
    b2PolygonShape box = TestBox(0.5f, 0.5f);
    for (int p = 0; p < piles; ++p)
        for (int i = 0; i < perPile; ++i)
            AddShapeBody(world, box, b2Vec2(-50.0f + 10.0f * float(p) + 0.02f * float(i % 3), 0.5f + 1.01f * float(i)));
}

void StepFor(b2World& world, int steps)
{
    for (int i = 0; i < steps; ++i)
        world.Step(1.0f / 60.0f, 8, 3);
}

// Touching pairs named by the bodies' places in the non-static array (static: -1).
std::set<std::pair<int, int>> TouchingPairs(const b2World& world)
{
    auto place = [](const b2Body* b) { return b->GetType() == b2_staticBody ? -1 : b->m_arrayIndex; };
    std::set<std::pair<int, int>> pairs;
    for (b2Contact* c = world.GetContactList(); c; c = c->GetNext())
    {
        if (!c->IsTouching())
            continue;
        int a = place(c->GetFixtureA()->GetBody()), b = place(c->GetFixtureB()->GetBody());
        pairs.insert({std::min(a, b), std::max(a, b)});
    }
    return pairs;
}

// Every pose, bit for bit.
std::vector<uint32_t> PoseBits(const b2World& world)
{
    std::vector<uint32_t> bits;
    for (b2Body* b : world.GetNonStaticBodies())
    {
        float values[3] = {b->GetPosition().x, b->GetPosition().y, b->GetAngle()};
        for (float v : values)
        {
            uint32_t u;
            std::memcpy(&u, &v, sizeof(u));
            bits.push_back(u);
        }
    }
    return bits;
}

// Small ranges cut every phase differently for every worker count; with the default ones
// each pile is a group solved in one job, several of them to a job.
std::vector<uint32_t> RunPiles(int workers, bool sorting, int steps, bool smallRanges = true)
{
    JobStep jobs(workers, sorting);
    b2JobOptions& options = b2GetSolverTuning().jobOptions;
    if (smallRanges)
    {
        options.newContactsPerJob = 2;
        options.collideContactsPerJob = 5;
        options.syncDiscreteFixturesPerJob = 5;
        options.islandSolverBodiesPerJob = 3;
        options.islandSolverContactsPerJob = 3;
    }
    b2World world(b2Vec2(0.0f, -10.0f));
    BuildPiles(world, 10, 12);
    StepFor(world, steps);
    return PoseBits(world);
}
} // namespace

TEST(Physics2DWorldTasks, TheJobStepFindsTheSerialContactsAndKeepsThePilesStanding)
{
    auto run = [](bool multithreading) {
        JobStep jobs(2, true, multithreading);
        b2World world(b2Vec2(0.0f, -10.0f));
        BuildPiles(world, 10, 12);
        StepFor(world, 120);
        std::vector<float> heights;
        for (b2Body* b : world.GetNonStaticBodies())
            heights.push_back(b->GetPosition().y);
        return std::make_pair(TouchingPairs(world), heights);
    };
    auto serial = run(false);
    auto parallel = run(true);
    EXPECT_EQ(serial.first, parallel.first);
    ASSERT_EQ(serial.second.size(), parallel.second.size());
    for (size_t i = 0; i < serial.second.size(); ++i)
    {
        // Each box of a standing pile rests on the one below: 1 apart plus the two skins less the slop.
        const float below = i % 12 == 0 ? -0.5f : parallel.second[i - 1];
        EXPECT_NEAR(parallel.second[i] - below, 1.0f + 2.0f * b2_polygonRadius - b2_linearSlop, 0.01f) << "box " << i;
        EXPECT_NEAR(parallel.second[i], serial.second[i], 0.01f) << "box " << i;
    }
}

TEST(Physics2DWorldTasks, WithConsistencySortingThePosesAreTheSameForAnyWorkerCountAndRun)
{
    for (bool smallRanges : {true, false})
    {
        SCOPED_TRACE(smallRanges ? "small ranges" : "default ranges");
        const std::vector<uint32_t> one = RunPiles(1, true, 90, smallRanges);
        EXPECT_EQ(one, RunPiles(2, true, 90, smallRanges));
        EXPECT_EQ(one, RunPiles(7, true, 90, smallRanges));
        EXPECT_EQ(one, RunPiles(7, true, 90, smallRanges));
    }
}

TEST(Physics2DWorldTasks, APairFoundByTwoJobsMakesOneContact)
{
    for (bool sorting : {false, true})
    {
        JobStep jobs(3, sorting);
        b2JobOptions& options = b2GetSolverTuning().jobOptions;
        options.newContactsPerJob = 1; // each new proxy in its own job
        b2World world(b2Vec2(0.0f, 0.0f));
        b2PolygonShape box = TestBox(0.5f, 0.5f);
        AddShapeBody(world, box, b2Vec2(0.0f, 0.0f));
        AddShapeBody(world, box, b2Vec2(0.5f, 0.0f));
        AddShapeBody(world, box, b2Vec2(0.25f, 0.5f));
        ASSERT_EQ(world.GetContactManager().m_broadPhase.GetMoveCount(), 3);
        world.Step(1.0f / 60.0f, 8, 3);
        EXPECT_EQ(world.GetContactCount(), 3) << "sorting " << sorting;
    }
}

TEST(Physics2DWorldTasks, WithSortingContactsAreMadeInTheSerialOrder)
{
    auto order = [](bool multithreading) {
        JobStep jobs(3, true, multithreading);
        b2GetSolverTuning().jobOptions.newContactsPerJob = 2;
        b2World world(b2Vec2(0.0f, -10.0f));
        BuildPiles(world, 3, 5);
        StepFor(world, 2);
        std::vector<std::pair<int, int>> made;
        for (b2Contact* c : world.GetContactManager().m_contacts)
            made.push_back({c->GetFixtureA()->GetBody()->m_arrayIndex, c->GetFixtureB()->GetBody()->m_arrayIndex});
        return made;
    };
    std::vector<std::pair<int, int>> serial = order(false);
    EXPECT_FALSE(serial.empty());
    EXPECT_EQ(serial, order(true));
}

namespace
{
struct CallRecorder : b2ContactListener
{
    void Record(const char* what, b2Contact* c)
    {
        if (std::this_thread::get_id() != mainThread)
            offMainThread = true;
        const bool sensor = c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor();
        calls.push_back(std::string(sensor ? "sensor " : "") + what);
        // The same call with the contact named by its bodies' places.
        sequence.push_back({what[0], c->GetFixtureA()->GetBody()->m_arrayIndex, c->GetFixtureB()->GetBody()->m_arrayIndex});
    }
    void BeginContact(b2Contact* c) override { Record("begin", c); }
    void EndContact(b2Contact* c) override { Record("end", c); }
    void PreSolve(b2Contact* c, const b2Manifold*) override { Record("presolve", c); }
    void PostSolve(b2Contact* c, const b2ContactImpulse*) override { Record("postsolve", c); }

    std::thread::id mainThread = std::this_thread::get_id();
    bool offMainThread = false;
    std::vector<std::string> calls;
    std::vector<std::tuple<char, int, int>> sequence;
};

struct RejectAll : b2ContactFilter
{
    bool ShouldCollide(b2Fixture*, b2Fixture*) override { return !reject; }
    bool reject = false;
};
} // namespace

TEST(Physics2DWorldTasks, ListenerCallsComeOnTheCallingThreadInTheSerialOrder)
{
    JobStep jobs(3, false);
    b2World world(b2Vec2(0.0f, 0.0f));
    CallRecorder recorder;
    RejectAll filter;
    world.SetContactListener(&recorder);
    world.SetContactFilter(&filter);
    b2PolygonShape box = TestBox(0.5f, 0.5f);
    b2Body* a = AddShapeBody(world, box, b2Vec2(0.0f, 0.0f), {b2_staticBody});
    b2Body* b = AddShapeBody(world, box, b2Vec2(0.0f, 0.95f));
    AddShapeBody(world, box, b2Vec2(5.0f, 0.0f), {b2_staticBody, true});
    AddShapeBody(world, box, b2Vec2(5.0f, 0.5f));
    (void)a;

    world.Step(1.0f / 60.0f, 8, 3);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"begin", "presolve", "sensor begin", "postsolve"}));

    recorder.calls.clear();
    world.Step(1.0f / 60.0f, 8, 3);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"presolve", "postsolve"}));

    // A contact the filter now rejects is destroyed after the jobs; its end comes from that.
    recorder.calls.clear();
    filter.reject = true;
    b->GetFixtureList()->Refilter();
    world.Step(1.0f / 60.0f, 8, 3);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"end"}));
    EXPECT_EQ(world.GetContactCount(), 1);
    EXPECT_FALSE(recorder.offMainThread);
}

namespace
{
// Free bodies without gravity, each its own island; `moving` keep a velocity.
std::vector<b2Body*> FreeBodies(b2World& world, int count, const std::set<int>& moving)
{
    b2PolygonShape box = TestBox(0.25f, 0.25f);
    std::vector<b2Body*> bodies;
    for (int i = 0; i < count; ++i)
    {
        TestBodyDef def;
        def.type = moving.count(i) ? b2_kinematicBody : b2_dynamicBody;
        def.velocity = moving.count(i) ? b2Vec2(0.0f, 1.0f) : b2Vec2(0.0f, 0.0f);
        bodies.push_back(AddShapeBody(world, box, b2Vec2(2.0f * float(i), 0.0f), def));
    }
    return bodies;
}

std::string AwakePattern(const std::vector<b2Body*>& bodies)
{
    std::string pattern;
    for (b2Body* b : bodies)
        pattern += b->IsAwake() ? 'A' : 's';
    return pattern;
}
} // namespace

namespace
{
// Every listener call of a run of falling piles.
std::vector<std::tuple<char, int, int>> ListenerSequence(bool multithreading, bool* offMainThread)
{
    JobStep jobs(multithreading ? 3 : 0, true, multithreading);
    // Many narrow-phase jobs, so the calling thread reports some while others still run.
    b2GetSolverTuning().jobOptions.collideContactsPerJob = 2;
    b2World world(b2Vec2(0.0f, -10.0f));
    CallRecorder recorder;
    world.SetContactListener(&recorder);
    BuildPiles(world, 4, 6);
    StepFor(world, 90);
    *offMainThread = recorder.offMainThread;
    return recorder.sequence;
}
} // namespace

TEST(Physics2DWorldTasks, TheJobStepMakesTheSerialStepsListenerCallsInItsOrder)
{
    bool serialOff = false, jobsOff = false;
    const auto serial = ListenerSequence(false, &serialOff);
    const auto jobs = ListenerSequence(true, &jobsOff);
    ASSERT_GT(std::count_if(serial.begin(), serial.end(), [](const auto& call) { return std::get<0>(call) == 'b'; }), 10);
    EXPECT_EQ(serial, jobs);
    EXPECT_FALSE(jobsOff);
}

TEST(Physics2DWorldTasks, IslandsAreGroupedByCostAndAGroupSleepsAsOne)
{
    // Body 2 keeps moving; a resting body in its group (one job range) stays awake.
    struct Case
    {
        int bodyCostScale;
        const char* awake;
    } cases[] = {
        {40, "AAAs"},  // 40 + 40 + 40 = 120 closes the first group at body 2; body 3 alone
        {150, "ssAs"}, // every island is a group of its own
        {20, "AAAA"},  // 4 × 20 = 80 never reaches the threshold: one last group
        {50, "ssAA"},  // 50 + 50 closes a group; bodies 2 and 3 form the last
    };
    for (const Case& c : cases)
    {
        JobStep jobs(2, true);
        b2GetSolverTuning().jobOptions.islandSolverBodyCostScale = c.bodyCostScale;
        b2World world(b2Vec2(0.0f, 0.0f));
        std::vector<b2Body*> bodies = FreeBodies(world, 4, {2});
        StepFor(world, 60);
        EXPECT_EQ(AwakePattern(bodies), c.awake) << "body cost " << c.bodyCostScale;
    }
}

TEST(Physics2DWorldTasks, AGroupSleepsByJobRange)
{
    JobStep jobs(1, true);
    b2GetSolverTuning().jobOptions.islandSolverCostThreshold = 100000; // one group
    b2World world(b2Vec2(0.0f, 0.0f));
    // 120 bodies in ranges of 40: only the middle range holds a moving body.
    std::vector<b2Body*> bodies = FreeBodies(world, 120, {45});
    StepFor(world, 60);
    EXPECT_EQ(AwakePattern(bodies), std::string(40, 's') + std::string(40, 'A') + std::string(40, 's'));
}

TEST(Physics2DWorldTasks, WithoutAJobSystemTheTasksRunOnTheCallingThread)
{
    const std::vector<uint32_t> inline_ = RunPiles(0, true, 30);
    EXPECT_EQ(inline_, RunPiles(1, true, 30));
}

namespace
{
// A thin wall at x = 10 and `count` fast balls in a column; bullets or not.
std::vector<b2Body*> BallsAtAWall(b2World& world, int count, bool bullets)
{
    b2PolygonShape wall = TestBox(0.05f, 5.0f * float(count));
    AddShapeBody(world, wall, b2Vec2(10.0f, 0.0f), {b2_staticBody});
    b2CircleShape ball;
    ball.m_radius = 0.1f;
    std::vector<b2Body*> balls;
    for (int i = 0; i < count; ++i)
    {
        TestBodyDef def;
        def.bullet = bullets;
        def.velocity = b2Vec2(200.0f + 7.0f * float(i), 0.0f);
        balls.push_back(AddShapeBody(world, ball, b2Vec2(0.0f, 0.5f * float(i)), def));
    }
    return balls;
}
} // namespace

TEST(Physics2DWorldTasks, TheJobContinuousSolveStopsBulletsAtAThinWall)
{
    for (bool sorting : {false, true})
    {
        for (bool bullets : {true, false})
        {
            SCOPED_TRACE(std::string(sorting ? "sorted " : "unsorted ") + (bullets ? "bullets" : "plain"));
            JobStep jobs(3, sorting);
            b2GetSolverTuning().jobOptions.findNearestContactsPerJob = 2; // the search in several jobs
            b2World world(b2Vec2(0.0f, 0.0f));
            std::vector<b2Body*> balls = BallsAtAWall(world, 12, bullets);
            StepFor(world, 30);
            for (b2Body* ball : balls)
            {
                if (bullets)
                    EXPECT_LT(ball->GetPosition().x, 10.0f);
                else
                    EXPECT_GT(ball->GetPosition().x, 10.0f);
            }
        }
    }
}

TEST(Physics2DWorldTasks, WithSortingTheContinuousSolveIsTheSameForAnyWorkerCount)
{
    auto run = [](int workers) {
        JobStep jobs(workers, true);
        b2JobOptions& options = b2GetSolverTuning().jobOptions;
        options.findNearestContactsPerJob = 2;
        options.syncContinuousFixturesPerJob = 1;
        options.islandSolverBodiesPerJob = 1;
        b2World world(b2Vec2(0.0f, -10.0f));
        BallsAtAWall(world, 12, true);
        StepFor(world, 40);
        return PoseBits(world);
    };
    const std::vector<uint32_t> one = run(1);
    EXPECT_EQ(one, run(2));
    EXPECT_EQ(one, run(7));
}

namespace
{
// The contacts in the order they begin to touch.
struct BeginOrder : b2ContactListener
{
    void BeginContact(b2Contact* contact) override { begun.push_back(contact); }
    std::vector<b2Contact*> begun;
};
} // namespace

TEST(Physics2DWorldTasks, WithSortingEqualImpactTimesAreSolvedInContinuousArrayOrder)
{
    JobStep jobs(2, true);
    b2GetSolverTuning().jobOptions.findNearestContactsPerJob = 1;
    b2World world(b2Vec2(0.0f, 0.0f));
    BeginOrder order;
    b2ContactListener* const kept = world.m_contactManager.m_contactListener;
    world.SetContactListener(&order);
    // Two balls at the same speed and distance from one wall: their impacts come at one time.
    b2PolygonShape wall = TestBox(0.05f, 5.0f);
    AddShapeBody(world, wall, b2Vec2(10.0f, 0.0f), {b2_staticBody});
    b2CircleShape ball;
    ball.m_radius = 0.1f;
    for (const float y : {1.0f, -1.0f})
    {
        TestBodyDef def;
        def.bullet = true;
        def.velocity = b2Vec2(200.0f, 0.0f);
        AddShapeBody(world, ball, b2Vec2(0.0f, y), def);
    }
    const dynamic_array<b2Contact*>& continuous = world.m_contactManager.m_continuousContacts;
    for (int i = 0; i < 10 && order.begun.empty(); ++i)
    {
        const std::vector<b2Contact*> before(continuous.begin(), continuous.end());
        world.Step(1.0f / 60.0f, 8, 3);
        if (!order.begun.empty())
        {
            ASSERT_EQ(before.size(), 2u) << "both pairs were found before the impact step";
            ASSERT_EQ(order.begun.size(), 2u);
            EXPECT_EQ(order.begun, before) << "the earlier contact of the array first";
        }
    }
    EXPECT_FALSE(order.begun.empty());
    world.SetContactListener(kept);
}

TEST(Physics2DWorldTasks, ALargeContinuousIslandIntegratesInRanges)
{
    // A bullet hits the middle of a row of resting bodies; with one body per job the
    // island's integration is cut into ranges and must agree with the serial step.
    auto run = [](bool multithreading) {
        JobStep jobs(2, true, multithreading);
        b2GetSolverTuning().jobOptions.islandSolverBodiesPerJob = 1;
        b2World world(b2Vec2(0.0f, 0.0f));
        b2PolygonShape box = TestBox(0.5f, 0.5f);
        for (int i = 0; i < 6; ++i)
            AddShapeBody(world, box, b2Vec2(10.0f, -3.0f + 1.0f * float(i)), {b2_kinematicBody});
        b2CircleShape ball;
        ball.m_radius = 0.1f;
        TestBodyDef def;
        def.bullet = true;
        def.velocity = b2Vec2(300.0f, 0.0f);
        b2Body* bullet = AddShapeBody(world, ball, b2Vec2(0.0f, 0.0f), def);
        StepFor(world, 10);
        return bullet->GetPosition().x;
    };
    const float parallel = run(true);
    EXPECT_LT(parallel, 9.5f);
    EXPECT_FLOAT_EQ(parallel, run(false));
}

// A group's solver is made by one job and dropped by another, on whatever threads ran them: its
// memory past the allocator's own stack must be freeable from any of them.
TEST(Physics2DWorldTasks, TheSolverStacksOverflowIsFreedFromAnotherThread)
{
    JobStep jobs(2, true);
    LogRecorder log;
    struct Made
    {
        b2StackAllocator stack;
        void* inStack = nullptr;
        void* past = nullptr;
        std::atomic<bool> done{false};
    };
    auto made = std::make_unique<Made>();
    JobFence fence;
    ScheduleJob(
        fence, [](void* data) {
            Made& m = *static_cast<Made*>(data);
            m.inStack = m.stack.Allocate(64);
            m.past = m.stack.Allocate(b2_stackSize);
            m.done.store(true, std::memory_order_release);
        },
        made.get());
    // Left to a worker: a waiting main thread would run the job itself.
    const bool ran = WaitUntil([&] { return made->done.load(std::memory_order_acquire); });
    SyncJobFence(fence);
    ASSERT_TRUE(ran);
    ASSERT_NE(made->past, nullptr);
    std::memset(made->past, 0xAB, b2_stackSize);
    made->stack.Free(made->past);
    made->stack.Free(made->inStack);
    EXPECT_EQ(made->stack.GetEntryCount(), 0);
    EXPECT_EQ(log.Count("Invalid memory pointer"), 0);
}

namespace
{
// One column of the peer boxes scene: 0.5 m boxes of 0.25 kg with friction 0.2, 0.6 m apart,
// the lowest dropped 1.25 m onto a static ground whose top lies at y = -0.5.
std::vector<b2Body*> BuildBoxColumn(b2World& world, int boxes, bool bullets)
{
    b2PolygonShape ground = TestBox(20.0f, 0.5f);
    AddShapeBody(world, ground, b2Vec2(0.0f, -1.0f), {b2_staticBody})->GetFixtureList()->m_friction = 0.2f;
    b2PolygonShape box = TestBox(0.25f, 0.25f);
    std::vector<b2Body*> column;
    for (int i = 0; i < boxes; ++i)
    {
        TestBodyDef def;
        def.bullet = bullets;
        column.push_back(AddShapeBody(world, box, b2Vec2(0.0f, 1.0f + 0.6f * float(i)), def));
        column.back()->GetFixtureList()->m_friction = 0.2f;
    }
    return column;
}

// The longest run of steps in which every body stayed within the sleep tolerances.
int LongestRestingRun(b2World& world, const std::vector<b2Body*>& bodies, int steps)
{
    const b2SolverTuning& tuning = b2GetSolverTuning();
    int run = 0, longest = 0;
    for (int s = 0; s < steps; ++s)
    {
        world.Step(1.0f / 60.0f, 8, 3);
        const bool resting = std::all_of(bodies.begin(), bodies.end(), [&](const b2Body* b) {
            return b->GetLinearVelocity().LengthSquared() <= tuning.linearSleepTolerance * tuning.linearSleepTolerance &&
                   b->GetAngularVelocity() * b->GetAngularVelocity() <= tuning.angularSleepTolerance * tuning.angularSleepTolerance;
        });
        run = resting ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}
} // namespace

// Continuous collision is for bullets only: a falling box that is not one meets the static
// ground a step late, its whole step's travel past the ground's top. The column that lands
// so never rests the half second sleep asks and sways on, the same on either path; the
// peer engine, whose every dynamic body collides continuously with static ones, lays the
// whole boxes scene to sleep by step 220. The serial path's sums differ from the job path's in
// their last bits; any worker count gives the same poses.
TEST(Physics2DWorldTasks, WithoutContinuousCollisionALandedColumnNeverRestsLongEnoughToSleep)
{
    for (bool bullet : {false, true})
    {
        b2World world(b2Vec2(0.0f, -9.81f));
        b2Body* box = BuildBoxColumn(world, 1, bullet)[0];
        StepFor(world, 29);
        ASSERT_GT(box->GetPosition().y - 0.25f, -0.5f) << "still falling at step 29";
        StepFor(world, 1);
        if (bullet)
            EXPECT_GT(box->GetPosition().y, -0.25f) << "a bullet stops at its time of impact";
        else
            EXPECT_LT(box->GetPosition().y, -0.26f) << "a plain box passes the ground's top by its step";
    }

    const int needed = int(std::ceil(b2GetSolverTuning().timeToSleep * 60.0f));
    std::vector<std::vector<uint32_t>> poses;
    for (int workers : {-1, 1, 4})
    {
        JobStep jobs(std::max(workers, 0), true, workers >= 0);
        b2World world(b2Vec2(0.0f, -9.81f));
        std::vector<b2Body*> column = BuildBoxColumn(world, 15, false);
        const int longest = LongestRestingRun(world, column, 240);
        EXPECT_EQ(longest, 28) << workers << " workers";
        EXPECT_LT(longest, needed);
        EXPECT_EQ(AwakePattern(column), std::string(15, 'A')) << workers << " workers";
        poses.push_back(PoseBits(world));
    }
    EXPECT_EQ(poses[1], poses[2]);
}

// Sleeping bodies cost a step nothing: the force pass and the job path's trigger pass visit
// only awake bodies and their contacts, and wake none. The serial trigger pass walks the
// world's contact list, whose order is its own, whenever a sensor contact exists.
TEST(Physics2DWorldTasks, SleepingBodiesAreNotVisitedByTheForceAndTriggerPasses)
{
    for (int workers : {-1, 1, 4})
    {
        JobStep jobs(std::max(workers, 0), true, workers >= 0);
        b2World world(b2Vec2(0.0f, -9.81f));
        b2PolygonShape ground = TestBox(20.0f, 0.5f);
        AddShapeBody(world, ground, b2Vec2(0.0f, -0.5f), {b2_staticBody});
        b2PolygonShape box = TestBox(0.25f, 0.25f);
        std::vector<b2Body*> resting;
        for (int i = 0; i < 15; ++i)
            resting.push_back(AddShapeBody(world, box, b2Vec2(-7.0f + float(i), 0.25f), {.awake = false}));
        // A trigger over the first box, and a body far off that falls asleep by itself.
        b2PolygonShape zone = TestBox(0.2f, 0.2f);
        b2Body* trigger = AddShapeBody(world, zone, b2Vec2(-7.0f, 0.5f), {.type = b2_kinematicBody, .sensor = true, .awake = false});
        b2Body* loner = AddShapeBody(world, box, b2Vec2(40.0f, 20.0f));
        loner->m_gravityScale = 0.0f;

        StepFor(world, 2);
        ASSERT_EQ(world.GetContactCount(), 16);
        const b2World::StepVisits& visits = world.GetStepVisits();
        EXPECT_EQ(visits.forceClears, 1) << workers << " workers: the loner only";
        EXPECT_EQ(visits.triggerContacts, workers >= 0 ? 0 : 16) << workers << " workers";
        EXPECT_FALSE(world.SteppedAsleep());

        trigger->Wake();
        world.Step(1.0f / 60.0f, 8, 3);
        EXPECT_EQ(visits.forceClears, 2) << workers << " workers";
        EXPECT_EQ(visits.triggerContacts, workers >= 0 ? 1 : 16) << workers << " workers: the trigger's one contact";
        trigger->Sleep();

        StepFor(world, 40);
        EXPECT_FALSE(loner->IsAwake()) << workers << " workers";
        world.Step(1.0f / 60.0f, 8, 3);
        EXPECT_TRUE(world.SteppedAsleep()) << workers << " workers";
        EXPECT_EQ(visits.forceClears, 0);
        EXPECT_EQ(visits.triggerContacts, 0);
        EXPECT_TRUE(world.GetAwakeBodies().empty());
        EXPECT_EQ(AwakePattern(resting), std::string(15, 's')) << workers << " workers";
        EXPECT_FALSE(trigger->IsAwake());
    }
}

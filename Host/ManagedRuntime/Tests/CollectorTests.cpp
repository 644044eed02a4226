#include <gtest/gtest.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "Host/ManagedRuntime/GCInclude.h"
#include "Host/ManagedRuntime/Tests/TestClasses.h"

using namespace vexrt;
using namespace rttest;

namespace
{
class Collector : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Initialize();
        SetGCStressInterval(1); // every allocation collects first
    }
    void TearDown() override { SetGCStressInterval(0); }
};

__attribute__((noinline)) void ScrubStack()
{
    volatile char buffer[16384];
    std::memset(const_cast<char*>(buffer), 0, sizeof(buffer));
}

// Runs `body` on an attached thread that then ends, so the addresses its frames left
// behind are gone before the caller collects; the main thread's own stale words vary
// from run to run.
template <class Body>
void OnFinishedThread(Body body)
{
    std::thread worker([&] {
        ThreadAttachScope scope;
        body();
    });
    worker.join();
}

void FullCollect()
{
    ScrubStack();
    Collect();
    Collect();
}

// A node whose only reference goes where the caller puts it; returns a weak handle to it.
__attribute__((noinline)) uint32_t MakeNode(int32_t value, Node** into)
{
    Node* n = New<Node>();
    n->value = value;
    n->label = NewStringUTF8("payload");
    if (into)
        *into = n;
    return NewHandle(n, HandleType::Weak);
}

bool Alive(uint32_t weak, int32_t value)
{
    auto* n = static_cast<Node*>(HandleTarget(weak));
    return n && n->value == value && std::strcmp(n->label ? "ok" : "", "ok") == 0;
}

// Allocates garbage so stress collections happen while a test holds nothing on its stack.
__attribute__((noinline)) void Churn(int count)
{
    for (int i = 0; i < count; ++i)
        New<Node>()->label = NewStringUTF8("garbage");
}

// Conservative scanning can keep the odd stale word alive; of many unreachable objects,
// nearly all must go.
__attribute__((noinline)) void MakeGarbage(uint32_t* weak, int count)
{
    for (int i = 0; i < count; ++i)
        weak[i] = MakeNode(i, nullptr);
}
} // namespace

TEST_F(Collector, UnreachableObjectsAreCollectedAndWeakHandlesReadNull)
{
    SetGCStressInterval(0);
    uint32_t weak[64];
    OnFinishedThread([&] { MakeGarbage(weak, 64); });
    FullCollect();
    int alive = 0;
    for (uint32_t h : weak)
    {
        alive += HandleTarget(h) != nullptr;
        FreeHandle(h);
    }
    EXPECT_LE(alive, 2);
}

TEST_F(Collector, ObjectsReachableOnlyFromHandlesStaticsAndArraysSurvive)
{
    uint32_t viaStrong = 0, viaStatic = 0, viaArray = 0, holderHandle = 0;
    OnFinishedThread([&] {
        Node* n = nullptr;
        viaStrong = MakeNode(1, &n);
        uint32_t strong = NewHandle(n, HandleType::Strong);
        n = nullptr;

        viaStatic = MakeNode(2, &Node::s_Root);

        auto* holder = ArrayOf<Node*>::New(3);
        holderHandle = NewHandle(holder, HandleType::Strong);
        viaArray = MakeNode(3, &holder->Elements()[2]);
        holder = nullptr;

        Churn(50);
        FullCollect();
        EXPECT_TRUE(Alive(viaStrong, 1));
        EXPECT_TRUE(Alive(viaStatic, 2));
        EXPECT_TRUE(Alive(viaArray, 3));
        EXPECT_EQ(static_cast<Node*>(HandleTarget(strong))->value, 1);

        // Letting go: the strong handle and the static were the only references.
        FreeHandle(strong);
        Node::s_Root = nullptr;
        static_cast<ArrayOf<Node*>*>(HandleTarget(holderHandle))->Elements()[2] = nullptr;
    });
    FullCollect();
    int stillAlive = Alive(viaStrong, 1) + Alive(viaStatic, 2) + Alive(viaArray, 3);
    EXPECT_LE(stillAlive, 1);
    for (uint32_t h : {viaStrong, viaStatic, viaArray, holderHandle})
        FreeHandle(h);
}

TEST_F(Collector, HandlesAreReadableFromAnotherAttachedThread)
{
    Node* n = nullptr;
    uint32_t weak = MakeNode(9, &n);
    uint32_t strong = NewHandle(n, HandleType::Pinned);
    n = nullptr;
    int32_t seen = 0;
    bool attached = false;
    std::thread worker([&] {
        ThreadAttachScope scope;
        attached = IsThreadAttached();
        Churn(20); // this thread's allocations collect too
        seen = static_cast<Node*>(HandleTarget(weak))->value + static_cast<Node*>(HandleTarget(strong))->value;
    });
    worker.join();
    EXPECT_TRUE(attached);
    EXPECT_EQ(seen, 18);
    EXPECT_EQ(HandleTypeOf(strong), HandleType::Pinned);
    FreeHandle(weak);
    FreeHandle(strong);
    EXPECT_FALSE(IsThreadAttached() && !IsMainThread());
}

TEST_F(Collector, CarrierKeepsTheExceptionAliveWhileUnwinding)
{
    try
    {
        Raise<ArgumentException>("kept");
    }
    catch (const ManagedException& e)
    {
        Churn(30);
        FullCollect();
        char buffer[16];
        StringToUTF8(e.Get()->get_Message(), buffer, sizeof(buffer));
        EXPECT_STREQ(buffer, "kept");
        EXPECT_EQ(e.Get()->GetClass(), ClassOf<ArgumentException>());
    }
}

namespace
{
__attribute__((noinline)) uint32_t MakeFinalizable(bool resurrect)
{
    auto* f = New<Finalizable>();
    f->resurrect = resurrect;
    return NewHandle(f, HandleType::Weak);
}
} // namespace

// Conservative scanning may keep an object alive through a stale word an earlier test left,
// so the test counts over several: each one collected is finalized exactly once.
TEST_F(Collector, FinalizersRunOnceAtTheFinalizerStep)
{
    SetGCStressInterval(0);
    Finalizable::s_Finalized = 0;
    Finalizable::s_Resurrected = nullptr;
    constexpr int kCount = 4;
    uint32_t weak[kCount];
    OnFinishedThread([&] {
        for (uint32_t& h : weak)
            h = MakeFinalizable(true);
    });
    FullCollect();
    EXPECT_EQ(Finalizable::s_Finalized, 0) << "finalizers wait for the explicit step";
    int collected = 0;
    for (uint32_t h : weak)
        collected += HandleTarget(h) == nullptr; // weak handles do not track resurrection
    EXPECT_GE(collected, kCount - 2);
    RunPendingFinalizers();
    ASSERT_EQ(Finalizable::s_Finalized, collected);
    ASSERT_NE(Finalizable::s_Resurrected, nullptr);

    // Resurrected and dropped again: the finalizer does not run a second time.
    Finalizable::s_Resurrected = nullptr;
    FullCollect();
    RunPendingFinalizers();
    FullCollect();
    RunPendingFinalizers();
    // An object a stale word kept the first time may go now; each goes through its
    // finalizer once, the resurrected one included.
    int collectedNow = 0;
    for (uint32_t h : weak)
        collectedNow += HandleTarget(h) == nullptr;
    EXPECT_EQ(Finalizable::s_Finalized, collectedNow);
    for (uint32_t h : weak)
        FreeHandle(h);
}

// ---- Delegates ----
namespace
{
std::vector<int32_t> gCalls;
int32_t Record(Object* target, int32_t add)
{
    int32_t v = static_cast<Node*>(target)->value + add;
    gCalls.push_back(v);
    return v;
}
using IntFunc = Func<int32_t(int32_t)>;

__attribute__((noinline)) uint32_t MakeDelegateOnFreshTarget(int32_t value, uint32_t* weakTarget)
{
    Node* target = nullptr;
    *weakTarget = MakeNode(value, &target);
    return NewHandle(IntFunc::Create(target, &Record), HandleType::Strong);
}
} // namespace

TEST_F(Collector, DelegatesInvokeInOrderAndKeepTheirTargets)
{
    uint32_t t1, t2;
    uint32_t h1 = MakeDelegateOnFreshTarget(10, &t1);
    uint32_t h2 = MakeDelegateOnFreshTarget(20, &t2);
    Churn(30);
    FullCollect();
    auto* d1 = static_cast<IntFunc*>(HandleTarget(h1));
    auto* d2 = static_cast<IntFunc*>(HandleTarget(h2));
    ASSERT_TRUE(Alive(t1, 10) && Alive(t2, 20)) << "targets live through their delegates";

    IntFunc* all = IntFunc::Combine(IntFunc::Combine(d1, d2), d1);
    uint32_t hAll = NewHandle(all, HandleType::Strong);
    Churn(10);
    gCalls.clear();
    EXPECT_EQ(all->Invoke(1), 11);
    EXPECT_EQ(gCalls, (std::vector<int32_t>{11, 21, 11}));
    EXPECT_EQ(all->InvocationCount(), 3);

    IntFunc* removed = IntFunc::Remove(all, d1); // the last occurrence goes
    gCalls.clear();
    removed->Invoke(0);
    EXPECT_EQ(gCalls, (std::vector<int32_t>{10, 20}));
    EXPECT_EQ(IntFunc::Remove(IntFunc::Remove(removed, d2), d1), nullptr);
    EXPECT_EQ(IntFunc::Remove(d1, d2), d1);
    EXPECT_EQ(IntFunc::Combine(nullptr, d2), d2);
    EXPECT_TRUE(Delegate::Equals(IntFunc::Combine(d1, d2), IntFunc::Combine(d1, d2)));
    EXPECT_FALSE(Delegate::Equals(IntFunc::Combine(d1, d2), IntFunc::Combine(d2, d1)));

    // Bound member functions.
    auto* bound = IntFunc::Bind<&Node::Plus>(static_cast<Node*>(HandleTarget(t2)));
    EXPECT_EQ(bound->Invoke(5), 25);
    for (uint32_t h : {h1, h2, hAll, t1, t2})
        FreeHandle(h);
}

// ---- Coroutines and enumerators ----
namespace
{
Coroutine CountUp(int32_t limit)
{
    // Locals of managed type across suspension points: only the frame holds them.
    Node* local = New<Node>();
    local->label = NewStringUTF8("frame");
    for (int32_t i = 0; i < limit; ++i)
    {
        local->value = i;
        co_yield local;
    }
}

Coroutine Throws()
{
    co_yield nullptr;
    Raise<InvalidOperationException>("inside");
}
} // namespace

TEST_F(Collector, CoroutineFramesKeepTheirLocalsAlive)
{
    uint32_t handle = NewHandle(CountUp(3).enumerator, HandleType::Strong);
    std::vector<int32_t> seen;
    for (;;)
    {
        auto* e = static_cast<CoroutineEnumerator*>(HandleTarget(handle));
        if (!IEnumerator::MoveNext(e))
            break;
        Churn(5);
        FullCollect();
        auto* current = static_cast<Node*>(IEnumerator::get_Current(HandleTarget(handle)));
        seen.push_back(current->value);
        char text[8];
        StringToUTF8(current->label, text, sizeof(text));
        EXPECT_STREQ(text, "frame");
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_FALSE(static_cast<CoroutineEnumerator*>(HandleTarget(handle))->MoveNext());
    FreeHandle(handle);

    CoroutineEnumerator* failing = Throws();
    EXPECT_TRUE(failing->MoveNext());
    const MethodInfo* moveNext = FindMethod(ClassOf<IEnumerator>(), "MoveNext");
    Exception* exc = nullptr;
    EXPECT_EQ(InvokeMethod(moveNext, failing, nullptr, &exc), nullptr);
    ASSERT_NE(exc, nullptr);
    EXPECT_EQ(exc->GetClass(), ClassOf<InvalidOperationException>());
    EXPECT_FALSE(failing->MoveNext());
}

TEST_F(Collector, InterfaceCallsDispatchThroughTheClassTable)
{
    Counter* c = New<Counter>();
    c->count = 2;
    c->payload = c;
    int steps = 0;
    while (IEnumerator::MoveNext(c))
        ++steps;
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(IEnumerator::get_Current(c), c);
    Exception* exc = nullptr;
    Object* result = InvokeMethod(FindMethod(ClassOf<IEnumerator>(), "get_Current"), c, nullptr, &exc);
    EXPECT_EQ(result, c);
    InvokeMethod(FindMethod(ClassOf<IEnumerator>(), "MoveNext"), New<Node>(), nullptr, &exc);
    ASSERT_NE(exc, nullptr);
    EXPECT_EQ(exc->GetClass(), ClassOf<InvalidCastException>());
}

// Interfaces are found on the class itself and through its bases, and never on a base that
// lacks them, whichever order the lookups come in.
TEST_F(Collector, InterfaceTablesAreFoundThroughBasesAndMissedWhereAbsent)
{
    Class* counter = ClassOf<Counter>();
    Class* disposable = ClassOf<DisposableCounter>();
    EXPECT_EQ(FindInterfaceTable(counter, ClassOf<IDisposable>()), nullptr);
    EXPECT_NE(FindInterfaceTable(disposable, ClassOf<IDisposable>()), nullptr);
    EXPECT_EQ(FindInterfaceTable(disposable, ClassOf<IEnumerator>()), FindInterfaceTable(counter, ClassOf<IEnumerator>()));
    EXPECT_EQ(FindInterfaceTable(disposable, ClassOf<IEnumerable>()), nullptr);
    EXPECT_EQ(FindInterfaceTable(nullptr, ClassOf<IEnumerator>()), nullptr);
    EXPECT_TRUE(IsSubclassOf(disposable, ClassOf<IEnumerator>()));
    EXPECT_TRUE(IsSubclassOf(ClassOf<IEnumerator>(), ClassOf<IEnumerator>()));
    EXPECT_FALSE(IsSubclassOf(counter, ClassOf<IDisposable>()));
    EXPECT_TRUE(IsSubclassOf(disposable, counter));

    DisposableCounter* d = New<DisposableCounter>();
    d->count = 1;
    EXPECT_TRUE(IEnumerator::MoveNext(d));
    EXPECT_FALSE(IEnumerator::MoveNext(d));
    IDisposable::Dispose(d);
    EXPECT_EQ(d->disposed, 1);
    EXPECT_THROW(IDisposable::Dispose(New<Counter>()), ManagedException);
}

// ---- Liveness ----
namespace rttest
{
// A struct holding a reference, kept by value between plain floats and in a static.
#define VX_MEMBERS_Tagged(F, S, M, X) \
    F(float, weight, FieldAttr::Public) \
    F(Node*, node, FieldAttr::Public)
struct Tagged
{
    VX_STRUCT(Tagged, "Tests", "Tagged", "Tests.dll", TypeAttr::Public)
};
#define VX_MEMBERS_TaggedHolder(F, S, M, X) \
    F(float, before, FieldAttr::Public) \
    F(Tagged, tag, FieldAttr::Public) \
    F(float, after, FieldAttr::Public) \
    S(Tagged, s_Tag, FieldAttr::Public)
class TaggedHolder : public Object
{
    VX_CLASS(TaggedHolder, Object, "Tests", "TaggedHolder", "Tests.dll", TypeAttr::Public)
};
} // namespace rttest

namespace
{
struct Found
{
    std::vector<Object*> objects;
    std::vector<int> batches;
};
void Collect(Object** objects, int count, void* user)
{
    auto* f = static_cast<Found*>(user);
    f->objects.insert(f->objects.end(), objects, objects + count);
    f->batches.push_back(count);
}
int gStopped = 0, gStarted = 0;
} // namespace

TEST_F(Collector, LivenessFindsFilteredObjectsFromRootsAndStatics)
{
    SetGCStressInterval(0);
    // root -> a -> b -> a (cycle); root also holds a Counter that must be filtered out.
    Node* root = New<Node>();
    Node* a = New<Node>();
    DerivedNode* b = New<DerivedNode>();
    root->next = a;
    a->next = b;
    b->next = a;
    auto* arr = ArrayOf<Object*>::New(2);
    arr->Elements()[0] = New<Counter>();
    arr->Elements()[1] = New<Node>();
    Node* fromStatic = New<Node>();
    fromStatic->next = root;
    Node::s_Root = fromStatic;

    Found found;
    gStopped = gStarted = 0;
    LivenessState* s = LivenessBegin(
        ClassOf<Node>(), 2, &Collect, &found, [] { gStopped++; }, [] { gStarted++; });
    LivenessFromRoot(root, s);
    LivenessFromRoot(arr, s);
    LivenessEnd(s);
    EXPECT_EQ(gStopped, 1);
    EXPECT_EQ(gStarted, 1);
    EXPECT_EQ(found.objects.size(), 4u);
    for (int n : found.batches)
        EXPECT_LE(n, 2);
    for (Object* o : {static_cast<Object*>(root), static_cast<Object*>(a), static_cast<Object*>(b), arr->Elements()[1]})
        EXPECT_NE(std::find(found.objects.begin(), found.objects.end(), o), found.objects.end());

    Found statics;
    s = LivenessBegin(ClassOf<DerivedNode>(), 16, &Collect, &statics, nullptr, nullptr);
    LivenessFromStatics(s);
    LivenessEnd(s);
    ASSERT_EQ(statics.objects.size(), 1u);
    EXPECT_EQ(statics.objects[0], b);
    Node::s_Root = nullptr;
}

// The reference inside a struct field or a static struct is found at its own place, not read
// from the floats beside it.
TEST_F(Collector, LivenessFindsReferencesInsideStructFieldsAndStatics)
{
    SetGCStressInterval(0);
    auto* holder = New<TaggedHolder>();
    Node* held = New<Node>();
    Node* fromStatic = New<Node>();
    holder->before = holder->after = holder->tag.weight = 1.0f;
    holder->tag.node = held;
    TaggedHolder::s_Tag = Tagged{1.0f, fromStatic};

    Found found;
    LivenessState* s = LivenessBegin(ClassOf<Node>(), 16, &Collect, &found, nullptr, nullptr);
    LivenessFromRoot(holder, s);
    LivenessEnd(s);
    EXPECT_EQ(found.objects, std::vector<Object*>{held});

    Found statics;
    s = LivenessBegin(ClassOf<Node>(), 16, &Collect, &statics, nullptr, nullptr);
    LivenessFromStatics(s);
    LivenessEnd(s);
    EXPECT_NE(std::find(statics.objects.begin(), statics.objects.end(), fromStatic), statics.objects.end());
    TaggedHolder::s_Tag = Tagged{};
}

// ---- Monitors ----
TEST_F(Collector, MonitorsAreRecursiveOwnedAndSignalled)
{
    SetGCStressInterval(0);
    Node* lock = New<Node>();
    MonitorEnter(lock);
    MonitorEnter(lock);
    EXPECT_TRUE(MonitorIsEntered(lock));
    MonitorExit(lock);
    EXPECT_TRUE(MonitorIsEntered(lock));

    bool otherGot = true;
    std::thread other([&] {
        ThreadAttachScope scope;
        otherGot = MonitorTryEnter(lock);
        try
        {
            MonitorExit(lock);
        }
        catch (const ManagedException& e)
        {
            otherGot = otherGot || e.Get()->GetClass() != ClassOf<SynchronizationLockException>();
        }
    });
    other.join();
    EXPECT_FALSE(otherGot);
    MonitorExit(lock);
    EXPECT_FALSE(MonitorIsEntered(lock));

    // Wait releases the monitor until a pulse; the waiter gets it back afterwards.
    std::atomic<int> stage{0};
    std::thread waiter([&] {
        ThreadAttachScope scope;
        MonitorScope hold(lock);
        stage = 1;
        MonitorWait(lock);
        stage = 2;
    });
    for (;;)
    {
        MonitorScope hold(lock);
        if (stage == 1)
        {
            MonitorPulse(lock); // the waiter is inside Wait: it released the monitor to us
            break;
        }
    }
    waiter.join();
    EXPECT_EQ(stage, 2);
    Exception* e = nullptr;
    try
    {
        MonitorEnter(nullptr);
    }
    catch (const ManagedException& m)
    {
        e = m.Get();
    }
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetClass(), ClassOf<ArgumentNullException>());
}

// The collector starts one marker for each processor the process may run on, not for each of
// the machine's: this test run again on two processors finds one marker beside its own.
TEST(CollectorMarkers, OneForEachProcessorTheProcessMayRunOn)
{
    if (std::getenv("VX_MARKERS_CHILD"))
    {
        Initialize();
        GC_start_mark_threads();
        EXPECT_EQ(GC_get_parallel(), 1);
        return;
    }
    cpu_set_t all, two;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    if (CPU_COUNT(&all) < 3)
        GTEST_SKIP() << "needs three processors to tell two from all";
    CPU_ZERO(&two);
    for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
        if (CPU_ISSET(cpu, &all))
        {
            CPU_SET(cpu, &two);
            ++kept;
        }
    std::vector<std::string> env = {"VX_MARKERS_CHILD=1"};
    for (char** at = environ; *at; ++at)
        if (std::strncmp(*at, "GC_MARKERS=", 11) != 0 && std::strncmp(*at, "GC_NPROCS=", 10) != 0)
            env.push_back(*at);
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    std::string filter = "--gtest_filter=CollectorMarkers.OneForEachProcessorTheProcessMayRunOn";
    char* argv[] = {self, filter.data(), nullptr};
    // The child takes the spawning thread's processors.
    ASSERT_EQ(sched_setaffinity(0, sizeof(two), &two), 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self, nullptr, nullptr, argv, envp.data());
    sched_setaffinity(0, sizeof(all), &all);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child on two processors failed";
}

#pragma once
// The kit's update manager: the systems, probe sets, lights and environments it solves, the
// command queue its worker executes, and the thread group the host lends it.
//
// Every operation becomes a command executed by the worker. The plain CpuUpdateManager runs
// each at once on the caller's thread; MultithreadCpuUpdateManager copies it into its queue
// and wakes a worker thread of its own, which starts the thread group when it begins and
// stops it when it ends. An update solves every system whose counter is not 0 (one unit of
// work per system, spread over the group's threads by ExecuteNextUnit), counts positive
// counters down, runs each solved system's output hand-over, then solves every probe set
// whose counter is not 0, or all of them after a force-dependent update, raising its output
// counter. FlushCommands waits until the queue is empty; IsBusy answers whether updates are
// still queued or running.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>
#include "Host/GI/GeoCore.h"
#include "Host/GI/Lights.h"

namespace host::gi::Enlighten
{
struct UpdateManagerWorkerProperties
{
    int32_t m_Version = 1;
    float m_IndirectOutputScale = 1.0f;
    float m_BounceScale = 0.9f;
    float m_RuntimeScale = 1.0f;
    float m_TransparencyScale = 0.0625f;
    float m_TemporalScale = 1.0f;
    int32_t m_Reserved = 0;
    uint8_t m_Flags = 0x3C;
    uint8_t m_Padding[3] = {0, 0, 0};
};
static_assert(sizeof(UpdateManagerWorkerProperties) == 32);

class IThreadGroup;

struct UpdateManagerProperties
{
    int32_t m_Reserved0 = 0;
    int32_t m_Reserved1 = 0;
    int32_t m_IrradianceOutputFormat = 0;
    int32_t m_CubemapOutputFormat = 0;
    int32_t m_OutputFormatByteOrder = 0;
    int32_t m_SolveType = 0;
    int32_t m_Reserved2 = 0;
    int32_t m_Padding0 = 0;
    void* m_StatsProfile = nullptr;
    IThreadGroup* m_ThreadGroup = nullptr;
    void* m_Limiter = nullptr;
    void* m_ThreadCreationCommand = nullptr;
    int64_t m_WorkerThreadAffinity = -1;
    int32_t m_InputLightingPrecisionHint = 0;
    bool m_UseEntireProbeSetSolver = false;
    bool m_UseProbeSetLod = false;
    uint8_t m_Padding1[2] = {0, 0};
};
static_assert(sizeof(UpdateManagerProperties) == 80);

// One thread's share of a stage: the worker whose units it takes, the limiter, its index.
struct ThreadGroupTask
{
    void* m_Worker = nullptr;
    void* m_Limiter = nullptr;
    int32_t m_ThreadIndex = 0;
    int32_t m_Padding = 0;
};
static_assert(sizeof(ThreadGroupTask) == 24);

// Runs the next unit of the worker's current stage; false when none is left.
bool ExecuteNextUnit(void* worker, int32_t threadIndex);
// Whether a limiter asks the threads to stop after the unit they ran.
bool LimiterShouldStop(void* limiter);

class IThreadGroup : public Geo::IGeoReleasable
{
public:
    virtual ~IThreadGroup() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual int32_t GetNumThreads() const = 0;
    // Returns when every thread has finished its task.
    virtual void Execute(ThreadGroupTask* tasks) = 0;
};

enum OutputKind : int32_t
{
    kIrradianceOutput = 0,
    kDirectionalityOutput = 1,
};

struct InputWorkspace;
struct RadProbeSetCore;
struct RadSystemCore;
class UpdateManagerWorker;

// What the kit writes a system's output through: the host's texture memory and its shape.
class IGpuTextureUpdater : public Geo::IGeoReleasable
{
public:
    virtual void* GetTextureData() const = 0;
    virtual int32_t GetRowPitch() const = 0;
    virtual int32_t GetSlicePitch() const = 0;
    virtual int32_t GetMipCount() const = 0;
    // Told when the kit writes, changes the state of or commits the texture; by default
    // nothing follows.
    virtual void OnTextureWritten() {}
    virtual void OnTextureStateChanged() {}
    virtual void OnCommitStarted() {}
    virtual void OnCommitFinished() {}
    // The kit refuses a texture whose updater does not take the format the output needs.
    virtual bool IsFormat(int32_t format) const = 0;
};

class IGpuTexture : public Geo::IGeoReleasable
{
public:
    virtual IGpuTextureUpdater* GetTextureUpdater() const = 0;
};

// Texture format codes of the updaters and the irradiance output formats they go with.
inline constexpr int32_t kGpuTextureFormatRGBA8 = 3;
inline constexpr int32_t kGpuTextureFormatRGB9E5 = 11;
inline constexpr int32_t kIrradianceOutputRGB9E5 = 5;
inline constexpr int32_t kIrradianceOutputRGBM = 6;
inline constexpr int32_t kSystemOutputCount = 4;

// Where a system's solve goes: its output textures (irradiance, directionality, two unused).
struct SystemSolutionSpace
{
    Geo::GeoGuid m_Guid;
    const RadSystemCore* m_Core = nullptr;
    IGpuTexture* m_Outputs[kSystemOutputCount] = {};
    int32_t m_IrradianceFormat = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
};

// A solution space for the core's outputs; null without a core, with an unknown irradiance
// format, or when an output's updater does not take the format it must hold.
SystemSolutionSpace* AllocateSystemSolutionSpace(const RadSystemCore* core, IGpuTexture* const outputs[kSystemOutputCount], int32_t irradianceFormat);
void ReleaseSystemSolutionSpace(SystemSolutionSpace* space);

class CpuSystem
{
public:
    explicit CpuSystem(int32_t flags);
    virtual ~CpuSystem();
    // Run after a solve: hands the outputs to their updaters; true when one was waiting.
    virtual bool OnSolved();

    Geo::GeoGuid GetGuid() const { return m_Guid; }
    void SetGuid(const Geo::GeoGuid& guid) { m_Guid = guid; }
    int32_t GetUpdateCounter() const { return m_UpdateCounter.load(std::memory_order_acquire); }
    void SetUpdateCounter(int32_t counter) { m_UpdateCounter.store(counter, std::memory_order_release); }
    int32_t GetSolveCount() const { return m_SolveCount.load(std::memory_order_acquire); }

    // The solution space of the system.
    bool HasOutputWaiting() const { return m_OutputWaiting.load(std::memory_order_acquire); }
    void HandOutputsToUpdaters();
    bool HasValidOutput(int32_t kind) const { return kind >= 0 && kind < 2 && m_ValidOutput[kind].load(std::memory_order_acquire); }
    // The input lighting buffer the solver reads; null before the first solve.
    const void* GetLightingBuffer() const { return m_SolveCount.load(std::memory_order_acquire) > 0 ? &m_LightingBuffer : nullptr; }
    static bool IsLightingBufferReady(const void* buffer) { return buffer != nullptr; }

    // One solve: lighting from the worker's lights (none without a worker) into the current
    // solution space's outputs.
    void Solve(const class UpdateManagerWorker* worker = nullptr);
    void CountDown();

    // The environment that lights the system.
    const Geo::GeoGuid& GetEnvironmentGuid() const { return m_EnvironmentGuid; }
    void SetEnvironmentGuid(const Geo::GeoGuid& guid) { m_EnvironmentGuid = guid; }
    // The unit's input points, from the workspace it was allocated for.
    void SetInputWorkspace(const InputWorkspace* workspace) { m_Workspace = workspace; }
    // Replaces the points' albedo, RGB per point.
    void SetAlbedo(const std::vector<float>& rgb) { m_Albedo = rgb; }
    // Replaces the points' emission, RGB per point; what a point emits lights the others.
    void SetEmission(const std::vector<float>& rgb) { m_Emission = rgb; }
    // Each point's lighting after the last solve, RGB per point.
    const std::vector<float>& GetPointLighting() const { return m_PointLighting; }

    // The solution spaces the kit solves into; the spaces stay the host's.
    void SetSolutionSpaces(SystemSolutionSpace* const* spaces, int32_t count);
    // The space at the current index, null when there is none.
    SystemSolutionSpace* GetCurrentSolutionSpace() const { return m_CurrentSpace >= 0 && m_CurrentSpace < int32_t(m_Spaces.size()) ? m_Spaces[size_t(m_CurrentSpace)] : nullptr; }

private:
    Geo::GeoGuid m_EnvironmentGuid;
    const InputWorkspace* m_Workspace = nullptr;
    std::vector<float> m_Albedo;
    std::vector<float> m_Emission;
    std::vector<float> m_PointLighting;
    std::vector<SystemSolutionSpace*> m_Spaces;
    int32_t m_CurrentSpace = 0;
    Geo::GeoGuid m_Guid;
    std::atomic<int32_t> m_UpdateCounter{-1};
    std::atomic<int32_t> m_SolveCount{0};
    std::atomic<bool> m_OutputWaiting{false};
    std::atomic<bool> m_ValidOutput[2] = {false, false};
    uint64_t m_LightingBuffer = 0;
    [[maybe_unused]] int32_t m_Flags; // kept as the kit hands it over; no operation reads it yet
};

struct ProbeSet
{
    Geo::GeoGuid m_Guid;
    Geo::GeoGuid m_EnvironmentGuid;
    std::atomic<int32_t> m_OutputCounter{0};
    int32_t m_UpdateCounter = -1;
    // The host's records the solve writes: nine coefficients per colour channel per probe.
    float* m_Output = nullptr;
    int32_t m_ProbeCount = 0;
    // Four floats a probe (xyz, one unused), the host's; null leaves the probes unlit by lights.
    const float* m_Positions = nullptr;
};
inline constexpr int32_t kProbeSetShOrder = 9;
inline constexpr size_t kProbeOutputBytes = sizeof(float) * 27;

typedef void ProbeSetSetter(ProbeSet& probeSet, const Geo::GeoGuid& value);
typedef void SystemSetter(CpuSystem& system, const Geo::GeoGuid& value);

struct Environment
{
    int32_t m_Resolution = 0;
    std::vector<float> m_Values;
};

// What the worker holds as a light: its payload and the command's trailing values.
struct StoredLight
{
    int32_t m_Type = -1;
    alignas(8) uint8_t m_Payload[96] = {};
    int32_t m_Values[2] = {0, 0};
    uint8_t m_Flags[2] = {0, 0};
};

class UpdateManagerWorker;

// A unit of work for the worker; queued commands are copies.
class Command
{
public:
    virtual ~Command() = default;
    virtual void Execute(UpdateManagerWorker& worker) const = 0;
    virtual Command* Clone() const = 0;
};

template <class Light>
class UpdateLightCommandGeneric : public Command
{
public:
    UpdateLightCommandGeneric(const Light& light, const Geo::GeoGuid& id, uint8_t flag0, uint8_t flag1) : m_Light(light), m_Id(id), m_Flags{flag0, flag1} {}
    void Execute(UpdateManagerWorker& worker) const override;
    Command* Clone() const override { return Geo::New<UpdateLightCommandGeneric>("UpdateLightCommand", __FILE__, __LINE__, *this); }

    uint64_t m_Reserved = 0;
    Light m_Light;
    Geo::GeoGuid m_Id;
    uint8_t m_Flags[2];
    uint8_t m_Padding[2] = {0, 0};
    int32_t m_Values[2] = {0, 1};
};
static_assert(sizeof(UpdateLightCommandGeneric<DirectionalLight>) == 112);
static_assert(sizeof(UpdateLightCommandGeneric<PointLight>) == 112);
static_assert(sizeof(UpdateLightCommandGeneric<Spotlight>) == 144);

// A call of a worker function with one parameter record, run where the worker runs.
template <class Info>
class WorkerFunctionParameterCommand : public Command
{
public:
    typedef void Function(UpdateManagerWorker& worker, const Info& info);
    WorkerFunctionParameterCommand(Function* function, const Info& info) : m_Function(function), m_Info(info) {}
    void Execute(UpdateManagerWorker& worker) const override { m_Function(worker, m_Info); }
    Command* Clone() const override { return Geo::New<WorkerFunctionParameterCommand>("WorkerFunctionParameterCommand", __FILE__, __LINE__, *this); }

private:
    Function* m_Function;
    Info m_Info;
};

// Where a system's current input lighting goes: `*m_Buffer` receives a kit allocation
// ("inputBuffer", freed with Geo::Free) of a u32 point count, then RGBA floats per point from
// byte 16; null when the worker holds no such system.
struct CopyInputLightingBufferInfo
{
    Geo::GeoGuid m_System;
    void** m_Buffer;
};
void CopyInputLightingBuffer(UpdateManagerWorker& worker, const CopyInputLightingBufferInfo& info);

// The state commands act on; owned by the update manager, touched only by its worker (and
// read by others once the queue is flushed).
class UpdateManagerWorker
{
public:
    explicit UpdateManagerWorker(class CpuUpdateManager& owner) : m_Owner(owner) {}
    ~UpdateManagerWorker();

    void UpdateLight(const Geo::GeoGuid& id, const void* payload, int32_t value0, int32_t value1, uint8_t flag0, uint8_t flag1);
    void RemoveLight(const Geo::GeoGuid& id) { m_Lights.erase(id); }
    void Solve();
    bool RunNextUnit();

    CpuUpdateManager& m_Owner;
    std::map<Geo::GeoGuid, StoredLight> m_Lights;
    std::map<Geo::GeoGuid, Environment> m_Environments;
    std::map<Geo::GeoGuid, CpuSystem*> m_Systems;
    std::map<Geo::GeoGuid, ProbeSet*> m_ProbeSets;
    UpdateManagerWorkerProperties m_WorkerProperties;
    bool m_ForceDependentUpdate = false;
    int64_t m_CompletedUpdates = 0;
    // The current stage's units and the next to take.
    std::vector<CpuSystem*> m_Units;
    std::atomic<size_t> m_NextUnit{0};
};

class CpuUpdateManager : public Geo::IGeoReleasable
{
public:
    explicit CpuUpdateManager(const UpdateManagerProperties& properties);
    virtual ~CpuUpdateManager();
    void Release() override;
    // Queues one update of every system, probe set and cube map.
    virtual void Update();
    // Makes the object of each new system; the host may make its own kind.
    virtual CpuSystem* CreateSystem();
    virtual bool IsBusy() const { return false; }
    virtual void FlushCommands() {}
    virtual void StopWorker() {}
    virtual bool WorkerHasOwnThread() const { return false; }

    // A copy of the command reaches the worker: at once here, through the queue when the
    // worker has a thread of its own.
    void EnqueueCommand(const Command& command);
    // The worker's own operations, for callers that run them at once.
    UpdateManagerWorker& GetWorker() { return m_Worker; }
    const UpdateManagerWorker& GetWorker() const { return m_Worker; }

    // Ignored when the sixth field, read as an int32, is not positive.
    void SetWorkerProperties(const UpdateManagerWorkerProperties& properties);
    void SetUpdateCounters(int32_t counter);
    void ForceDependentUpdate();
    void RemoveLight(const Geo::GeoGuid& id);
    // Copies resolution^2 x 24 floats when the worker executes it.
    void UpdateEnvironment(const Geo::GeoGuid& id, int32_t resolution, const float* values);
    void RemoveEnvironment(const Geo::GeoGuid& id);
    void AddSystem(const Geo::GeoGuid& id);
    void RemoveSystem(const Geo::GeoGuid& id);
    void AddProbeSet(const Geo::GeoGuid& id);
    void RemoveProbeSet(const Geo::GeoGuid& id);

    // A system object for the workspace's unit, not registered yet; null without a workspace.
    CpuSystem* AllocateSystem(const InputWorkspace* workspace, const void* visibility, int32_t flags);
    // Registers an allocated system; false, the system still the caller's, when it is null or
    // its unit is registered already.
    bool AddSystem(CpuSystem* system);
    // Destroys a system that was never registered.
    void ReleaseSystem(CpuSystem* system);
    // A probe set of the core's probes writing `output`; null without a core, with another SH
    // order, or when `outputBytes` cannot hold the core's probes.
    ProbeSet* AllocateProbeSet(const RadProbeSetCore* core, int32_t flags, const void* positions, int32_t shOrder, void* output, size_t outputBytes);
    bool AddProbeSet(ProbeSet* probeSet);
    void ReleaseProbeSet(ProbeSet* probeSet);
    // Whether the unit is registered, counting commands still queued.
    bool IsSystemRegistered(const Geo::GeoGuid& id) const { return m_RegisteredSystems.count(id) != 0; }
    bool IsProbeSetRegistered(const Geo::GeoGuid& id) const { return m_RegisteredProbeSets.count(id) != 0; }
    void SetProbeSetParameter(const Geo::GeoGuid& probeSet, ProbeSetSetter* setter, const Geo::GeoGuid& value);
    void SetSystemParameter(const Geo::GeoGuid& system, SystemSetter* setter, const Geo::GeoGuid& value);
    // Queued: the system's points take this albedo, RGBA per point as the albedo buffer holds it.
    void SetSystemAlbedo(const Geo::GeoGuid& id, const float* rgba, uint32_t points);
    // Queued: the albedo and emission of the two buffers (MaterialInputs.h), copied now; a null
    // buffer leaves its input as it was.
    void SetSystemAlbedoData(const Geo::GeoGuid& id, const void* albedoBuffer, const void* emissiveBuffer);
    // Queued: releases the spaces once the worker is done with what came before.
    void ReleaseSystemSolutionSpaces(SystemSolutionSpace* const* spaces, int32_t count);

    // Reads of the worker's state; valid once the queue is flushed.
    const StoredLight* FindLight(const Geo::GeoGuid& id) const;
    size_t GetLightCount() const { return m_Worker.m_Lights.size(); }
    const Environment* FindEnvironment(const Geo::GeoGuid& id) const;
    CpuSystem* FindSystem(const Geo::GeoGuid& id) const;
    ProbeSet* FindProbeSet(const Geo::GeoGuid& id) const;
    const UpdateManagerWorkerProperties& GetWorkerProperties() const { return m_Worker.m_WorkerProperties; }
    int64_t GetCompletedUpdates() const { return m_Worker.m_CompletedUpdates; }
    const UpdateManagerProperties& GetProperties() const { return m_Properties; }

protected:
    virtual void Submit(const Command& command);
    // Ends the thread group the kit owns.
    void ReleaseThreadGroup();

    UpdateManagerProperties m_Properties;
    UpdateManagerWorker m_Worker;
    bool m_GroupStarted = false;
    // The units registered as the submitting thread sees them.
    std::set<Geo::GeoGuid> m_RegisteredSystems;
    std::set<Geo::GeoGuid> m_RegisteredProbeSets;
};

class MultithreadCpuUpdateManager : public CpuUpdateManager
{
public:
    explicit MultithreadCpuUpdateManager(const UpdateManagerProperties& properties);
    ~MultithreadCpuUpdateManager() override;
    void Update() override;
    bool IsBusy() const override { return m_PendingUpdates.load(std::memory_order_acquire) > 0; }
    void FlushCommands() override;
    void StopWorker() override;
    bool WorkerHasOwnThread() const override { return m_Thread.joinable(); }

protected:
    void Submit(const Command& command) override;

private:
    void WorkerMain();

    std::thread m_Thread;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Drained;
    std::deque<Command*> m_Queue;
    bool m_Executing = false;
    bool m_Quit = false;
    bool m_WorkerStarted = false;
    std::atomic<int32_t> m_PendingUpdates{0};
};

// A new multithreaded update manager through the kit's allocation; released with Release.
MultithreadCpuUpdateManager* CreateMultithreadCpuUpdateManager(const UpdateManagerProperties& properties);
} // namespace host::gi::Enlighten

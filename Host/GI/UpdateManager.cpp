#include "Host/GI/UpdateManager.h"
#include <algorithm>
#include <cstring>
#include "Host/GI/KitData.h"
#include "Host/GI/MaterialInputs.h"
#include "Host/GI/Solver.h"

namespace host::gi::Enlighten
{
namespace
{
const char kManagerTag[] = "CpuUpdateManager";

// A command built from a callable; the queue holds copies.
template <class F>
class FunctionCommand : public Command
{
public:
    explicit FunctionCommand(const F& f) : m_F(f) {}
    void Execute(UpdateManagerWorker& worker) const override { m_F(worker); }
    Command* Clone() const override { return Geo::New<FunctionCommand>("WorkerCommand", __FILE__, __LINE__, *this); }

private:
    F m_F;
};

template <class F>
FunctionCommand<F> MakeCommand(const F& f)
{
    return FunctionCommand<F>(f);
}

void DestroyCommand(Command* command) { Geo::Delete(command, "WorkerCommand"); }

void DestroySystem(CpuSystem* system)
{
    // Systems come from the create-system hook through the kit's allocation.
    system->~CpuSystem();
    Geo::Free(system, "CpuSystem");
}
} // namespace

bool ExecuteNextUnit(void* worker, int32_t) { return worker != nullptr && static_cast<UpdateManagerWorker*>(worker)->RunNextUnit(); }
bool LimiterShouldStop(void*) { return false; }

CpuSystem::CpuSystem(int32_t flags) : m_Flags(flags) {}
CpuSystem::~CpuSystem() = default;

void CpuSystem::SetSolutionSpaces(SystemSolutionSpace* const* spaces, int32_t count)
{
    m_Spaces.assign(spaces, spaces + std::max(count, 0));
    m_CurrentSpace = 0;
}

SystemSolutionSpace* AllocateSystemSolutionSpace(const RadSystemCore* core, IGpuTexture* const outputs[kSystemOutputCount], int32_t irradianceFormat)
{
    if (core == nullptr || (irradianceFormat != kIrradianceOutputRGB9E5 && irradianceFormat != kIrradianceOutputRGBM))
        return nullptr;
    const int32_t wanted[2] = {irradianceFormat == kIrradianceOutputRGB9E5 ? kGpuTextureFormatRGB9E5 : kGpuTextureFormatRGBA8, kGpuTextureFormatRGBA8};
    for (int32_t slot = 0; slot < 2; ++slot)
    {
        const IGpuTextureUpdater* updater = outputs[slot] != nullptr ? outputs[slot]->GetTextureUpdater() : nullptr;
        if (updater == nullptr || !updater->IsFormat(wanted[slot]) || updater->GetTextureData() == nullptr)
            return nullptr;
    }
    int32_t width = 0, height = 0;
    if (!GetTextureSize(core, 0, width, height))
        return nullptr;
    SystemSolutionSpace* space = Geo::New<SystemSolutionSpace>("SystemSolutionSpace", __FILE__, __LINE__);
    if (space == nullptr)
        return nullptr;
    space->m_Guid = GetGuid(core->m_Header);
    space->m_Core = core;
    std::copy(outputs, outputs + kSystemOutputCount, space->m_Outputs);
    space->m_IrradianceFormat = irradianceFormat;
    space->m_Width = width;
    space->m_Height = height;
    return space;
}

void ReleaseSystemSolutionSpace(SystemSolutionSpace* space) { Geo::Delete(space, "SystemSolutionSpace"); }

bool CpuSystem::OnSolved()
{
    if (!HasOutputWaiting())
        return false;
    HandOutputsToUpdaters();
    return true;
}

void CpuSystem::HandOutputsToUpdaters()
{
    m_ValidOutput[kIrradianceOutput].store(true, std::memory_order_release);
    m_ValidOutput[kDirectionalityOutput].store(true, std::memory_order_release);
    m_OutputWaiting.store(false, std::memory_order_release);
}

void CpuSystem::Solve(const UpdateManagerWorker* worker)
{
    if (worker != nullptr)
    {
        auto environment = worker->m_Environments.find(m_EnvironmentGuid);
        SolveLighting(m_Workspace, GetCurrentSolutionSpace(), *worker, SurfaceInputs{m_Albedo, m_Emission},
                      environment != worker->m_Environments.end() ? &environment->second : nullptr, m_PointLighting);
    }
    m_LightingBuffer = uint64_t(m_SolveCount.load(std::memory_order_relaxed)) + 1;
    m_SolveCount.fetch_add(1, std::memory_order_acq_rel);
    m_OutputWaiting.store(true, std::memory_order_release);
}

void CpuSystem::CountDown()
{
    int32_t counter = m_UpdateCounter.load(std::memory_order_acquire);
    while (counter > 0 && !m_UpdateCounter.compare_exchange_weak(counter, counter - 1, std::memory_order_acq_rel))
        ;
}

template <class Light>
void UpdateLightCommandGeneric<Light>::Execute(UpdateManagerWorker& worker) const
{
    worker.UpdateLight(m_Id, &m_Light, m_Values[0], m_Values[1], m_Flags[0], m_Flags[1]);
}
template class UpdateLightCommandGeneric<DirectionalLight>;
template class UpdateLightCommandGeneric<PointLight>;
template class UpdateLightCommandGeneric<Spotlight>;

UpdateManagerWorker::~UpdateManagerWorker()
{
    for (auto& [guid, system] : m_Systems)
        DestroySystem(system);
    for (auto& [guid, probeSet] : m_ProbeSets)
        Geo::Delete(probeSet, "ProbeSet");
}

void CopyInputLightingBuffer(UpdateManagerWorker& worker, const CopyInputLightingBufferInfo& info)
{
    if (info.m_Buffer == nullptr)
        return;
    *info.m_Buffer = nullptr;
    auto it = worker.m_Systems.find(info.m_System);
    if (it == worker.m_Systems.end() || it->second == nullptr)
        return;
    const std::vector<float>& lighting = it->second->GetPointLighting();
    const uint32_t points = uint32_t(lighting.size() / 3);
    uint8_t* buffer = static_cast<uint8_t*>(Geo::Allocate(16 + size_t(points) * 16, 16, "inputBuffer", __FILE__, __LINE__));
    if (buffer == nullptr)
        return;
    std::memset(buffer, 0, 16 + size_t(points) * 16);
    std::memcpy(buffer, &points, 4);
    for (uint32_t i = 0; i < points; ++i)
    {
        const float rgba[4] = {lighting[size_t(i) * 3], lighting[size_t(i) * 3 + 1], lighting[size_t(i) * 3 + 2], 1.0f};
        std::memcpy(buffer + 16 + size_t(i) * 16, rgba, 16);
    }
    *info.m_Buffer = buffer;
}

void UpdateManagerWorker::UpdateLight(const Geo::GeoGuid& id, const void* payload, int32_t value0, int32_t value1, uint8_t flag0, uint8_t flag1)
{
    int32_t type = -1;
    std::memcpy(&type, payload, 4);
    if (type != kSpotlightKind && type != kPointLightKind && type != kDirectionalLightKind)
        return;
    StoredLight& light = m_Lights[id];
    light.m_Type = type;
    std::memcpy(light.m_Payload, payload, type == kSpotlightKind ? sizeof(Spotlight) : sizeof(PointLight));
    light.m_Values[0] = value0;
    light.m_Values[1] = value1;
    light.m_Flags[0] = flag0;
    light.m_Flags[1] = flag1;
}

bool UpdateManagerWorker::RunNextUnit()
{
    const size_t index = m_NextUnit.fetch_add(1, std::memory_order_acq_rel);
    if (index >= m_Units.size())
        return false;
    m_Units[index]->Solve(this);
    return true;
}

void UpdateManagerWorker::Solve()
{
    m_Units.clear();
    for (auto& [guid, system] : m_Systems)
        if (system->GetUpdateCounter() != 0)
            m_Units.push_back(system);
    m_NextUnit.store(0, std::memory_order_release);
    IThreadGroup* group = m_Owner.GetProperties().m_ThreadGroup;
    if (group != nullptr && group->GetNumThreads() > 0 && !m_Units.empty())
    {
        std::vector<ThreadGroupTask> tasks(size_t(group->GetNumThreads()));
        for (size_t i = 0; i < tasks.size(); ++i)
        {
            tasks[i].m_Worker = this;
            tasks[i].m_Limiter = m_Owner.GetProperties().m_Limiter;
            tasks[i].m_ThreadIndex = int32_t(i);
        }
        group->Execute(tasks.data());
    }
    // Whatever the group left (or all of it without one) runs here.
    while (RunNextUnit())
        ;
    for (CpuSystem* system : m_Units)
    {
        system->CountDown();
        system->OnSolved();
    }
    for (auto& [guid, probeSet] : m_ProbeSets)
    {
        if (probeSet->m_UpdateCounter == 0 && !m_ForceDependentUpdate)
            continue;
        if (probeSet->m_UpdateCounter > 0)
            --probeSet->m_UpdateCounter;
        SolveProbeSet(*probeSet, *this);
        probeSet->m_OutputCounter.fetch_add(1, std::memory_order_acq_rel);
    }
    m_ForceDependentUpdate = false;
    m_Units.clear();
    ++m_CompletedUpdates;
}

CpuUpdateManager::CpuUpdateManager(const UpdateManagerProperties& properties) : m_Properties(properties), m_Worker(*this) {}

CpuUpdateManager::~CpuUpdateManager() { ReleaseThreadGroup(); }

void CpuUpdateManager::ReleaseThreadGroup()
{
    if (m_Properties.m_ThreadGroup == nullptr)
        return;
    if (m_GroupStarted)
        m_Properties.m_ThreadGroup->Stop();
    m_GroupStarted = false;
    m_Properties.m_ThreadGroup->Release();
    m_Properties.m_ThreadGroup = nullptr;
}

void CpuUpdateManager::Release()
{
    this->~CpuUpdateManager();
    Geo::Free(this, kManagerTag);
}

void CpuUpdateManager::Submit(const Command& command)
{
    if (!m_GroupStarted && m_Properties.m_ThreadGroup != nullptr)
    {
        m_Properties.m_ThreadGroup->Start();
        m_GroupStarted = true;
    }
    command.Execute(m_Worker);
}

void CpuUpdateManager::EnqueueCommand(const Command& command) { Submit(command); }

void CpuUpdateManager::Update()
{
    Submit(MakeCommand([](UpdateManagerWorker& worker) { worker.Solve(); }));
}

CpuSystem* CpuUpdateManager::CreateSystem()
{
    void* memory = Geo::Allocate(sizeof(CpuSystem), alignof(CpuSystem), "CpuSystem", __FILE__, __LINE__);
    return memory != nullptr ? new (memory) CpuSystem(0) : nullptr;
}

void CpuUpdateManager::SetWorkerProperties(const UpdateManagerWorkerProperties& properties)
{
    int32_t sixth = 0;
    std::memcpy(&sixth, reinterpret_cast<const uint8_t*>(&properties) + 20, 4);
    if (sixth <= 0)
        return;
    Submit(MakeCommand([properties](UpdateManagerWorker& worker) { worker.m_WorkerProperties = properties; }));
}

void CpuUpdateManager::SetUpdateCounters(int32_t counter)
{
    Submit(MakeCommand([counter](UpdateManagerWorker& worker) {
        for (auto& [guid, system] : worker.m_Systems)
            system->SetUpdateCounter(counter);
        for (auto& [guid, probeSet] : worker.m_ProbeSets)
            probeSet->m_UpdateCounter = counter;
    }));
}

void CpuUpdateManager::ForceDependentUpdate()
{
    Submit(MakeCommand([](UpdateManagerWorker& worker) { worker.m_ForceDependentUpdate = true; }));
}

void CpuUpdateManager::RemoveLight(const Geo::GeoGuid& id)
{
    Submit(MakeCommand([id](UpdateManagerWorker& worker) { worker.RemoveLight(id); }));
}

void CpuUpdateManager::UpdateEnvironment(const Geo::GeoGuid& id, int32_t resolution, const float* values)
{
    Submit(MakeCommand([id, resolution, values](UpdateManagerWorker& worker) {
        Environment& environment = worker.m_Environments[id];
        environment.m_Resolution = resolution;
        const size_t count = resolution > 0 ? size_t(resolution) * size_t(resolution) * 24 : 0;
        environment.m_Values.assign(values, values + (values != nullptr ? count : 0));
        worker.m_ForceDependentUpdate = true;
    }));
}

void CpuUpdateManager::RemoveEnvironment(const Geo::GeoGuid& id)
{
    Submit(MakeCommand([id](UpdateManagerWorker& worker) {
        if (worker.m_Environments.erase(id) != 0)
            worker.m_ForceDependentUpdate = true;
    }));
}

void CpuUpdateManager::AddSystem(const Geo::GeoGuid& id)
{
    m_RegisteredSystems.insert(id);
    Submit(MakeCommand([id](UpdateManagerWorker& worker) {
        if (worker.m_Systems.count(id) != 0)
            return;
        if (CpuSystem* system = worker.m_Owner.CreateSystem())
        {
            system->SetGuid(id);
            worker.m_Systems[id] = system;
        }
    }));
}

void CpuUpdateManager::RemoveSystem(const Geo::GeoGuid& id)
{
    m_RegisteredSystems.erase(id);
    Submit(MakeCommand([id](UpdateManagerWorker& worker) {
        auto it = worker.m_Systems.find(id);
        if (it == worker.m_Systems.end())
            return;
        DestroySystem(it->second);
        worker.m_Systems.erase(it);
    }));
}

void CpuUpdateManager::AddProbeSet(const Geo::GeoGuid& id)
{
    m_RegisteredProbeSets.insert(id);
    Submit(MakeCommand([id](UpdateManagerWorker& worker) {
        if (worker.m_ProbeSets.count(id) != 0)
            return;
        if (ProbeSet* probeSet = Geo::New<ProbeSet>("ProbeSet", __FILE__, __LINE__))
        {
            probeSet->m_Guid = id;
            worker.m_ProbeSets[id] = probeSet;
        }
    }));
}

void CpuUpdateManager::RemoveProbeSet(const Geo::GeoGuid& id)
{
    m_RegisteredProbeSets.erase(id);
    Submit(MakeCommand([id](UpdateManagerWorker& worker) {
        auto it = worker.m_ProbeSets.find(id);
        if (it == worker.m_ProbeSets.end())
            return;
        Geo::Delete(it->second, "ProbeSet");
        worker.m_ProbeSets.erase(it);
    }));
}

CpuSystem* CpuUpdateManager::AllocateSystem(const InputWorkspace* workspace, const void*, int32_t)
{
    if (workspace == nullptr)
        return nullptr;
    CpuSystem* system = CreateSystem();
    if (system != nullptr)
    {
        system->SetGuid(GetGuid(workspace->m_Header));
        system->SetInputWorkspace(workspace);
    }
    return system;
}

bool CpuUpdateManager::AddSystem(CpuSystem* system)
{
    if (system == nullptr || !m_RegisteredSystems.insert(system->GetGuid()).second)
        return false;
    Submit(MakeCommand([system](UpdateManagerWorker& worker) { worker.m_Systems[system->GetGuid()] = system; }));
    return true;
}

void CpuUpdateManager::ReleaseSystem(CpuSystem* system)
{
    if (system != nullptr)
        DestroySystem(system);
}

ProbeSet* CpuUpdateManager::AllocateProbeSet(const RadProbeSetCore* core, int32_t, const void* positions, int32_t shOrder, void* output, size_t outputBytes)
{
    if (core == nullptr || shOrder != kProbeSetShOrder)
        return nullptr;
    const int32_t count = GetProbeCount(*core);
    if (count < 0 || (count > 0 && output == nullptr) || outputBytes / kProbeOutputBytes < size_t(count))
        return nullptr;
    ProbeSet* probeSet = Geo::New<ProbeSet>("ProbeSet", __FILE__, __LINE__);
    if (probeSet == nullptr)
        return nullptr;
    probeSet->m_Guid = GetGuid(core->m_Header);
    probeSet->m_Output = static_cast<float*>(output);
    probeSet->m_ProbeCount = count;
    probeSet->m_Positions = static_cast<const float*>(positions);
    return probeSet;
}

bool CpuUpdateManager::AddProbeSet(ProbeSet* probeSet)
{
    if (probeSet == nullptr || !m_RegisteredProbeSets.insert(probeSet->m_Guid).second)
        return false;
    Submit(MakeCommand([probeSet](UpdateManagerWorker& worker) { worker.m_ProbeSets[probeSet->m_Guid] = probeSet; }));
    return true;
}

void CpuUpdateManager::ReleaseProbeSet(ProbeSet* probeSet) { Geo::Delete(probeSet, "ProbeSet"); }

void CpuUpdateManager::SetSystemAlbedo(const Geo::GeoGuid& id, const float* rgba, uint32_t points)
{
    std::vector<float> rgb(size_t(points) * 3);
    for (uint32_t i = 0; i < points; ++i)
        std::copy(rgba + size_t(i) * 4, rgba + size_t(i) * 4 + 3, rgb.begin() + ptrdiff_t(i) * 3);
    Submit(MakeCommand([id, rgb](UpdateManagerWorker& worker) {
        auto it = worker.m_Systems.find(id);
        if (it != worker.m_Systems.end())
            it->second->SetAlbedo(rgb);
    }));
}

void CpuUpdateManager::SetSystemAlbedoData(const Geo::GeoGuid& id, const void* albedoBuffer, const void* emissiveBuffer)
{
    const bool hasAlbedo = albedoBuffer != nullptr, hasEmission = emissiveBuffer != nullptr;
    std::vector<float> albedo = ReadBufferRGB(albedoBuffer), emission = ReadBufferRGB(emissiveBuffer);
    Submit(MakeCommand([id, hasAlbedo, hasEmission, albedo, emission](UpdateManagerWorker& worker) {
        auto it = worker.m_Systems.find(id);
        if (it == worker.m_Systems.end())
            return;
        if (hasAlbedo)
            it->second->SetAlbedo(albedo);
        if (hasEmission)
            it->second->SetEmission(emission);
    }));
}

void CpuUpdateManager::ReleaseSystemSolutionSpaces(SystemSolutionSpace* const* spaces, int32_t count)
{
    std::vector<SystemSolutionSpace*> owned(spaces, spaces + std::max(count, 0));
    Submit(MakeCommand([owned](UpdateManagerWorker&) {
        for (SystemSolutionSpace* space : owned)
            ReleaseSystemSolutionSpace(space);
    }));
}

namespace
{
// Runs the setter on the worker's unit of that identifier, if it holds one.
template <class Unit>
void SetParameter(CpuUpdateManager& manager, std::map<Geo::GeoGuid, Unit*> UpdateManagerWorker::*units, const Geo::GeoGuid& id, void (*setter)(Unit&, const Geo::GeoGuid&), const Geo::GeoGuid& value)
{
    manager.EnqueueCommand(MakeCommand([units, id, setter, value](UpdateManagerWorker& worker) {
        auto it = (worker.*units).find(id);
        if (it != (worker.*units).end() && setter != nullptr)
            setter(*it->second, value);
    }));
}
} // namespace

void CpuUpdateManager::SetProbeSetParameter(const Geo::GeoGuid& probeSet, ProbeSetSetter* setter, const Geo::GeoGuid& value) { SetParameter(*this, &UpdateManagerWorker::m_ProbeSets, probeSet, setter, value); }
void CpuUpdateManager::SetSystemParameter(const Geo::GeoGuid& system, SystemSetter* setter, const Geo::GeoGuid& value) { SetParameter(*this, &UpdateManagerWorker::m_Systems, system, setter, value); }

const StoredLight* CpuUpdateManager::FindLight(const Geo::GeoGuid& id) const
{
    auto it = m_Worker.m_Lights.find(id);
    return it != m_Worker.m_Lights.end() ? &it->second : nullptr;
}

const Environment* CpuUpdateManager::FindEnvironment(const Geo::GeoGuid& id) const
{
    auto it = m_Worker.m_Environments.find(id);
    return it != m_Worker.m_Environments.end() ? &it->second : nullptr;
}

CpuSystem* CpuUpdateManager::FindSystem(const Geo::GeoGuid& id) const
{
    auto it = m_Worker.m_Systems.find(id);
    return it != m_Worker.m_Systems.end() ? it->second : nullptr;
}

ProbeSet* CpuUpdateManager::FindProbeSet(const Geo::GeoGuid& id) const
{
    auto it = m_Worker.m_ProbeSets.find(id);
    return it != m_Worker.m_ProbeSets.end() ? it->second : nullptr;
}

MultithreadCpuUpdateManager::MultithreadCpuUpdateManager(const UpdateManagerProperties& properties) : CpuUpdateManager(properties)
{
    m_Thread = std::thread([this] { WorkerMain(); });
}

MultithreadCpuUpdateManager::~MultithreadCpuUpdateManager() { StopWorker(); }

void MultithreadCpuUpdateManager::WorkerMain()
{
    if (IThreadGroup* group = m_Properties.m_ThreadGroup)
        group->Start();
    std::unique_lock<std::mutex> lock(m_Mutex);
    // A flush right after creation waits for the group too, so its threads exist when it returns.
    m_WorkerStarted = true;
    m_Drained.notify_all();
    for (;;)
    {
        m_Wake.wait(lock, [this] { return m_Quit || !m_Queue.empty(); });
        if (m_Queue.empty())
            break; // quit once everything queued has run
        Command* command = m_Queue.front();
        m_Queue.pop_front();
        m_Executing = true;
        lock.unlock();
        command->Execute(m_Worker);
        DestroyCommand(command);
        lock.lock();
        m_Executing = false;
        if (m_Queue.empty())
            m_Drained.notify_all();
    }
    lock.unlock();
    if (IThreadGroup* group = m_Properties.m_ThreadGroup)
        group->Stop();
}

void MultithreadCpuUpdateManager::Submit(const Command& command)
{
    if (!WorkerHasOwnThread())
    {
        CpuUpdateManager::Submit(command);
        return;
    }
    Command* copy = command.Clone();
    if (copy == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Queue.push_back(copy);
    }
    m_Wake.notify_one();
}

void MultithreadCpuUpdateManager::Update()
{
    if (!WorkerHasOwnThread())
    {
        CpuUpdateManager::Update();
        return;
    }
    m_PendingUpdates.fetch_add(1, std::memory_order_acq_rel);
    Submit(MakeCommand([this](UpdateManagerWorker& worker) {
        worker.Solve();
        m_PendingUpdates.fetch_sub(1, std::memory_order_acq_rel);
    }));
}

void MultithreadCpuUpdateManager::FlushCommands()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Drained.wait(lock, [this] { return m_WorkerStarted && m_Queue.empty() && !m_Executing; });
}

void MultithreadCpuUpdateManager::StopWorker()
{
    if (!m_Thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Quit = true;
    }
    m_Wake.notify_one();
    m_Thread.join();
    // The worker stopped the group as it ended; the group is released with the manager.
    m_GroupStarted = false;
}

MultithreadCpuUpdateManager* CreateMultithreadCpuUpdateManager(const UpdateManagerProperties& properties)
{
    return Geo::New<MultithreadCpuUpdateManager>(kManagerTag, __FILE__, __LINE__, properties);
}
} // namespace host::gi::Enlighten

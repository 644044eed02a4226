#include "Runtime/Director/Core/Playable.h"
#include <cmath>
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/PlayableManager.h"
#include "Runtime/Export/CoreModuleScriptingClasses.h"
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Utilities/Word.h"

Playable::Playable(int32_t kind, ScriptingClassPtr klass, ScriptingObjectPtr instance) : outputType(kind)
{
    PlayableManager& manager = GetPlayableManager();
    ports = manager.PortsPool().Acquire(0);
    ports->outputs.push_back(nullptr);
    if (instance != nullptr)
    {
        ScriptingGCHandleAcquireStrong(scriptInstance, instance);
        klass = ScriptingObjectGetClass(instance);
    }
    else if (klass != nullptr)
    {
        if (ScriptingObjectPtr created = ScriptingObjectNewConstructedLogged(klass))
            ScriptingGCHandleAcquireStrong(scriptInstance, created);
    }
    if (klass != nullptr)
        scriptCallbacks = manager.ResolveScriptCallbacks(klass);
}

void Playable::ReleaseAnimatedProperties()
{
    if (animationObject == nullptr)
        return;
    if (IAnimation* animation = GetIAnimation())
        animation->DestroyAnimatedPropertyEvaluator(&animationObject);
    animationObject = nullptr;
}

Playable::~Playable()
{
    ReleaseAnimatedProperties();
    if (PlayableManager* manager = GetPlayableManagerPtr())
    {
        manager->PortsPool().Release(ports);
        manager->PlayableSlots().Release(handleSlot);
    }
    ports = nullptr;
    handleSlot = nullptr;
    if (scriptInstance.HasHandle())
        ScriptingGCHandleReleaseAndClear(scriptInstance);
}

bool Playable::CanEvaluateInJob() const { return scriptCallbacks == 0; }

void Playable::SetInputCount(int32_t count)
{
    if (count < 0)
        Scripting::RaiseArgumentException("Playable Input Count cannot be a negative number.");
    PlayablePortsPool& pool = GetPlayableManager().PortsPool();
    while (size_t(count) >= ports->inputs.capacity())
        ports = pool.Grow(ports);
    ports->inputs.resize_filled(size_t(count), PlayableInputPort{0.0f, nullptr, 0});
    MarkTraversalChanged();
}

void Playable::SetOutputCount(int32_t count)
{
    if (count < 0)
        Scripting::RaiseArgumentException("Playable Output Count cannot be a negative number.");
    PlayablePortsPool& pool = GetPlayableManager().PortsPool();
    while (size_t(count) >= ports->outputs.capacity())
        ports = pool.Grow(ports);
    ports->outputs.resize_filled(size_t(count), nullptr);
    MarkTraversalChanged();
}

void Playable::PrepareData(const PlayableTraversalContext& context) { InvokeFrameCallback(PlayableScriptCallbacks::kPrepareData, context, false); }

void Playable::PrepareFrame(const PlayableTraversalContext& context)
{
    if (animationObject != nullptr)
        if (ScriptingObjectPtr instance = GetScriptInstance())
            animationObject->Evaluate(instance, time);
    InvokeFrameCallback(PlayableScriptCallbacks::kPrepareFrame, context, false);
}

void Playable::BindAnimatedProperties(Object* properties)
{
    ReleaseAnimatedProperties();
    ScriptingObjectPtr instance = GetScriptInstance();
    IAnimation* animation = GetIAnimation();
    if (instance != nullptr && animation != nullptr)
        animationObject = animation->CreateAnimatedPropertyEvaluator(properties, instance);
    MarkTraversalChanged(); // the order caches whether the playable is quiet
}

void Playable::SetLeadTime(float value)
{
    if (value < 0.0f)
    {
        WarningString(Format("Can't set a negative lead time (%.2f), value clamped to 0.0f.", value).c_str());
        value = 0.0f;
    }
    leadTime = value;
}

float Playable::GetLeadTime() const { return leadTime; }

void Playable::SetTime(double value)
{
    if (!HasFlag(kPlayableTimeSetThisFrame))
        previousTime = time;
    time = value;
    SetFlag(kPlayableTimeSetThisFrame, true);
    if (!HasFlag(kPlayablePropagateSetTime))
        return;
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (Playable* input = GetInput(i))
            input->SetTime(value);
}

double Playable::GetTime() const { return time; }

void* Playable::GetAsset() const { return nullptr; }

void Playable::VisitInputs(PlayableInputVisit* visit, void* userData)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (Playable* input = GetInput(i))
            input->VisitInputs(visit, userData);
}

void Playable::ProcessFrame(const PlayableTraversalContext& context) { InvokeFrameCallback(PlayableScriptCallbacks::kProcessFrame, context, true); }

ScriptingClassPtr Playable::GetScriptClass() const
{
    if (ScriptingObjectPtr instance = GetScriptInstance())
        return ScriptingObjectGetClass(instance);
    CoreModuleScriptingClassTable* table = PeekCoreModuleScriptingClassTable();
    return table ? table->playable : nullptr;
}

bool Playable::IsOfScriptType(ScriptingClassPtr klass) const { return klass == GetScriptClass(); }

void Playable::SetApplicationPaused(bool) {}

void* Playable::GetExtraData()
{
    if (extraDescriptor == nullptr)
        return nullptr;
    size_t objectSize = (extraDescriptor->objectSize + 15) & ~size_t(15);
    return reinterpret_cast<char*>(this) + objectSize;
}

void Playable::OnPlayStateChanged(int32_t) {}

void Playable::Destroy()
{
    NotifyDestroy();
    ReleaseAnimatedProperties();
    if (!scriptInstance.HasHandle())
        return;
    ScriptingGCHandleReleaseAndClear(scriptInstance);
    scriptCallbacks = 0;
    MarkTraversalChanged();
    GetPlayableManager().PlayableSlots().Release(handleSlot);
    handleSlot = nullptr;
}

void Playable::AdvanceTime(double delta) { AdvanceLocalTime(delta); }

void Playable::MarkTraversalChanged()
{
    if (graph != nullptr)
        PlayableGraph::MoveTopologyOn(*graph);
}

void Playable::MarkTopologyChanged()
{
    SetFlag(kPlayableInputsChanged, true);
    MarkTraversalChanged();
    if (graph != nullptr)
        graph->SetFlag(kGraphRootsDirty, true);
}

void Playable::SetPassthrough(bool on)
{
    SetFlag(kPlayablePassthrough, on);
    MarkTraversalChanged();
}

bool Playable::ConnectInput(Playable* source, int32_t port, int32_t sourcePort)
{
    if (sourcePort == -1)
        sourcePort = 0;
    if (port == -1)
    {
        if (ports->inputs.size() + 1 >= ports->inputs.capacity())
            ports = GetPlayableManager().PortsPool().Grow(ports);
        ports->inputs.push_back(PlayableInputPort{1.0f, source, sourcePort});
    }
    else if (port >= 0 && port < GetInputCount())
    {
        ports->inputs[port].playable = source;
        ports->inputs[port].sourcePort = sourcePort;
    }
    else
        return false;
    MarkTopologyChanged();
    return true;
}

bool Playable::ConnectOutput(Playable* destination, int32_t port)
{
    if (port == -1)
        port = 0;
    if (port < -1 || port >= GetOutputCount())
    {
        ErrorString("attempting to explicitely set an output connection to a non-existing port");
        return false;
    }
    if (ports->outputs[port] != nullptr)
    {
        ErrorString(Format("Cannot connect output %d, it is already connected, the tree topology will be invalid. Disconnect it first", port).c_str());
        return false;
    }
    ports->outputs[port] = destination;
    MarkTopologyChanged();
    return true;
}

bool Playable::DisconnectInput(int32_t port)
{
    if (port < 0 || port >= GetInputCount())
    {
        ErrorString(Format("Attempt to disconnect invalid input (%d)", port).c_str());
        return false;
    }
    ports->inputs[port] = PlayableInputPort{1.0f, nullptr, -1};
    MarkTopologyChanged();
    return true;
}

bool Playable::DisconnectOutput(int32_t port)
{
    if (port < 0 || port >= GetOutputCount())
    {
        ErrorString(Format("Attempt to disconnect invalid output (%d)", port).c_str());
        return false;
    }
    ports->outputs[port] = nullptr;
    MarkTopologyChanged();
    return true;
}

bool Playable::Connect(Playable* source, Playable* destination, int32_t sourcePort, int32_t destinationPort)
{
    if (destination == nullptr)
        return true;
    int32_t takenPort = sourcePort == -1 ? 0 : sourcePort;
    if (source != nullptr)
    {
        if (!source->ConnectOutput(destination, sourcePort))
            return false;
        if (sourcePort == -1)
            sourcePort = source->GetOutputCount() - 1;
    }
    if (destination->ConnectInput(source, destinationPort, sourcePort))
        return true;
    if (source != nullptr)
        source->ports->outputs[takenPort] = nullptr;
    return false;
}

void Playable::Disconnect(Playable* playable, int32_t input)
{
    if (input < 0 || input >= playable->GetInputCount())
    {
        ErrorString(Format("Attempt to disconnect invalid input (%d)", input).c_str());
        return;
    }
    PlayableInputPort port = playable->ports->inputs[input];
    playable->DisconnectInput(input);
    if (port.playable != nullptr && port.sourcePort != -1)
        port.playable->DisconnectOutput(port.sourcePort);
}

void Playable::DisconnectAllInputs(Playable* playable)
{
    for (int32_t i = 0; i < playable->GetInputCount(); ++i)
        if (playable->GetInput(i) != nullptr)
            Disconnect(playable, i);
}

void Playable::DisconnectFromOutputs(Playable* playable)
{
    for (int32_t i = 0; i < playable->GetOutputCount(); ++i)
    {
        Playable* destination = playable->ports->outputs[i];
        if (destination == nullptr)
            continue;
        int32_t index = FindInputIndex(destination, playable);
        if (index >= 0)
            Disconnect(destination, index);
    }
}

int32_t Playable::FindInputIndex(const Playable* playable, const Playable* input)
{
    for (int32_t i = 0; i < playable->GetInputCount(); ++i)
        if (playable->GetInput(i) == input)
            return i;
    return -1;
}

HPlayable Playable::GetHandle()
{
    if (handleSlot == nullptr)
        handleSlot = GetPlayableManager().PlayableSlots().Acquire(this);
    return MakeHandle<HPlayable>(handleSlot);
}

void Playable::Play()
{
    playState = kPlayStatePlaying;
    delay = 0;
}

void Playable::Pause()
{
    playState = kPlayStatePaused;
    delay = 0;
}

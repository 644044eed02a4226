#include "Modules/Director/PlayableDirector.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Director/Core/PlayableManager.h"
#include "Runtime/Export/CoreModuleScriptingClasses.h"
#include "Runtime/Export/FeatureModuleScriptingClasses.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// A deleted motion takes the graph down; the next Play or Evaluate builds it again.
void HandleDidDeleteMotion(void* receiver, int32_t, MessageData&) { static_cast<PlayableDirector*>(receiver)->ClearGraph(); }
void InitializePlayableDirectorClass() { GetMessageHandlerTable().RegisterHandler(PlayableDirector::GetTypeStatic(), kDidDeleteMotion, &HandleDidDeleteMotion, nullptr); }
} // namespace

VX_IMPLEMENT_OBJECT(PlayableDirector, PlayableDirector, kTypeFlagsNone, info.initCallback = &InitializePlayableDirectorClass);

namespace
{
ScriptingClassPtr CoreClass(ScriptingClassPtr CoreModuleScriptingClassTable::*member)
{
    CoreModuleScriptingClassTable* table = PeekCoreModuleScriptingClassTable();
    return table ? table->*member : nullptr;
}

ScriptingMethodPtr CoreMethod(ScriptingMethodPtr CoreModuleScriptingClassTable::*member)
{
    CoreModuleScriptingClassTable* table = PeekCoreModuleScriptingClassTable();
    return table ? table->*member : nullptr;
}

// Only while a scripting manager exists: the table is built on first use.
ScriptingMethodPtr DirectorMethod(ScriptingMethodPtr DirectorModuleScriptingClasses::*member)
{
    return GetMonoManagerPtr() ? GetDirectorModuleScriptingClasses().*member : nullptr;
}

// The component of `type` a binding names: the object itself, or the one on its game object.
Object* BoundComponent(Object* value, const RuntimeTypeInfo* type)
{
    if (value == nullptr)
        return nullptr;
    if (value->Is<GameObject>())
        return static_cast<GameObject*>(value)->QueryComponentByType(type);
    return value->Is(type) ? value : nullptr;
}

ScriptingObjectPtr ManagedObjectOf(Object* object) { return object ? Scripting::ScriptingWrapperFor(object) : nullptr; }
} // namespace

// ---- Stored forms ----

template <class TransferFunction>
void DirectorGenericBinding::Transfer(TransferFunction& transfer)
{
    TRANSFER(key);
    TRANSFER(value);
}
INSTANTIATE_TEMPLATE_TRANSFER(DirectorGenericBinding)

template <class TransferFunction>
void StoredPropertyName::Transfer(TransferFunction& transfer)
{
    TRANSFER(id);
    transfer.Align();
}
INSTANTIATE_TEMPLATE_TRANSFER(StoredPropertyName)

template <class TransferFunction>
void ExposedReference::Transfer(TransferFunction& transfer)
{
    TRANSFER(first);
    TRANSFER(second);
}
INSTANTIATE_TEMPLATE_TRANSFER(ExposedReference)

template <class TransferFunction>
void ExposedReferenceTable::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_References);
    transfer.Align();
}
INSTANTIATE_TEMPLATE_TRANSFER(ExposedReferenceTable)

void ExposedReferenceTable::SortById()
{
    std::sort(m_References.entries.begin(), m_References.entries.end(), [](const ExposedReference& a, const ExposedReference& b) { return a.first.id < b.first.id; });
}

namespace
{
// What files of version 2 or older bound their assets with.
struct DirectorSceneReferences
{
    PPtr<Object> asset;
    dynamic_array<PPtr<GameObject>> sceneReferences;
    DECLARE_SERIALIZE(DirectorSceneReferences)
};
} // namespace

template <class TransferFunction>
void DirectorSceneReferences::Transfer(TransferFunction& transfer)
{
    TRANSFER(asset);
    TRANSFER(sceneReferences);
}

template <class TransferFunction>
void PlayableDirector::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    TRANSFER(m_PlayableAsset);
    TRANSFER(m_InitialState);
    TRANSFER(m_WrapMode);
    TRANSFER(m_DirectorUpdateMode);
    TRANSFER(m_InitialTime);
    TRANSFER(m_SceneBindings);
    transfer.Align();
    TRANSFER(m_ExposedReferences);
    if (transfer.IsVersionSmallerOrEqual(1))
        transfer.Transfer(m_WrapMode, "m_ExtrapolationMode");
    if (transfer.IsVersionSmallerOrEqual(2))
    {
        dynamic_array<DirectorSceneReferences> old(kMemTempAlloc);
        transfer.Transfer(old, "m_SceneReferences");
        for (DirectorSceneReferences& entry : old)
        {
            if (entry.sceneReferences.empty() || entry.asset.Get() == nullptr)
                continue;
            bool bound = false;
            for (const DirectorGenericBinding& b : m_SceneBindings)
                bound |= b.key == entry.asset;
            // By instance ID: the scene object may not be loaded yet.
            if (!bound)
                m_SceneBindings.push_back(DirectorGenericBinding{entry.asset, PPtr<Object>(entry.sceneReferences[0].GetInstanceID())});
        }
    }
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsWriting())
        m_ExposedReferences.SortById();
}
IMPLEMENT_OBJECT_SERIALIZE(PlayableDirector)

// ---- The component ----

PlayableDirector::PlayableDirector(MemLabelId label, CreationMode mode) : Behaviour(label, mode) {}

PlayableDirector::~PlayableDirector() = default;

bool PlayableDirector::HasValidGraph() const { return GetPlayableManagerPtr() != nullptr && IsValidHandle(m_Graph); }

Object* PlayableDirector::GetPlayableAsset() const { return m_PlayableAsset; }

void PlayableDirector::CleanupBeforeDestroy()
{
    ClearGraph();
    Super::CleanupBeforeDestroy();
}

void PlayableDirector::InitAfterLoad(int32_t mode)
{
    if (mode == 0 && HasValidGraph())
        if (Playable* root = HandleTarget<Playable>(m_Root))
            root->extrapolationMode = m_WrapMode;
    // Re-activation keeps the time and state that deactivation saved, so the director goes on
    // from where it was.
    if ((mode & kInitAfterLoadActivate) == 0)
    {
        m_Time = m_InitialTime;
        m_State = m_InitialState;
    }
    Super::InitAfterLoad(mode);
}

void PlayableDirector::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_PlayableAsset.Get() != nullptr && !IsPlayableAssetObject(m_PlayableAsset.GetInstanceID()))
        m_PlayableAsset = PPtr<Object>();
}

void PlayableDirector::ResetToDefaults()
{
    Stop();
    m_InitialState = kDirectorPlaying;
    m_WrapMode = 2;
    m_DirectorUpdateMode = 1;
    m_InitialTime = 0;
    m_Time = 0;
}

void PlayableDirector::Deactivate(DeactivateMode mode)
{
    if ((int32_t(mode) & 3) != 0)
        Stop();
    else if (HasValidGraph())
    {
        if (Playable* root = HandleTarget<Playable>(m_Root))
            m_Time = root->GetTime();
        m_State = PlayableGraph::IsPlaying(*HandleTarget<PlayableGraph>(m_Graph)) ? kDirectorPlaying : kDirectorPaused;
        ClearGraph();
    }
    Super::Deactivate(mode);
}

void PlayableDirector::LateUpdate() { StopIfDone(); }

void PlayableDirector::AddToManager()
{
    if (IsWorldPlaying())
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, -1);
    if (m_State == kDirectorPlaying)
        Play();
}

void PlayableDirector::RemoveFromManager()
{
    GetLateBehaviourManager().RemoveBehaviour(m_LateUpdateNode);
    if (!HasValidGraph() || GetEnabled())
        return;
    if (Playable* root = HandleTarget<Playable>(m_Root))
        m_Time = root->GetTime();
    PlayableGraph& graph = *HandleTarget<PlayableGraph>(m_Graph);
    m_State = PlayableGraph::IsPlaying(graph) ? kDirectorPlaying : kDirectorPaused;
    PlayableGraph::Stop(graph);
}

double PlayableDirector::GetTime() const
{
    if (HasValidGraph())
        if (Playable* root = HandleTarget<Playable>(m_Root))
            return root->GetTime();
    return m_Time;
}

void PlayableDirector::SetTime(double time)
{
    m_Time = time;
    if (HasValidGraph())
        if (Playable* root = HandleTarget<Playable>(m_Root))
            root->SetTime(time);
}

void PlayableDirector::Evaluate()
{
    if (!HasValidGraph())
        RebuildGraph();
    if (HasValidGraph())
        GetPlayableManager().EvaluateGraphNow(m_Graph, 0);
}

void PlayableDirector::Play()
{
    StopIfDone();
    GameObject* go = GetGameObjectPtr();
    if (!HasValidGraph() && go != nullptr && go->IsActiveInHierarchy())
        RebuildGraph();
    PlayGraph();
}

void PlayableDirector::PlayGraph()
{
    GameObject* go = GetGameObjectPtr();
    if (!HasValidGraph() || go == nullptr || !go->IsActiveInHierarchy() || !GetEnabled())
        return;
    m_State = kDirectorPlaying;
    PlayableGraph& graph = *HandleTarget<PlayableGraph>(m_Graph);
    bool wasPlaying = PlayableGraph::IsPlaying(graph);
    PlayableGraph::Play(graph);
    if (!wasPlaying)
        SendDirectorEvent(DirectorMethod(&DirectorModuleScriptingClasses::playableDirector_SendOnPlayableDirectorPlay));
}

void PlayableDirector::Stop()
{
    m_State = m_InitialState;
    m_Time = m_InitialTime;
    if (m_Graph.m_Handle == nullptr)
        return;
    bool wasValid = HasValidGraph();
    ClearGraph();
    if (wasValid)
        SendDirectorEvent(DirectorMethod(&DirectorModuleScriptingClasses::playableDirector_SendOnPlayableDirectorStop));
}

void PlayableDirector::Pause()
{
    if (!HasValidGraph())
        return;
    PlayableGraph& graph = *HandleTarget<PlayableGraph>(m_Graph);
    bool wasPlaying = PlayableGraph::IsPlaying(graph);
    PlayableGraph::Stop(graph);
    m_State = kDirectorPaused;
    m_Time = GetTime();
    if (wasPlaying)
        SendDirectorEvent(DirectorMethod(&DirectorModuleScriptingClasses::playableDirector_SendOnPlayableDirectorPause));
}

void PlayableDirector::StopIfDone()
{
    if (m_WrapMode != kDirectorWrapNone || !HasValidGraph() || !PlayableGraph::IsPlaying(*HandleTarget<PlayableGraph>(m_Graph)))
        return;
    Playable* root = HandleTarget<Playable>(m_Root);
    if (root != nullptr && root->HasFlag(kPlayableIsDone))
        Stop();
}

void PlayableDirector::SendDirectorEvent(ScriptingMethodPtr method)
{
    if (method == nullptr || GetMonoManagerPtr() == nullptr)
        return;
    ScriptingObjectPtr self = ManagedObjectOf(this);
    if (self == nullptr)
        return;
    ScriptingInvocation invocation(self, method);
    invocation.Invoke();
}

void PlayableDirector::RebuildGraph()
{
    if (GetPlayableAsset() == nullptr || GetPlayableManagerPtr() == nullptr)
        return;
    ClearGraph();
    PlayableGraph* graph = PlayableGraph::Create(Format("%s.PlayableDirector", GetName()).c_str());
    m_Graph = graph->GetHandle();
    PlayableGraph::SetTimeUpdateMode(*graph, m_DirectorUpdateMode);
    PlayableGraph::SetResolver(*graph, ManagedObjectOf(this));
    InstantiateAsset(*graph);
    Playable* root = HandleTarget<Playable>(m_Root);
    if (root == nullptr)
    {
        GetPlayableManager().DestroyGraph(m_Graph);
        m_Graph = HPlayableGraph{nullptr, 0};
        m_Root = HPlayable{nullptr, 0};
        ErrorString("PlayableAsset returned a null Playable on Instantiate");
        return;
    }
    root->SetTime(m_Time);
    root->extrapolationMode = m_WrapMode;
    BindOutputs(*graph);
    if (graph->outputsFirst == nullptr)
    {
        ScriptPlayableOutput* output = ScriptPlayableOutput::Create(*graph, "root");
        output->referenceObject = m_PlayableAsset.GetInstanceID();
        output->SetSourcePlayable(root);
    }
    // Motions of this player's playables do not exist yet, so there is no asset to link.
}

void PlayableDirector::InstantiateAsset(PlayableGraph& graph)
{
    Object* asset = GetPlayableAsset();
    m_Root = CreatePlayableFromAsset(asset, graph.GetHandle(), GetGameObjectPtr());
    Playable* root = HandleTarget<Playable>(m_Root);
    if (root == nullptr)
        return;
    double duration = std::numeric_limits<double>::infinity();
    if (GetPlayableAssetDuration(asset, duration))
        root->duration = duration;
}

void PlayableDirector::BindOutputs(PlayableGraph& graph)
{
    for (PlayableOutput* output = graph.outputsFirst; output != nullptr; output = output->listNext)
    {
        Object* key = PPtr<Object>(output->referenceObject);
        if (key == nullptr)
            continue;
        Object* value = GetGenericBinding(key);
        switch (output->GetOutputType())
        {
            case kOutputAnimation:
                output->SetTarget(BoundComponent(value, &TypeRecords::Animator));
                break;
            case kOutputAudio:
                output->SetTarget(BoundComponent(value, &TypeRecords::AudioSource));
                break;
            case kOutputTexture:
                output->SetTarget(value && value->Is(&TypeRecords::RenderTexture) ? value : nullptr);
                break;
            case kOutputScript:
                // Any bound object reaches the script: a game object as much as a script.
                if (value && value->Is<MonoBehaviour>())
                    output->SetUserData(static_cast<MonoBehaviour*>(value)->GetInstance());
                else if (value)
                    output->SetUserData(Scripting::ScriptingWrapperFor(value));
                break;
        }
    }
    for (PlayableOutput* output = graph.outputsFirst; output != nullptr; output = output->listNext)
        if (Object* key = PPtr<Object>(output->referenceObject))
            BindNotificationReceivers(*output, GetGenericBinding(key));
}

void PlayableDirector::BindNotificationReceivers(PlayableOutput& output, Object* value)
{
    for (ScriptingGCHandle& receiver : output.receivers)
        ScriptingGCHandleRelease(receiver);
    output.receivers.clear();
    output.receiverMethods.clear();
    if (value == nullptr)
        return;
    GameObject* go = value->Is<GameObject>() ? static_cast<GameObject*>(value) : nullptr;
    if (go == nullptr && value->Is<Vexal::Component>())
        go = static_cast<Vexal::Component*>(value)->GetGameObjectPtr();
    ScriptingClassPtr receiverInterface = CoreClass(&CoreModuleScriptingClassTable::iNotificationReceiver);
    if (go == nullptr || receiverInterface == nullptr)
        return;
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        Vexal::Component* component = go->GetComponentPtrAtIndex(i);
        if (component == nullptr || !component->Is<MonoBehaviour>())
            continue;
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(component);
        if (behaviour->GetClass() && ScriptingClassIsSubclassOf(behaviour->GetClass(), receiverInterface))
            output.AddNotificationReceiver(behaviour->GetInstance());
    }
}

void PlayableDirector::ClearGraph()
{
    if (!HasValidGraph())
        return;
    PlayableGraph& graph = *HandleTarget<PlayableGraph>(m_Graph);
    for (PlayableOutput* output = graph.outputsFirst; output != nullptr; output = output->listNext)
        if (output->GetOutputType() != kOutputScript)
            output->SetTarget(nullptr);
    GetPlayableManager().DestroyGraph(m_Graph);
    m_Root = HPlayable{nullptr, 0};
    m_Graph = HPlayableGraph{nullptr, 0};
}

Object* PlayableDirector::GetGenericBinding(Object* key) const
{
    if (key == nullptr)
        return nullptr;
    for (const DirectorGenericBinding& b : m_SceneBindings)
        if (b.key.GetInstanceID() == key->GetInstanceID())
            return b.value;
    return nullptr;
}

void PlayableDirector::SetGenericBinding(Object* key, Object* value)
{
    if (key == nullptr)
        return;
    for (DirectorGenericBinding& b : m_SceneBindings)
        if (b.key.GetInstanceID() == key->GetInstanceID())
        {
            b.value = value;
            return;
        }
    m_SceneBindings.push_back(DirectorGenericBinding{PPtr<Object>(key), PPtr<Object>(value)});
}

Object* PlayableDirector::GetReferenceValue(int32_t id, bool& found) const
{
    const dynamic_array<ExposedReference>& entries = m_ExposedReferences.m_References.entries;
    auto it = std::lower_bound(entries.begin(), entries.end(), id, [](const ExposedReference& e, int32_t wanted) { return e.first.id < wanted; });
    found = it != entries.end() && it->first.id == id;
    return found ? static_cast<Object*>(it->second) : nullptr;
}

// ---- The asset calls ----

bool IsPlayableAssetObject(int32_t instanceID)
{
    Object* object = PPtr<Object>(instanceID);
    if (object == nullptr || !object->Is<MonoBehaviour>())
        return false;
    ScriptingClassPtr klass = static_cast<MonoBehaviour*>(object)->GetClass();
    ScriptingClassPtr asset = CoreClass(&CoreModuleScriptingClassTable::playableAsset);
    return klass != nullptr && asset != nullptr && (klass == asset || ScriptingClassIsSubclassOf(klass, asset));
}

HPlayable CreatePlayableFromAsset(Object* asset, HPlayableGraph graph, Object* owner)
{
    if (asset == nullptr || !IsPlayableAssetObject(asset->GetInstanceID()))
        return HPlayable{nullptr, 0};
    ScriptingObjectPtr managed = static_cast<MonoBehaviour*>(asset)->GetInstance();
    if (managed == nullptr)
        return HPlayable{nullptr, 0};
    ScriptingMethodPtr method = CoreMethod(&CoreModuleScriptingClassTable::playableAsset_Internal_CreatePlayable);
    if (method == nullptr)
    {
        ErrorString("Could not find Create Playable method");
        return HPlayable{nullptr, 0};
    }
    HPlayable result{nullptr, 0};
    ScriptingInvocation invocation(method);
    invocation.arguments.AddObject(managed);
    invocation.arguments.AddStruct(&graph);
    invocation.arguments.AddObject(ManagedObjectOf(owner));
    invocation.arguments.AddIntPtr(reinterpret_cast<intptr_t>(&result));
    invocation.Invoke();
    return IsValidHandle(result) ? result : HPlayable{nullptr, 0};
}

bool GetPlayableAssetDuration(Object* asset, double& duration)
{
    if (asset == nullptr || !IsPlayableAssetObject(asset->GetInstanceID()))
        return false;
    ScriptingMethodPtr method = CoreMethod(&CoreModuleScriptingClassTable::playableAsset_Internal_GetPlayableAssetDuration);
    if (method == nullptr)
    {
        ErrorString("Could not find GetPlayableAssetDuration method");
        return false;
    }
    double answer = std::numeric_limits<double>::infinity();
    ScriptingExceptionPtr exception = nullptr;
    ScriptingInvocation invocation(method);
    invocation.arguments.AddObject(static_cast<MonoBehaviour*>(asset)->GetInstance());
    invocation.arguments.AddIntPtr(reinterpret_cast<intptr_t>(&answer));
    invocation.Invoke(&exception);
    // A failed or meaningless answer leaves the root its own duration.
    if (exception != nullptr || std::isnan(answer))
        return false;
    duration = answer;
    return true;
}

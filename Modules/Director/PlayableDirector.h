#pragma once
// The behaviour that plays a playable asset on its game object: it has the asset build a graph,
// binds the graph's outputs to scene objects and drives it with play, pause, stop and time.
#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Director/Core/HPlayable.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Utilities/DynamicArray.h"

class PlayableGraph;
class PlayableOutput;

enum DirectorState : int32_t
{
    kDirectorPaused = 0,
    kDirectorPlaying = 1,
};

struct DirectorGenericBinding
{
    PPtr<Object> key;
    PPtr<Object> value;
    DECLARE_SERIALIZE(DirectorGenericBinding)
};

// A property name as it is stored: a "string" node holding the name's id.
struct StoredPropertyName
{
    int32_t id = 0;
    static const char* GetTypeString() { return "string"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ExposedReference
{
    StoredPropertyName first;
    PPtr<Object> second;
    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Kept sorted by id.
struct ExposedReferenceMap
{
    dynamic_array<ExposedReference> entries;
};
template <>
struct SerializeTraits<ExposedReferenceMap>
{
    typedef ExposedReference value_type;
    static const char* GetTypeString(const void* = nullptr) { return "map"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return false; }
    template <class TransferFunction>
    static void Transfer(ExposedReferenceMap& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.entries);
    }
};

struct ExposedReferenceTable
{
    ExposedReferenceMap m_References;
    DECLARE_SERIALIZE(ExposedReferenceTable)
    void SortById();
};

class PlayableDirector : public Behaviour
{
    VX_DECLARE_OBJECT(PlayableDirector, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    PlayableDirector(MemLabelId label, CreationMode mode);
    ~PlayableDirector() override;

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void Deactivate(DeactivateMode mode) override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    virtual double GetTime() const;

    void SetTime(double time);
    void Evaluate();
    void Play();
    void Stop();
    void Pause();
    void StopIfDone();
    void RebuildGraph();
    void ClearGraph();

    Object* GetGenericBinding(Object* key) const;
    void SetGenericBinding(Object* key, Object* value);
    Object* GetReferenceValue(int32_t id, bool& found) const;
    Object* GetPlayableAsset() const;
    void SetPlayableAsset(Object* asset) { m_PlayableAsset = asset; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int32_t mode) { m_WrapMode = mode; }
    int32_t GetState() const { return m_State; }
    HPlayableGraph GetGraphHandle() const { return m_Graph; }
    HPlayable GetRootHandle() const { return m_Root; }
    dynamic_array<DirectorGenericBinding>& GetSceneBindings() { return m_SceneBindings; }
    ExposedReferenceTable& GetExposedReferences() { return m_ExposedReferences; }

    int32_t m_InitialState = kDirectorPlaying;
    int32_t m_DirectorUpdateMode = 1;
    double m_InitialTime = 0;

private:
    void InstantiateAsset(PlayableGraph& graph);
    void BindOutputs(PlayableGraph& graph);
    void BindNotificationReceivers(PlayableOutput& output, Object* value);
    void PlayGraph();
    void SendDirectorEvent(ScriptingMethodPtr method);
    bool HasValidGraph() const;

    PPtr<Object> m_PlayableAsset;
    int32_t m_WrapMode = 2;
    dynamic_array<DirectorGenericBinding> m_SceneBindings;
    double m_Time = 0;
    int32_t m_State = kDirectorPaused;
    HPlayableGraph m_Graph = {nullptr, 0};
    HPlayable m_Root = {nullptr, 0};
    ExposedReferenceTable m_ExposedReferences;
    BehaviourListNode m_LateUpdateNode{this};
};

// The asset calls of the core module's "PlayableAsset".
bool IsPlayableAssetObject(int32_t instanceID);
HPlayable CreatePlayableFromAsset(Object* asset, HPlayableGraph graph, Object* owner);
// False when the method is missing, throws or answers NaN: the caller keeps its own duration.
bool GetPlayableAssetDuration(Object* asset, double& duration);

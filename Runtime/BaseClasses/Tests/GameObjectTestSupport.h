#pragma once
// Fixtures of the game-object tests: a fake transform hierarchy in place of the game objects'
// own, a recording component and a recording behaviour.
#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"

enum : int32_t
{
    kFakeTransformClassID = 900101,
    kFakeRectTransformClassID = 900102,
    kRecordingComponentClassID = 900103,
    kRecordingBehaviourClassID = 900104,
};

class FakeTransform : public Vexal::Component
{
    VX_DECLARE_OBJECT(FakeTransform, Vexal::Component)
public:
    FakeTransform(MemLabelId label, CreationMode mode) : Vexal::Component(label, mode) {}
    ~FakeTransform() override;
    void SetParent(FakeTransform* parent);

    std::string tag;
    FakeTransform* parent = nullptr;
    std::vector<FakeTransform*> children;
};

class FakeRectTransform : public FakeTransform
{
    VX_DECLARE_OBJECT(FakeRectTransform, FakeTransform)
public:
    FakeRectTransform(MemLabelId label, CreationMode mode) : FakeTransform(label, mode) {}
};

// Every event of the recording classes, in order: "<name>:<event>".
std::vector<std::string>& EventLog();

class RecordingComponent : public Vexal::Component
{
    VX_DECLARE_OBJECT(RecordingComponent, Vexal::Component)
public:
    RecordingComponent(MemLabelId label, CreationMode mode) : Vexal::Component(label, mode) {}
    void InitAfterLoad(int32_t mode) override;
    void Deactivate(DeactivateMode mode) override;
    void WillDestroyComponent() override;
    uint32_t GetSupportedMessages() override { return supported; }
    void SupportedMessagesChanged(uint32_t mask) override { changedMasks.push_back(mask); }

    std::string tag = "c";
    uint32_t supported = 0;
    std::vector<uint32_t> changedMasks;
    std::function<void(RecordingComponent&)> onDeactivate;
};

class RecordingBehaviour : public Behaviour
{
    VX_DECLARE_OBJECT(RecordingBehaviour, Behaviour)
public:
    RecordingBehaviour(MemLabelId label, CreationMode mode) : Behaviour(label, mode), node(this), fixedNode(this) {}
    ~RecordingBehaviour() override;
    void Update() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    std::string tag = "b";
    int32_t executionOrder = 0;
    int adds = 0;
    int removes = 0;
    std::function<void(RecordingBehaviour&)> onUpdate;
    BehaviourListNode node;
    BehaviourListNode fixedNode;
};

class FakeHierarchy : public IGameObjectHierarchy
{
public:
    FakeHierarchy() : installed(gGameObjectHierarchyHook, this) {}
    const RuntimeTypeInfo* GetTransformType() const override { return FakeTransform::GetTypeStatic(); }
    const RuntimeTypeInfo* GetRectTransformType() const override { return FakeRectTransform::GetTypeStatic(); }
    Vexal::Component* GetParent(Vexal::Component& t) override { return static_cast<FakeTransform&>(t).parent; }
    size_t GetChildCount(Vexal::Component& t) override { return static_cast<FakeTransform&>(t).children.size(); }
    Vexal::Component* GetChild(Vexal::Component& t, size_t i) override { return static_cast<FakeTransform&>(t).children[i]; }
    int32_t GetSceneHandle(Vexal::Component* t) override { return t ? 7 : 3; }
    void TakeOverTransformPlace(Vexal::Component& oldT, Vexal::Component& newT) override;
    void TransformReplaced(Vexal::Component& newT) override { replaced.push_back(&newT); }
    void MergeTransform(Vexal::Component& source, Vexal::Component& target, bool copyLocal) override;
    Vexal::Component* AddMissingTransform(GameObject& go) override;

    std::vector<Vexal::Component*> replaced;
    std::vector<std::pair<std::pair<Vexal::Component*, Vexal::Component*>, bool>> merges;
    ScopedTestHook<IGameObjectHierarchy> installed;
};

// Game objects and their components built for one test and deleted at its end.
struct GameObjectBuilder
{
    ~GameObjectBuilder();
    GameObject& Make(const char* name, bool active, GameObject* parent = nullptr);
    template <class T>
    T& Add(GameObject& go, const char* tag = nullptr)
    {
        size_t before = EventLog().size();
        T* c = CreateObjectFromCode<T>();
        EventLog().resize(before); // creation is not what the tests watch
        if (tag)
            c->tag = tag;
        go.AddComponentInternal(c);
        objects.push_back(c->GetInstanceID());
        return *c;
    }
    FakeTransform& TransformOf(GameObject& go) { return *static_cast<FakeTransform*>(go.QueryTransform()); }
    std::vector<int32_t> objects;
};

#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include <algorithm>

VX_IMPLEMENT_OBJECT_OWN_RECORD(FakeTransform, "FakeTransform", kFakeTransformClassID, kTypeFlagsNone);
VX_IMPLEMENT_OBJECT_OWN_RECORD(FakeRectTransform, "FakeRectTransform", kFakeRectTransformClassID, kTypeFlagsNone);
VX_IMPLEMENT_OBJECT_OWN_RECORD(RecordingComponent, "RecordingComponent", kRecordingComponentClassID, kTypeFlagsNone);
VX_IMPLEMENT_OBJECT_OWN_RECORD(RecordingBehaviour, "RecordingBehaviour", kRecordingBehaviourClassID, kTypeFlagsNone);

std::vector<std::string>& EventLog()
{
    static std::vector<std::string> log;
    return log;
}

FakeTransform::~FakeTransform()
{
    SetParent(nullptr);
    for (FakeTransform* child : children)
        child->parent = nullptr;
}

void FakeTransform::SetParent(FakeTransform* newParent)
{
    if (parent)
        parent->children.erase(std::find(parent->children.begin(), parent->children.end(), this));
    parent = newParent;
    if (parent)
        parent->children.push_back(this);
}

void RecordingComponent::InitAfterLoad(int32_t mode) { EventLog().push_back(tag + ":init" + std::to_string(mode)); }
void RecordingComponent::Deactivate(DeactivateMode mode)
{
    EventLog().push_back(tag + ":deactivate" + std::to_string(int(mode)));
    if (onDeactivate)
        onDeactivate(*this);
}
void RecordingComponent::WillDestroyComponent() { EventLog().push_back(tag + ":willDestroy"); }

RecordingBehaviour::~RecordingBehaviour() = default;
void RecordingBehaviour::Update()
{
    EventLog().push_back(tag + ":update");
    if (onUpdate)
        onUpdate(*this);
}
void RecordingBehaviour::FixedUpdate() { EventLog().push_back(tag + ":fixed"); }
void RecordingBehaviour::AddToManager()
{
    ++adds;
    GetBehaviourManager().AddBehaviour(node, executionOrder);
    GetFixedBehaviourManager().AddBehaviour(fixedNode, executionOrder);
}
void RecordingBehaviour::RemoveFromManager()
{
    ++removes;
    GetBehaviourManager().RemoveBehaviour(node);
    GetFixedBehaviourManager().RemoveBehaviour(fixedNode);
}

void FakeHierarchy::TakeOverTransformPlace(Vexal::Component& oldC, Vexal::Component& newC)
{
    FakeTransform& oldT = static_cast<FakeTransform&>(oldC);
    FakeTransform& newT = static_cast<FakeTransform&>(newC);
    FakeTransform* parent = oldT.parent;
    oldT.SetParent(nullptr);
    newT.SetParent(parent);
    newT.children.swap(oldT.children);
    for (FakeTransform* child : newT.children)
        child->parent = &newT;
}

void FakeHierarchy::MergeTransform(Vexal::Component& sourceC, Vexal::Component& targetC, bool copyLocal)
{
    merges.push_back({{&sourceC, &targetC}, copyLocal});
    FakeTransform& source = static_cast<FakeTransform&>(sourceC);
    FakeTransform& target = static_cast<FakeTransform&>(targetC);
    FakeTransform* parent = source.parent;
    source.SetParent(nullptr);
    if (target.parent == nullptr)
        target.SetParent(parent);
    for (FakeTransform* child : std::vector<FakeTransform*>(source.children))
        child->SetParent(&target);
}

Vexal::Component* FakeHierarchy::AddMissingTransform(GameObject& go)
{
    FakeTransform* t = CreateObjectFromCode<FakeTransform>();
    go.AddComponentInternal(t);
    return t;
}

GameObjectBuilder::~GameObjectBuilder()
{
    for (int32_t id : objects)
        if (Object* o = Object::IDToPointer(id); o && o->Is<GameObject>())
            static_cast<GameObject*>(o)->Deactivate(DeactivateForGameObjectDestroy);
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        if (Object* o = Object::IDToPointer(*it))
            DeleteObjectInternal(o);
    EventLog().clear();
}

GameObject& GameObjectBuilder::Make(const char* name, bool active, GameObject* parent)
{
    GameObject* go = CreateObjectFromCode<GameObject>();
    go->SetName(name);
    objects.push_back(go->GetInstanceID());
    FakeTransform* t = CreateObjectFromCode<FakeTransform>();
    objects.push_back(t->GetInstanceID());
    go->AddComponentInternal(t);
    if (parent)
        t->SetParent(&TransformOf(*parent));
    if (active)
        go->Activate();
    return *go;
}

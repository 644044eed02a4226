#include "Runtime/File/ObjectInstantiation.h"
#include <algorithm>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransfers.h"
#include "Runtime/File/PostLoadQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Interfaces/IScriptingObjectBridge.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
// The in-memory copy leaves out the component's game-object link; the read-back marks
// itself as a copy in memory.
const uint32_t kCloneWriteFlags = 0x4000;
const uint32_t kCloneReadFlags = 0x10004080;
const uint32_t kCloneRemapFlags = 0x4080;

const char kPersistentParentError[] = "Cannot instantiate objects with a parent which is persistent. New object will be created without a parent.";
const char kDestroyedParentError[] = "Cannot instantiate objects with a parent which is being destroyed. New object will be created without a parent.";


bool IsExactly(const Object& object, const RuntimeTypeInfo* type) { return object.GetRuntimeType() == type; }

Object* ProduceCloneObject(Object& source)
{
    const RuntimeTypeInfo* type = source.GetRuntimeType();
    Object* clone = Object::Produce(type, type, 0, kMemBaseObject, CreationMode::RegistryLockHeld);
    IScriptingObjectBridge* bridge = gScriptingObjectBridge.Get();
    if (clone != nullptr && bridge != nullptr)
        bridge->BindCloneToSource(source, *clone);
    return clone;
}

void AddPair(TempRemapTable& table, const Object& source, const Object* clone)
{
    if (clone != nullptr)
        table.push_back(TempRemapPair{source.GetInstanceID(), clone->GetInstanceID()});
}

// Copies one game object and its subtree: new game objects with empty component clones,
// the transforms linked like the source's and given the source's local values.
Transform* CloneGameObjectTree(Transform& sourceTransform, Transform* cloneFather, TempRemapTable& table)
{
    GameObject* sourceGO = sourceTransform.GetGameObjectPtr();
    if (sourceGO == nullptr)
        return nullptr;
    GameObject* cloneGO = static_cast<GameObject*>(Object::Produce(GameObject::GetTypeStatic(), GameObject::GetTypeStatic(), 0, kMemBaseObject, CreationMode::RegistryLockHeld));
    if (cloneGO == nullptr)
        return nullptr;
    AddPair(table, *sourceGO, cloneGO);
    cloneGO->CopyBasicState(*sourceGO);
    Transform* cloneTransform = nullptr;
    for (int i = 0; i < sourceGO->GetComponentCount(); ++i)
    {
        Vexal::Component* sourceComponent = sourceGO->GetComponentPtrAtIndex(i);
        Vexal::Component* clone = static_cast<Vexal::Component*>(ProduceCloneObject(*sourceComponent));
        if (clone == nullptr)
            continue;
        cloneGO->AddComponentRaw(clone);
        AddPair(table, *sourceComponent, clone);
        if (sourceComponent == &sourceTransform)
            cloneTransform = static_cast<Transform*>(clone);
    }
    if (cloneTransform == nullptr)
        return nullptr;
    cloneTransform->SetStoredLocalValues(sourceTransform.GetLocalPosition(), sourceTransform.GetLocalRotation(), sourceTransform.GetLocalScale());
    cloneTransform->SetParentInternal(cloneFather);
    if (cloneFather != nullptr)
        cloneFather->GetChildrenInternal().push_back(cloneTransform);
    for (size_t c = 0; c < sourceTransform.GetChildrenCount(); ++c)
        if (Transform* child = sourceTransform.GetChild(int(c)))
            CloneGameObjectTree(*child, cloneTransform, table);
    return cloneTransform;
}

Transform* GetTransformOfObject(Object* object)
{
    if (object == nullptr)
        return nullptr;
    GameObject* go = nullptr;
    if (object->Is(GameObject::GetTypeStatic()))
        go = static_cast<GameObject*>(object);
    else if (object->Is(Vexal::Component::GetTypeStatic()))
        go = static_cast<Vexal::Component*>(object)->GetGameObjectPtr();
    if (go == nullptr)
        return nullptr;
    Vexal::Component* t = go->QueryTransform();
    return t != nullptr ? static_cast<Transform*>(t) : nullptr;
}

void CollectAndProduceClones(Object& source, TempRemapTable& table)
{
    table.reserve(64);
    {
        ObjectRegistryLock lock;
        GameObject* go = nullptr;
        if (source.Is(GameObject::GetTypeStatic()))
            go = static_cast<GameObject*>(&source);
        else if (source.Is(Vexal::Component::GetTypeStatic()))
            go = static_cast<Vexal::Component&>(source).GetGameObjectPtr();
        Transform* transform = go != nullptr ? GetTransformOfObject(go) : nullptr;
        if (transform != nullptr)
            CloneGameObjectTree(*transform, nullptr, table);
        else
            AddPair(table, source, ProduceCloneObject(source));
    }
    std::sort(table.begin(), table.end(), [](const TempRemapPair& a, const TempRemapPair& b) { return a.source < b.source; });
}

const TempRemapPair* FindPair(const TempRemapTable& table, int32_t source)
{
    const TempRemapPair* it = std::lower_bound(table.begin(), table.end(), source, [](const TempRemapPair& p, int32_t id) { return p.source < id; });
    return it != table.end() && it->source == source ? it : nullptr;
}

// Copies every clone's data from its source through the binary transfers, then points the
// clones' references at the clones.
Object* CloneObjectImpl(Object& source, TempRemapTable& table)
{
    CollectAndProduceClones(source, table);
    RemapFunctorTempRemapTable functor(table);
    ReferenceRemapTransfer remap(kCloneRemapFlags, true);
    remap.SetGenerateIDFunctor(&functor);
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    for (const TempRemapPair& pair : table)
    {
        Object* from = Object::IDToPointer(pair.source);
        Object* to = Object::IDToPointer(pair.clone);
        if (from == nullptr || to == nullptr || IsExactly(*from, GameObject::GetTypeStatic()) || IsExactly(*from, Transform::GetTypeStatic()))
            continue;
        buffer.clear();
        DirectBinaryWrite writer(kCloneWriteFlags);
        writer.GetCursor().InitWrite(buffer);
        if (!RunObjectTransfer(*from, writer))
            continue;
        writer.GetCursor().CompleteWriting();
        DirectBinaryRead reader(kCloneReadFlags, to->GetMemoryLabel());
        reader.GetCursor().Init(buffer.data(), buffer.size());
        RunObjectTransfer(*to, reader);
        RunObjectTransfer(*to, remap);
    }
    const TempRemapPair* own = FindPair(table, source.GetInstanceID());
    return own != nullptr ? Object::IDToPointer(own->clone) : nullptr;
}

void RenameClone(Object& clone)
{
    Object* named = &clone;
    if (clone.Is(Vexal::Component::GetTypeStatic()))
        if (GameObject* go = static_cast<Vexal::Component&>(clone).GetGameObjectPtr())
            named = go;
    core::string name(named->GetName(), kMemTempAlloc);
    name += "(Clone)";
    named->SetName(name.c_str());
}

Object* InitializeClones(Object* clone, const TempRemapTable& table)
{
    if (clone == nullptr)
        return nullptr;
    GameObject* transformOwner = nullptr;
    if (clone->Is(Transform::GetTypeStatic()))
        transformOwner = static_cast<Transform*>(clone)->GetGameObjectPtr();
    const int32_t cloneID = clone->GetInstanceID();
    const int32_t ownerID = transformOwner != nullptr ? transformOwner->GetInstanceID() : 0;
    PostLoadQueue queue(kMemTempAlloc);
    queue.Reserve(table.size());
    for (const TempRemapPair& pair : table)
        if (Object* o = Object::IDToPointer(pair.clone))
        {
            o->SetHideFlags(0);
            queue.Add(*o);
        }
    // The queue's class order puts game objects before their components; it skips any
    // clone a script destroyed meanwhile.
    queue.InitAfterLoadAll(kInitAfterLoadInstantiate);
    if (Object::IDToPointer(cloneID) == nullptr)
        return nullptr;
    if (ownerID != 0)
    {
        GameObject* owner = static_cast<GameObject*>(Object::IDToPointer(ownerID));
        return owner != nullptr ? GetTransformOfObject(owner) : nullptr;
    }
    return Object::IDToPointer(cloneID);
}

// The copy takes the source's world pose under its new parent, scale included, so a scaled
// parent does not rescale it; a rect copy keeps the source's size and place as well.
void ApplySourceWorldPose(Object& source, Transform& clone)
{
    Transform* from = GetTransformOfObject(&source);
    if (from == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    from->GetPositionAndRotation(position, rotation);
    const Matrix3x3f worldScale = from->GetWorldScaleMatrix();
    UI::RectTransform* rect = from->Is<UI::RectTransform>() && clone.Is<UI::RectTransform>() ? static_cast<UI::RectTransform*>(&clone) : nullptr;
    Vector3f rectPosition;
    Vector2f rectSize;
    if (rect != nullptr)
        static_cast<UI::RectTransform*>(from)->CaptureWorldPositionAndSize(rectPosition, rectSize);
    const TransformAccess access = clone.GetTransformAccess();
    SetWorldPoseKeepingScaleMatrix(*access.hierarchy, access.index, position, rotation, worldScale);
    if (rect != nullptr)
        rect->RestoreWorldPositionAndSize(rectPosition, rectSize, false); // nobody is set up to hear yet
    clone.QueueHierarchyForChangeDispatch();
}

void TellParentOfNewChild(int32_t parentID)
{
    Object* o = Object::IDToPointer(parentID);
    if (o == nullptr || !o->Is(Transform::GetTypeStatic()))
        return; // a script destroyed it while the copy was set up
    Transform& parent = *static_cast<Transform*>(o);
    if (TransformHierarchy* h = parent.GetHierarchyUnsynced())
        GetTransformHierarchyChangeDispatch().DispatchSelfAndParents(*h, parent.GetHierarchyIndexUnsynced(), kHierarchyChangeChildren);
    if (GameObject* go = parent.GetGameObjectPtr())
    {
        MessageData data;
        go->SendMessageAny(kTransformChildrenChanged, data);
    }
}

struct Pose
{
    Vector3f position;
    Quaternionf rotation;
};

void ApplyPose(Object* clone, const Pose& pose)
{
    if (Transform* t = GetTransformOfObject(clone))
    {
        t->SetPosition(pose.position);
        t->SetRotation(pose.rotation);
    }
}

// Every entry ends here. The copy is put in place (under the parent, at the pose) before it
// is set up, so its own initialisation already sees where it stands; only then does the
// parent hear of its new child.
Object* MakeCopy(Object& source, Transform* parent, bool keepWorldPose, const Pose* pose)
{
    TempRemapTable table(kMemTempAlloc);
    Object* clone = CloneObjectImpl(source, table);
    if (clone != nullptr)
        RenameClone(*clone);
    Transform* t = GetTransformOfObject(clone);
    const bool underParent = t != nullptr && parent != nullptr;
    const int32_t parentID = underParent ? parent->GetInstanceID() : 0;
    if (underParent)
    {
        t->JoinBlockOfParentAsNewChild(*parent);
        if (keepWorldPose)
            ApplySourceWorldPose(source, *t);
    }
    // A rect transform places itself once its rect is set up.
    const bool placedFirst = pose != nullptr && t != nullptr && IsExactly(*t, Transform::GetTypeStatic());
    if (placedFirst && underParent)
    {
        t->SetPosition(pose->position);
        t->SetRotation(pose->rotation);
    }
    else if (placedFirst)
    {
        // A root with no block yet: its own values are its world pose.
        t->SetStoredLocalValues(pose->position, NormalizeRotationForStorage(pose->rotation), t->GetStoredLocalScale());
    }
    clone = InitializeClones(clone, table);
    if (pose != nullptr && !placedFirst)
        ApplyPose(clone, *pose);
    if (underParent)
        TellParentOfNewChild(parentID);
    return clone;
}
} // namespace

int32_t RemapFunctorTempRemapTable::GenerateInstanceID(int32_t instanceID, uint32_t)
{
    const TempRemapPair* pair = FindPair(m_Table, instanceID);
    return pair != nullptr ? pair->clone : instanceID;
}


Object* CloneObject(Object& source) { return MakeCopy(source, nullptr, false, nullptr); }

Object* CloneObjectWithParent(Object& source, Transform& parent, bool keepWorldPose)
{
    if (parent.IsPersistent())
    {
        ErrorString(kPersistentParentError);
        return CloneObject(source);
    }
    return MakeCopy(source, &parent, keepWorldPose, nullptr);
}

Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    const Pose pose{position, rotation};
    return MakeCopy(source, nullptr, false, &pose);
}

Object* InstantiateObjectWithParent(Object& source, Transform& parent, const Vector3f& position, const Quaternionf& rotation)
{
    GameObject* parentGO = parent.GetGameObjectPtr();
    if (parentGO != nullptr && parentGO->IsDestroying())
    {
        ErrorStringObject(kDestroyedParentError, parentGO->GetInstanceID());
        return InstantiateObject(source, position, rotation);
    }
    if (parent.IsPersistent())
    {
        ErrorString(kPersistentParentError);
        return InstantiateObject(source, position, rotation);
    }
    const Pose pose{position, rotation};
    return MakeCopy(source, &parent, false, &pose);
}

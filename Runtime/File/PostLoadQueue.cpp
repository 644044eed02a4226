#include "Runtime/File/PostLoadQueue.h"
#include <algorithm>
#include <unordered_set>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectTransfers.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/File/SerializedFile.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Without the scripting bridge's table every hook is absent.
const ScriptedLoadHooks& Hooks()
{
    static const ScriptedLoadHooks kNone;
    const ScriptedLoadHooks* hooks = gScriptedLoadHooks.Get();
    return hooks ? *hooks : kNone;
}

struct RegisteredBucket
{
    const RuntimeTypeInfo* type;
    int32_t bucket;
};
RegisteredBucket s_Registered[16];
int s_RegisteredCount = 0;

int32_t DefaultTypeQueueIndex(const RuntimeTypeInfo* type)
{
    for (int i = 0; i < s_RegisteredCount; ++i)
        if (s_Registered[i].type == type)
            return s_Registered[i].bucket;
    return kPostLoadBucketCount;
}

bool IsRegistered(const RuntimeTypeInfo& record) { return record.runtimeTypeIndex != kRuntimeTypeIndexUnassigned; }

bool DerivesFrom(const RuntimeTypeInfo* type, const RuntimeTypeInfo& family) { return IsRegistered(family) && type->IsDerivedFrom(&family); }

// Objects may be destroyed by an earlier initialisation: fetch each again by its ID.
Object* StillAlive(const PostLoadQueue::Entry& entry) { return Object::IDToPointer(entry.instanceID); }

// Orders are looked up once per entry by instance ID, before sorting, so the comparator
// never touches an object the initialisation of an earlier bucket has destroyed.
void SortByExecutionOrder(PostLoadQueue::PostLoadBucket& bucket)
{
    struct Keyed
    {
        int32_t order;
        PostLoadQueue::Entry entry;
    };
    const ScriptedLoadHooks& hooks = Hooks();
    dynamic_array<Keyed> keyed(kMemTempAlloc);
    keyed.reserve(bucket.size());
    for (const PostLoadQueue::Entry& entry : bucket)
        keyed.push_back(Keyed{hooks.getExecutionOrder ? hooks.getExecutionOrder(entry.instanceID, entry.type) : 0, entry});
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return a.order != b.order ? a.order < b.order : a.entry.instanceID > b.entry.instanceID;
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        bucket[i] = keyed[i].entry;
}
} // namespace

Slot<const ScriptedLoadHooks> gScriptedLoadHooks("ScriptedLoadHooks");

void RegisterPostLoadBuckets()
{
    const struct
    {
        const RuntimeTypeInfo* type;
        int32_t bucket;
    } table[] = {
        {&TypeRecords::GameObject, 1},
        {&TypeRecords::Shader, 4},
        {&TypeRecords::Material, 5},
        {&TypeRecords::Canvas, 8},
        {&TypeRecords::Rigidbody, 11},
        {&TypeRecords::Rigidbody2D, 11},
        {&TypeRecords::CompositeCollider2D, 12},
        {&TypeRecords::ParticleSystem, 15},
        {&TypeRecords::Animator, 17},
    };
    s_RegisteredCount = 0;
    for (const auto& row : table)
    {
        if (!IsRegistered(*row.type))
            continue;
        if (auto setTypeOrder = Hooks().setTypeOrder)
            setTypeOrder(row.type, row.bucket, 0);
        else
            s_Registered[s_RegisteredCount++] = {row.type, row.bucket};
    }
}

int PostLoadQueue::GetBucket(const RuntimeTypeInfo* type)
{
    const ScriptedLoadHooks& hooks = Hooks();
    int32_t registered = hooks.getTypeQueueIndex ? hooks.getTypeQueueIndex(type) : DefaultTypeQueueIndex(type);
    if (registered >= 0 && registered < kPostLoadBucketCount)
        return registered;
    if (DerivesFrom(type, TypeRecords::Transform))
        return 2;
    if (IsScriptedType(type))
        return 20;
    if (DerivesFrom(type, TypeRecords::Collider2D) || DerivesFrom(type, TypeRecords::Collider))
        return 13;
    if (DerivesFrom(type, TypeRecords::Component))
        return 16;
    if (DerivesFrom(type, TypeRecords::GameManager))
        return 0;
    if (DerivesFrom(type, TypeRecords::Texture))
        return 3;
    return 7;
}

PostLoadQueue::PostLoadQueue(MemLabelId label) : m_Damaged(label)
{
    for (PostLoadBucket& bucket : m_Buckets)
        bucket.set_memory_label(label);
}

PostLoadQueue::~PostLoadQueue() { DestroyDamaged(false); }

void PostLoadQueue::AddDamaged(Object& object) { m_Damaged.push_back(&object); }

namespace
{
// Answers 0 for the damaged objects' instance IDs, so writing back clears every link to them.
class DamagedLinks : public GenerateIDFunctor
{
public:
    explicit DamagedLinks(const dynamic_array<Object*>& damaged)
    {
        for (const Object* object : damaged)
            m_Damaged.insert(object->GetInstanceID());
    }
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override { return m_Damaged.count(instanceID) ? 0 : instanceID; }

private:
    std::unordered_set<int32_t> m_Damaged;
};

using ObjectSet = std::unordered_set<const Object*>;

// The links that tie game objects, components and transforms to each other, checked among the
// objects read together: a target read with them must link back, a damaged one never holds.
// Targets read earlier are not the file's to vouch for and are left alone.
struct LinkCheck
{
    const ObjectSet& read;
    const ObjectSet& damaged;

    bool Holds(const Object* target) const { return target != nullptr && damaged.count(target) == 0; }
    bool ReadHere(const Object* target) const { return read.count(target) != 0; }

    // Why the object's links do not hold, or null when they do.
    const char* Broken(Object& object) const
    {
        if (object.Is<GameObject>())
        {
            GameObject& gameObject = static_cast<GameObject&>(object);
            const auto& components = gameObject.GetComponentContainer();
            for (size_t i = 0; i < components.size(); ++i)
            {
                const Vexal::Component* component = components[i].component;
                if (!Holds(component))
                    return "a component entry names no readable component";
                if (ReadHere(component) && component->GetGameObjectPtr() != &gameObject)
                    return "a component entry names a component of another game object";
                // Destroying the game object would free a component listed twice twice.
                for (size_t j = 0; j < i; ++j)
                    if (components[j].component == component)
                        return "two component entries name the same component";
            }
            return nullptr;
        }
        if (!object.Is<Vexal::Component>())
            return nullptr;
        Vexal::Component& component = static_cast<Vexal::Component&>(object);
        GameObject* owner = component.GetGameObjectPtr();
        // A script object stored with no game object is an asset of its own; one whose stored
        // game object did not resolve is as damaged as any other component.
        if (owner == nullptr && !component.IsGameObjectUnresolved() && DerivesFrom(object.GetRuntimeType(), TypeRecords::MonoBehaviour))
            return nullptr;
        if (!Holds(owner))
            return "its game object is missing or unreadable";
        if (ReadHere(owner) && owner->GetComponentIndex(&component) < 0)
            return "its game object does not list it";
        if (!object.Is<Transform>())
            return nullptr;
        Transform& transform = static_cast<Transform&>(object);
        for (Transform* child : transform.GetChildrenInternal())
        {
            if (!Holds(child))
                return "a child entry names no readable transform";
            if (ReadHere(child) && child->GetParent() != &transform)
                return "a child entry names a transform with another parent";
        }
        if (Transform* father = transform.GetParent())
        {
            if (!Holds(father))
                return "its parent is unreadable";
            if (ReadHere(father))
            {
                const auto& siblings = father->GetChildrenInternal();
                if (std::find(siblings.begin(), siblings.end(), &transform) == siblings.end())
                    return "its parent does not list it";
            }
        }
        // A loop of parents would never end a walk up the hierarchy.
        size_t steps = 0;
        for (Transform* up = transform.GetParent(); up != nullptr && ReadHere(up); up = up->GetParent())
            if (up == &transform || ++steps > read.size())
                return "its parents form a loop";
        return nullptr;
    }
};

// The objects that go with a refused one: a game object takes its components and the game
// objects below its transform; a component takes its game object. Only links that hold both
// ways count: a foreign entry takes nothing with it.
void AddDependents(const Object& refused, const LinkCheck& check, dynamic_array<const Object*>& work)
{
    if (refused.Is<GameObject>())
    {
        for (const auto& pair : static_cast<const GameObject&>(refused).GetComponentContainer())
            if (check.ReadHere(pair.component) && pair.component->GetGameObjectPtr() == &refused)
                work.push_back(pair.component);
        return;
    }
    if (!refused.Is<Vexal::Component>())
        return;
    const Vexal::Component& component = static_cast<const Vexal::Component&>(refused);
    GameObject* owner = component.GetGameObjectPtr();
    if (check.ReadHere(owner) && owner->GetComponentIndex(&component) >= 0)
        work.push_back(owner);
    if (refused.Is<Transform>())
        for (const Transform* child : static_cast<const Transform&>(refused).GetChildrenInternal())
            if (check.ReadHere(child) && child->GetParent() == &refused)
                work.push_back(child);
}

void LogRefused(const PostLoadQueue::Entry& entry, const char* reason)
{
    const bool fromFile = entry.source.fileIndex >= 0 && GetIPersistentManager() != nullptr;
    const core::string file = fromFile ? GetPersistentManager().PathIDToPathName(entry.source.fileIndex) : core::string("no file");
    ErrorString(Format("The object of class '%s' with path ID %lld in '%s' is not loaded: %s.", entry.type->className,
                       (long long)entry.source.localIdentifierInFile, file.c_str(), reason)
                    .c_str());
}
} // namespace

void PostLoadQueue::RefuseBrokenLinks()
{
    ObjectSet read, damaged(m_Damaged.begin(), m_Damaged.end());
    for (const PostLoadBucket& bucket : m_Buckets)
        for (const Entry& entry : bucket)
            read.insert(entry.object);
    const LinkCheck check{read, damaged};
    dynamic_array<const Object*> work(kMemTempAlloc);
    for (const PostLoadBucket& bucket : m_Buckets)
        for (const Entry& entry : bucket)
            if (const char* reason = check.Broken(*entry.object))
            {
                LogRefused(entry, reason);
                work.push_back(entry.object);
            }
    if (work.empty())
        return;
    ObjectSet refused;
    while (!work.empty())
    {
        const Object* object = work.back();
        work.pop_back();
        if (refused.insert(object).second)
            AddDependents(*object, check, work);
    }
    m_RefusedCount += refused.size();
    for (PostLoadBucket& bucket : m_Buckets)
    {
        auto kept = std::remove_if(bucket.begin(), bucket.end(), [&](const Entry& entry) {
            if (refused.count(entry.object) == 0)
                return false;
            m_Damaged.push_back(entry.object);
            return true;
        });
        bucket.erase(kept, bucket.end());
    }
}

// Under a no-destruction scope a caller may be using an object whose pending read failed (a
// font asked for its texture mid-layout): it waits here until a load is allowed to free.
static Mutex s_DeferredDamagedLock;
static dynamic_array<Object*> s_DeferredDamaged(kMemFile);

// Objects read before a damaged one took direct links to it while it waited unread; those
// are cleared, once the others are registered and can be found again, before it goes.
void PostLoadQueue::DestroyDamaged(bool unlink)
{
    const bool mayFree = (GetExecutionRestrictions() & kDisableImmediateDestruction) == 0;
    if (mayFree)
    {
        Mutex::AutoLock lock(s_DeferredDamagedLock);
        for (Object* object : s_DeferredDamaged)
            DeleteObjectInternal(object);
        s_DeferredDamaged.clear();
    }
    if (m_Damaged.empty())
        return;
    if (unlink)
    {
        DamagedLinks functor(m_Damaged);
        ReferenceRemapTransfer clear(0, true);
        clear.SetGenerateIDFunctor(&functor);
        for (PostLoadBucket& bucket : m_Buckets)
            for (const Entry& entry : bucket)
            {
                RunObjectTransfer(*entry.object, clear);
                // A kept parent of a refused transform drops the entry rather than hold a null.
                if (entry.object->Is<Transform>())
                {
                    auto& children = static_cast<Transform*>(entry.object)->GetChildrenInternal();
                    children.erase(std::remove(children.begin(), children.end(), nullptr), children.end());
                }
            }
    }
    // Refused objects often go together (a game object with its components): each lets go of
    // the others first, so none's clean-up reaches one already freed.
    for (Object* object : m_Damaged)
    {
        if (object->Is<GameObject>())
        {
            GameObject& gameObject = *static_cast<GameObject*>(object);
            while (gameObject.GetComponentCount() > 0)
                gameObject.DetachComponentQuietly(gameObject.GetComponentPtrAtIndex(0));
        }
        else if (object->Is<Vexal::Component>())
            static_cast<Vexal::Component*>(object)->SetGameObjectInternal(nullptr);
        if (object->Is<Transform>())
        {
            static_cast<Transform*>(object)->GetChildrenInternal().clear();
            static_cast<Transform*>(object)->SetParentInternal(nullptr);
        }
    }
    if (mayFree)
        for (Object* object : m_Damaged)
            DeleteObjectInternal(object);
    else
    {
        Mutex::AutoLock lock(s_DeferredDamagedLock);
        s_DeferredDamaged.insert(s_DeferredDamaged.end(), m_Damaged.begin(), m_Damaged.end());
    }
    m_Damaged.clear();
}

size_t PostLoadQueue::size() const
{
    size_t count = 0;
    for (const PostLoadBucket& bucket : m_Buckets)
        count += bucket.size();
    return count;
}

void PostLoadQueue::Reserve(size_t count)
{
    for (int i = 1; i < kPostLoadBucketCount; ++i)
        m_Buckets[i].reserve(count);
}

void PostLoadQueue::Add(Object& object, SerializedObjectIdentifier source)
{
    const RuntimeTypeInfo* type = object.GetRuntimeType();
    m_Buckets[GetBucket(type)].push_back(Entry{&object, object.GetInstanceID(), type, source});
}

void PostLoadQueue::RegisterAllObjects()
{
    RefuseBrokenLinks();
    {
        ObjectRegistryLock lock;
        size_t count = 0;
        for (const PostLoadBucket& bucket : m_Buckets)
            count += bucket.size();
        ReserveLoadedObjects(count);
        for (PostLoadBucket& bucket : m_Buckets)
            for (const Entry& entry : bucket)
                RegisterLoadedObject(entry.object);
    }
    DestroyDamaged(true);
}

void PostLoadQueue::DestroyUnstored()
{
    for (PostLoadBucket& bucket : m_Buckets)
    {
        auto kept = std::stable_partition(bucket.begin(), bucket.end(), [](const Entry& entry) { return entry.object->IsPersistent(); });
        for (auto it = kept; it != bucket.end(); ++it)
            m_Damaged.push_back(it->object);
        bucket.erase(kept, bucket.end());
    }
    DestroyDamaged(true);
}

void PostLoadQueue::InitAfterLoadBucket(int i, int32_t mode)
{
    PostLoadBucket& bucket = m_Buckets[i];
    std::sort(bucket.begin(), bucket.end(), [](const Entry& a, const Entry& b) { return a.instanceID < b.instanceID; });
    uint32_t previous = i == 1 ? SetExecutionRestrictions(kDisableSendMessage) : 0;
    if (mode == kInitAfterLoadForgetActivity)
        for (const Entry& entry : bucket)
            if (Object* object = StillAlive(entry); object != nullptr && object->Is<GameObject>())
                static_cast<GameObject*>(object)->ForgetCachedActivity();
    for (const Entry& entry : bucket)
        if (Object* object = StillAlive(entry))
            object->InitAfterLoad(mode);
    if (i == 1)
        SetExecutionRestrictions(previous);
}

void PostLoadQueue::InitAfterLoadSorted()
{
    for (int i = 0; i < kPostLoadBucketCount; ++i)
        InitAfterLoadBucket(i, kInitAfterLoadForgetActivity);
}

void PostLoadQueue::InitAfterLoadAll(int32_t mode)
{
    for (int i = 0; i < kPostLoadBucketCount; ++i)
    {
        PostLoadBucket& bucket = m_Buckets[i];
        if (i == kPostLoadBucketCount - 1)
            SortByExecutionOrder(bucket);
        for (const Entry& entry : bucket)
            if (Object* object = StillAlive(entry))
                object->InitAfterLoad(mode);
    }
}

void PostLoadQueue::CreateTransformHierarchies()
{
    for (const Entry& entry : m_Buckets[2])
        if (Object* object = StillAlive(entry))
        {
            Transform* transform = static_cast<Transform*>(object);
            if (transform->GetHierarchyUnsynced() == nullptr)
                transform->CreateTransformHierarchy();
        }
}

void CallInitAfterLoad(Object& object, int32_t mode) { object.InitAfterLoad(mode); }

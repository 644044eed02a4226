#include "Runtime/File/PostLoadQueue.h"
#include <algorithm>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectTransfers.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/File/SerializedFile.h"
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
    explicit DamagedLinks(const dynamic_array<Object*>& damaged) : m_Damaged(damaged) {}
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
    {
        for (const Object* object : m_Damaged)
            if (object->GetInstanceID() == instanceID)
                return 0;
        return instanceID;
    }

private:
    const dynamic_array<Object*>& m_Damaged;
};
} // namespace

// Objects read before a damaged one took direct links to it while it waited unread; those
// are cleared, once the others are registered and can be found again, before it goes.
void PostLoadQueue::DestroyDamaged(bool unlink)
{
    if (m_Damaged.empty())
        return;
    if (unlink)
    {
        DamagedLinks functor(m_Damaged);
        ReferenceRemapTransfer clear(0, true);
        clear.SetGenerateIDFunctor(&functor);
        for (PostLoadBucket& bucket : m_Buckets)
            for (const Entry& entry : bucket)
                RunObjectTransfer(*entry.object, clear);
    }
    for (Object* object : m_Damaged)
        DeleteObjectInternal(object);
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

void PostLoadQueue::Add(Object& object)
{
    const RuntimeTypeInfo* type = object.GetRuntimeType();
    m_Buckets[GetBucket(type)].push_back(Entry{&object, object.GetInstanceID(), type});
}

void PostLoadQueue::RegisterAllObjects()
{
    {
        ObjectRegistryLock lock;
        for (PostLoadBucket& bucket : m_Buckets)
            for (const Entry& entry : bucket)
                RegisterLoadedObject(entry.object);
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

#pragma once
// Objects read together wait here, sorted into 21 buckets by class, so their post-load
// initialisation runs in a fixed order: managers, game objects, transforms, ..., scripts.
#include <cstdint>
#include "Runtime/BaseClasses/RuntimeTypeInfo.h"
#include "Runtime/File/ScriptedLoadHooks.h"
#include "Runtime/Utilities/DynamicArray.h"

class Object;

inline constexpr int kPostLoadBucketCount = 21;


class PostLoadQueue
{
public:
    struct Entry
    {
        Object* object;
        int32_t instanceID;
        const RuntimeTypeInfo* type;
    };
    typedef dynamic_array<Entry> PostLoadBucket;

    explicit PostLoadQueue(MemLabelId label);
    ~PostLoadQueue();
    PostLoadQueue(const PostLoadQueue&) = delete;
    PostLoadQueue& operator=(const PostLoadQueue&) = delete;

    static int GetBucket(const RuntimeTypeInfo* type);
    void Reserve(size_t count);
    void Add(Object& object);
    // An object whose read did not match its stored bytes: never integrated. Registering the
    // others clears their links to it and destroys it; a queue that never registers destroys
    // it when it goes.
    void AddDamaged(Object& object);
    // Enters every queued object into the instance-ID map, under the registry lock.
    void RegisterAllObjects();
    void InitAfterLoadBucket(int bucket, int32_t mode);
    void InitAfterLoadSorted();
    void InitAfterLoadAll(int32_t mode);
    void CreateTransformHierarchies();

    const PostLoadBucket& GetBucketEntries(int bucket) const { return m_Buckets[bucket]; }
    size_t size() const;

private:
    void DestroyDamaged(bool unlink);

    PostLoadBucket m_Buckets[kPostLoadBucketCount];
    dynamic_array<Object*> m_Damaged;
};

// The registered buckets of game objects, shaders, materials, canvases, bodies,
// particle systems and animators; once at engine start, into the installed order table
// (or the queue's own without one).
void RegisterPostLoadBuckets();
void CallInitAfterLoad(Object& object, int32_t mode);

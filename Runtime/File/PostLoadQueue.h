#pragma once
// Objects read together wait here, sorted into 21 buckets by class, so their post-load
// initialisation runs in a fixed order: managers, game objects, transforms, ..., scripts.
#include <cstdint>
#include "Runtime/BaseClasses/PersistentManagerInterface.h"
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
        SerializedObjectIdentifier source; // file index and path ID it was read from, when read
    };
    typedef dynamic_array<Entry> PostLoadBucket;

    explicit PostLoadQueue(MemLabelId label);
    ~PostLoadQueue();
    PostLoadQueue(const PostLoadQueue&) = delete;
    PostLoadQueue& operator=(const PostLoadQueue&) = delete;

    static int GetBucket(const RuntimeTypeInfo* type);
    void Reserve(size_t count);
    void Add(Object& object, SerializedObjectIdentifier source = {-1, 0});
    // An object whose read did not match its stored bytes: never integrated. Registering the
    // others refuses those whose links do not hold, then clears their links to the refused and
    // destroys them; a queue that never registers destroys them when it goes.
    void AddDamaged(Object& object);
    // Enters every queued object into the instance-ID map, under the registry lock.
    void RegisterAllObjects();
    // Destroys every queued object not stored in a file (a scene's own), the way refused ones
    // go; the stored assets stay queued and registered.
    void DestroyUnstored();
    void InitAfterLoadBucket(int bucket, int32_t mode);
    void InitAfterLoadSorted();
    void InitAfterLoadAll(int32_t mode);
    void CreateTransformHierarchies();

    const PostLoadBucket& GetBucketEntries(int bucket) const { return m_Buckets[bucket]; }
    // How many objects registering refused because their links did not hold.
    size_t GetRefusedCount() const { return m_RefusedCount; }
    size_t size() const;

private:
    // Moves every object whose links to the others do not hold, with the objects that depend on
    // it, to the damaged ones, each logged with its file and path ID.
    void RefuseBrokenLinks();
    void DestroyDamaged(bool unlink);

    PostLoadBucket m_Buckets[kPostLoadBucketCount];
    dynamic_array<Object*> m_Damaged;
    size_t m_RefusedCount = 0;
};

// The registered buckets of game objects, shaders, materials, canvases, bodies,
// particle systems and animators; once at engine start, into the installed order table
// (or the queue's own without one).
void RegisterPostLoadBuckets();
void CallInitAfterLoad(Object& object, int32_t mode);

#pragma once
// What the physics kit calls back into (allocator, error sink, job dispatcher, the completion
// task of a step) and the two process-wide records every part of 3D physics reaches: the kit
// objects, and the physics state with the scenes by handle.
#include <atomic>
#include <cstdint>
#include <unordered_map>
#include "Host/Physics/PhysicsKit.h"
#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/Dynamics/Public/PhysicsSceneHandle.h"

class PhysicsScene;

// Kit memory under the Physics label, 16-byte aligned.
class NovodexAllocator : public host::physics::PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char* typeName, const char* file, int line) override;
    void deallocate(void* block) override;
};

// Kit reports into the engine log as "[Physics.PhysX] %s"; warnings of the debug and
// performance kinds are dropped.
class ErrorStream : public host::physics::PxErrorCallback
{
public:
    void reportError(host::physics::ErrorCode code, const char* message, const char* file, int line) override;
};

// Kit tasks as engine jobs on the main job queue.
class PhysxJobDispatcher : public host::physics::PxCpuDispatcher
{
public:
    void submitTask(host::physics::PxBaseTask& task) override;
    uint32_t getWorkerCount() const override;
};

// The task a step ends with: the main thread waits for it, helping with queued jobs meanwhile.
class CompletionTask : public host::physics::PxLightCpuTask
{
public:
    void Prepare(host::physics::PxScene& scene);
    void WaitUntilDone();
    bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    host::physics::PxScene* GetScene() const { return m_Scene; }

    void run() override { m_Done.store(true, std::memory_order_release); }
    const char* getName() const override { return "Completion Task"; }

private:
    std::atomic<bool> m_Done{false};
    host::physics::PxScene* m_Scene = nullptr;
};

struct PhysicsKitObjects
{
    PhysxJobDispatcher dispatcher;
    ErrorStream errorStream;
    NovodexAllocator allocator;
    host::physics::PxFoundation* foundation = nullptr;
    host::physics::PxPhysics* physics = nullptr;
    host::physics::PxCooking* cooking = nullptr;
    // The kit has no visual debugger on this host: these stay null.
    void* visualDebuggerTransport = nullptr;
    void* visualDebugger = nullptr;
};

// Transform change systems of 3D physics, -1 until registered.
struct PhysicsTransformSystems
{
    int32_t colliderScale = -1;            // "gColliderChangeHandle_S"
    int32_t colliderPositionRotation = -1; // "gColliderChangeHandle_TR"
    int32_t bodyPosition = -1;             // "gBodyChangeHandleT"
    int32_t bodyRotation = -1;             // "gBodyChangeHandleR"
    int32_t bodyAnimation = -1;            // "gBodyPhysisAnimationHandle"
    int32_t colliderHierarchy = -1;        // "gColliderHierarchyChangeHandle"
    int32_t rigidbodyHierarchy = -1;       // "gRigidbodyHierarchyChangeHandle"
};

typedef std::unordered_map<PhysicsSceneHandle, PhysicsScene*> PhysicsSceneMap;

struct PhysicsState
{
    CompletionTask completionTask;
    // Game object instance ID -> number of its colliders holding transform interests.
    std::unordered_map<int32_t, int32_t> colliderCounts;
    PhysicsSceneMap* scenes = nullptr;
    PhysicsSceneHandle defaultHandle = kInvalidPhysicsSceneHandle;
    // The default scene answers most lookups, ahead of the map; null while it is not in the map.
    PhysicsScene* defaultScene = nullptr;
    PhysicsSceneHandle handleCounter = 0;
    // The managed collision object and contact array that collision messages may reuse.
    ScriptingGCHandle reusableCollision;
    ScriptingGCHandle reusableContacts;
    PhysicsTransformSystems transformSystems;
};

// Both records are made on first use and freed by DestroyPhysicsRecords.
PhysicsKitObjects& GetPhysicsKitObjects();
PhysicsState& GetPhysicsState();
void DestroyPhysicsRecords();
host::physics::PxPhysics* GetPhysicsSDK();
host::physics::PxCooking* GetPhysicsCooking();

// The kit offers no visual-debugger client on this host, so connecting stops at once and
// disconnecting finds nothing to close.
void ConnectVisualDebugger();
void DisconnectVisualDebugger();

// Drops the reusable managed collision objects and their handles.
void ReleaseCachedCollisionObjects();

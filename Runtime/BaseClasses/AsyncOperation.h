#pragma once
// The asynchronous operations of the player (background loads of objects and scenes,
// unloading unused assets): their virtual answers, stored priority and state, and the
// teardown of a load operation with its two loaded-object queues.
#include <atomic>
#include <cstdint>
#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/SharedObject.h"
#include "Runtime/Utilities/Slot.h"

// A single-producer, single-consumer queue grown by chaining blocks, never by moving elements.
template <class T>
class BlockRingQueue
{
public:
    struct alignas(64) Block
    {
        std::atomic<uint64_t> readPosition{0};
        alignas(64) std::atomic<uint64_t> writePosition{0};
        dynamic_array<T> elements;
        std::atomic<Block*> next{nullptr};

        Block(size_t capacity, MemLabelId label) : elements(label) { elements.resize_initialized(capacity); }
    };

    BlockRingQueue(uint64_t limit, MemLabelId label, size_t firstBlockSize);
    ~BlockRingQueue() { Destroy(); }

    // Appends one more block of `capacity` elements; false once the limit is reached.
    bool AddBlock(size_t capacity);
    // Frees every block, oldest first, and clears both block pointers.
    void Destroy();

    Block* GetReadBlock() const { return m_ReadBlock.load(std::memory_order_acquire); }
    Block* GetWriteBlock() const { return m_WriteBlock.load(std::memory_order_acquire); }
    uint64_t GetTotalSlots() const { return m_TotalSlots.load(std::memory_order_relaxed); }

private:
    uint64_t m_Limit;
    MemLabelId m_Label;
    std::atomic<Block*> m_ReadBlock{nullptr};
    std::atomic<Block*> m_WriteBlock{nullptr};
    std::atomic<uint64_t> m_TotalSlots{0};
};

struct LoadedObjectEntry
{
    uint64_t first;
    uint64_t second;
    int32_t instanceID;
};
static_assert(sizeof(LoadedObjectEntry) == 24, "two words and an instance ID");

struct LoadedObjectQueues
{
    BlockRingQueue<int32_t>* instanceIDs = nullptr;
    BlockRingQueue<LoadedObjectEntry>* entries = nullptr;

    void Create();
    // Safe to call again: queues already released are skipped.
    void Destroy();
};

class Object;

// Raises the managed wrapper's completion event; the scripting layer installs it, null before.
typedef void AsyncOperationManagedCompletion(ScriptingObjectPtr wrapper);
extern Slot<AsyncOperationManagedCompletion> gAsyncOperationManagedCompletion;

class AsyncOperation : public ThreadSharedObject<AsyncOperation>
{
public:
    // What a coroutine yielding the operation runs on completion, and its clean-up.
    typedef void CoroutineCallback(Object* behaviour, void* userData);
    typedef void CleanupCallback(void* userData);

    explicit AsyncOperation(MemLabelId label) : ThreadSharedObject<AsyncOperation>(label) {}
    ~AsyncOperation() override;

    virtual bool IsDone() = 0;
    virtual float GetProgress() = 0;
    virtual int GetPriority() { return 0; }
    virtual void SetPriority(int) {}
    virtual bool GetAllowSceneActivation() { return true; }
    virtual void SetAllowSceneActivation(bool) {}
    // The coroutine callback (its object still alive), its clean-up, then the managed event.
    virtual void InvokeCompletionEvent();

    // All none clears; the behaviour is kept as its instance ID.
    void SetCoroutineCallback(CoroutineCallback* callback, Object* behaviour, void* userData, CleanupCallback* cleanup);
    bool HasCoroutineCallback() const { return m_CoroutineCallback != nullptr; }
    // For an operation that will never complete: its clean-up runs and the callbacks are cleared.
    void RunPendingCleanup();

    ScriptingGCHandle& GetScriptingObjectHandle() { return m_ScriptingObject; }
    void ReleaseScriptingObject();

protected:
    CoroutineCallback* m_CoroutineCallback = nullptr;
    CleanupCallback* m_CleanupCallback = nullptr;
    void* m_UserData = nullptr;
    int32_t m_BehaviourInstanceID = 0;
    ScriptingGCHandle m_ScriptingObject;
};

class PreloadManagerOperation : public AsyncOperation
{
public:
    explicit PreloadManagerOperation(MemLabelId label) : AsyncOperation(label) {}

    bool IsDone() override { return m_State == kIntegrated; }
    float GetProgress() override { return m_Progress; }
    int GetPriority() override { return m_Priority; }
    void SetPriority(int priority) override { m_Priority = priority; }

    virtual void ReportTimings(float, float, float, float) {}
    virtual void Perform() {}
    virtual bool IntegrateTimeSliced(int milliseconds) = 0;
    virtual void IntegrateMainThread() {}
    virtual bool MustCompleteNextFrame() { return false; }
    virtual bool LoadingThreadContinues() = 0;
    virtual core::string GetDebugName() { return core::string(kMemString); }

    enum State : int32_t
    {
        kQueued = 0,
        kPerformed = 1,
        kIntegrated = 2,
    };

protected:
    friend class PreloadManager;
    int32_t m_State = kQueued;
    int64_t m_StartTime = 0;
    int64_t m_IntegrationTime = 0;
    int64_t m_PerformTime = 0;
    int32_t m_Priority = 0;
    float m_Progress = 0.0f;
};

class LoadOperation : public PreloadManagerOperation
{
public:
    explicit LoadOperation(MemLabelId label);
    ~LoadOperation() override;

    bool IntegrateTimeSliced(int) override { return true; }
    bool LoadingThreadContinues() override { return true; }

    LoadedObjectQueues& GetQueues() { return m_Queues; }
    dynamic_array<int32_t>& GetInstanceIDs() { return m_InstanceIDs; }

protected:
    dynamic_array<int32_t> m_InstanceIDs;
    uint8_t m_Flags = 1;
    LoadedObjectQueues m_Queues;
    core::string m_Text{kMemString};
};

class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    explicit UnloadUnusedAssetsOperation(MemLabelId label) : PreloadManagerOperation(label) {}
    bool IntegrateTimeSliced(int) override { return true; }
    bool LoadingThreadContinues() override { return false; }
};

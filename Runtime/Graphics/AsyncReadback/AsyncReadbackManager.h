#pragma once
// AsyncReadbackManager: copies of compute buffers and texture regions from the GPU into CPU
// memory without stalling. A request is checked, given a destination (inline up to 64 bytes)
// and handed to the device; the manager polls the pending requests once per frame and calls
// each script callback with its request value in the frame the copy is seen finished, then
// recycles the request at the next update.
#include <cstdint>
#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/GfxDevice/GfxReadbackRequest.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/Slot.h"

class ComputeBuffer;
class Texture;
struct GfxAsyncReadbackData;

enum : int32_t
{
    kReadbackRunning = 1,
    kReadbackDone = 0,
    kReadbackNone = 2147483647, // no readback, or it failed
};

// Intrusive circular list links.
struct AsyncReadbackLink
{
    AsyncReadbackLink* prev = this;
    AsyncReadbackLink* next = this;
    bool IsLinked() const { return next != this; }
    void Unlink()
    {
        prev->next = next;
        next->prev = prev;
        prev = next = this;
    }
    void InsertBefore(AsyncReadbackLink& position)
    {
        Unlink();
        prev = position.prev;
        next = &position;
        position.prev->next = this;
        position.prev = this;
    }
};

class AsyncReadbackRequestData
{
public:
    AsyncReadbackRequestData() = default;
    ~AsyncReadbackRequestData() { Release(); }
    AsyncReadbackRequestData(const AsyncReadbackRequestData&) = delete;
    AsyncReadbackRequestData& operator=(const AsyncReadbackRequestData&) = delete;

    void Prepare(uint64_t size, bool temporary);
    // Waits for a running copy, then frees the destination and the device data.
    void Release();
    int32_t Update(bool wait);
    int32_t GetStatus() const;
    int32_t RequestBuffer(ComputeBuffer* buffer, uint32_t size, uint32_t offset);
    int32_t RequestTexture(Texture* texture, int32_t mip, int32_t x, int32_t width, int32_t y, int32_t height, int32_t z, int32_t depth, int32_t format);

    const void* GetData() const { return m_Destination; }
    uint64_t GetSize() const { return m_Size; }
    uint32_t GetLayerSize() const { return m_LayerSize; }
    bool UsesInlineStorage() const { return m_Destination == m_Inline; }
    const AsyncReadbackDescriptor& GetDescriptor() const { return m_Descriptor; }

    AsyncReadbackLink link; // in the list of all live request data

private:
    GfxAsyncReadbackData* m_DeviceData = nullptr;
    AsyncReadbackDescriptor m_Descriptor;
    void* m_Destination = nullptr;
    MemLabelId m_DestinationLabel = kMemDefault;
    uint32_t m_LayerSize = 0;
    uint64_t m_Size = 0;
    alignas(16) uint8_t m_Inline[64];
};

struct AsyncReadbackNode
{
    AsyncReadbackLink link; // first: the lists hold nodes by their links
    AsyncReadbackRequestData data;
    ScriptingGCHandle callback;
    uint32_t version = 0;
};

// A script's request value; valid while the node's version still equals it.
struct AsyncReadbackRequest
{
    AsyncReadbackNode* node = nullptr;
    uint32_t version = 0;
};

// Invokes a script callback's "Invoke" with the request value. Tests put a recorder in;
// the default calls the managed delegate.
typedef void AsyncReadbackCallbackInvoker(ScriptingObjectPtr delegate, const AsyncReadbackRequest& request);
extern Slot<AsyncReadbackCallbackInvoker> gAsyncReadbackCallbackInvoker;

class AsyncReadbackManager
{
public:
    AsyncReadbackManager();
    ~AsyncReadbackManager();
    AsyncReadbackManager(const AsyncReadbackManager&) = delete;
    AsyncReadbackManager& operator=(const AsyncReadbackManager&) = delete;

    // The one manager, made at start-up; null outside.
    static void Create();
    static void Destroy();
    static AsyncReadbackManager* Get();

    // A request that failed its checks is {null, 0}.
    AsyncReadbackRequest RequestBuffer(ComputeBuffer* buffer, uint32_t size, uint32_t offset);
    AsyncReadbackRequest RequestTexture(Texture* texture, int32_t mip, int32_t x, int32_t width, int32_t y, int32_t height, int32_t z, int32_t depth,
                                        int32_t format);
    bool IsValid(const AsyncReadbackRequest& request) const { return request.node != nullptr && request.node->version == request.version; }
    // A running request keeps the delegate for the update; any other is answered at once.
    void SetCallback(AsyncReadbackNode* node, ScriptingObjectPtr delegate);
    static void InvokeCallback(ScriptingObjectPtr delegate, const AsyncReadbackRequest& request);

    void Update();
    // Recycles every finished, then every pending request (waiting for their copies).
    void CompleteAll();

    int32_t GetPendingCount() const { return Count(m_Pending); }
    int32_t GetFinishedCount() const { return Count(m_Finished); }
    int32_t GetFreeCount() const { return Count(m_Free); }

private:
    AsyncReadbackNode* TakeNode();
    AsyncReadbackRequest Submit(AsyncReadbackNode* node);
    void Recycle(AsyncReadbackNode* node);
    static int32_t Count(const AsyncReadbackLink& list);
    static AsyncReadbackNode* NodeOf(AsyncReadbackLink* link) { return reinterpret_cast<AsyncReadbackNode*>(link); }

    AsyncReadbackLink m_Pending;
    AsyncReadbackLink m_Finished;
    AsyncReadbackLink m_Free;
};

// The argument checks of scripts' requests: the bytes to read back, 0 after logging the error.
uint32_t CheckBufferArguments(const ComputeBuffer* buffer, uint32_t size, uint32_t offset);
uint32_t CheckTextureArguments(const Texture* texture, int32_t mip, int32_t x, int32_t width, int32_t y, int32_t height, int32_t z, int32_t depth,
                               int32_t format);

#pragma once
// How renderers follow their transforms: each renderer kind registers a transform-change
// system of its own and four callbacks that prepare, process and finish a batch of changed
// transforms. The frame brings every kind up to date in jobs; a single renderer can be
// brought up to date at once.
#include <cstdint>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

// The head of every kind's job data; the rest belongs to the kind.
struct RendererUpdateJobHeader
{
    void* target; // the kind's output (the scene's bounds), cleared for a renderer without a node
    int32_t renderFrame;
    uint64_t systemBit;
};

typedef RendererUpdateJobHeader* RendererPrepareBatchFunction(void* context, int32_t flag);
typedef RendererUpdateJobHeader* RendererPrepareOneFunction(void* context, BaseRenderer& renderer, int32_t flag);
typedef void RendererFinishBatchFunction(RendererUpdateJobHeader* data, int32_t flag);
// Called with the job data as user data, once per batch of changed transforms.
typedef TransformChangeDispatch::ElementCallback RendererTransformJobFunction;
typedef void RendererResetFunction(void* context, int32_t renderFrame);

class RendererUpdateTable
{
public:
    RendererUpdateTable();
    ~RendererUpdateTable();
    RendererUpdateTable(const RendererUpdateTable&) = delete;
    RendererUpdateTable& operator=(const RendererUpdateTable&) = delete;

    static const char* GetKindName(uint32_t kind);

    void RegisterTransformChangeSystem(uint32_t kind, uint64_t extraChangeBits, RendererTransformJobFunction* job, RendererPrepareBatchFunction* prepare,
                                       RendererPrepareOneFunction* prepareOne, RendererFinishBatchFunction* finish);
    void UnregisterTransformChangeSystem(uint32_t kind);
    void SetResetCallback(uint32_t kind, RendererResetFunction* reset);

    void UpdateAllRendererKinds(void* context);
    void UpdateRendererKind(uint32_t kind, void* context);
    void UpdateRendererNow(BaseRenderer& renderer, void* context);
    bool IsRendererUpToDate(const BaseRenderer& renderer) const;
    void MarkRendererChanged(BaseRenderer& renderer);
    void SetRendererInterested(BaseRenderer& renderer);
    void ClearRendererInterested(BaseRenderer& renderer);
    void CallResetCallbacks(void* context);

    void AdvanceRenderFrame() { ++m_RenderFrame; }
    int32_t GetRenderFrame() const { return m_RenderFrame; }
    int32_t GetSystemIndex(uint32_t kind) const { return kind < kRendererTypeCount ? m_Entries[kind].systemIndex : -1; }
    bool IsActive(uint32_t kind) const { return kind < kRendererTypeCount && m_Entries[kind].active; }
    uint64_t GetInterestMask() const { return m_InterestMask; }

private:
    struct Entry
    {
        bool active = false;
        RendererResetFunction* reset = nullptr;
        int32_t systemIndex = -1;
        uint64_t changeMask = 0;
        RendererPrepareBatchFunction* prepareBatch = nullptr;
        RendererPrepareOneFunction* prepareOne = nullptr;
        RendererFinishBatchFunction* finishBatch = nullptr;
        RendererTransformJobFunction* transformJob = nullptr;
    };

    RendererUpdateJobHeader* PrepareBatch(Entry& entry, void* context);
    void RefreshInterestMask();
    const Entry* EntryOf(const BaseRenderer& renderer) const;

    Entry m_Entries[kRendererTypeCount];
    uint64_t m_InterestMask = 0;
    int32_t m_RenderFrame = 0;
};

// The process's table: made on first use (start-up makes it early), destroyed at shut-down.
RendererUpdateTable& GetRendererUpdateTable();
RendererUpdateTable* GetRendererUpdateTableIfExists();
void DestroyRendererUpdateTable();

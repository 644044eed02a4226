#pragma once
// Mipmap streaming: keeps streamed 2D textures at the coarsest mip level the cameras need,
// within a memory budget. Each frame one batch of renderers is evaluated on a job; the main
// thread then re-uploads the textures whose level must change, a limited number per frame.
#include <atomic>
#include <unordered_map>
#include <utility>
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Graphics/Streaming/TextureStreamingData.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Misc/ITextureSystem.h"

class Renderer;

// What the manager reads from the quality level and the texture settings each update.
struct TextureStreamingSettings
{
    int32_t maxFileIORequests = 1024;
    int32_t maxLevelReduction = 2;
    bool addAllCameras = true;
    int32_t masterTextureLimit = 0;
};

// What the manager asks of the rest of the engine; tests replace each.
struct TextureStreamingServices
{
    bool (*isSupported)();
    TextureStreamingSettings (*settings)();
    void (*gatherCameras)(dynamic_array<TextureStreamingCamera>& out);
    // Re-uploads the texture with its top `level` mips left out; false when it cannot.
    bool (*queueUpload)(Texture2D* texture, int32_t record, int32_t level);
    bool (*isUploadDone)(Texture2D* texture, int32_t record);
    // The renderer's texture list: (texture, UV metric) pairs appended to out.
    void (*buildTextureList)(Renderer& renderer, dynamic_array<std::pair<Texture2D*, float>>& out);
};
TextureStreamingServices GetDefaultTextureStreamingServices();

struct TextureStreamingStatistics
{
    int64_t nonStreamed = 0, budget = 0, current = 0, target = 0, desired = 0, full = 0;
    int32_t streamedTextures = 0;
    int32_t loadsIssued = 0;
};

class TextureStreamingManager : public ITextureStreaming
{
public:
    explicit TextureStreamingManager(const TextureStreamingServices& services);
    ~TextureStreamingManager() override;

    // Texture2D's registration; the record index lands in the texture's streaming index.
    void AddTexture(Texture2D& texture) override;
    void RemoveTexture(Texture2D& texture) override;
    // A streamed texture without a Texture2D behind it (tests, benchmarks).
    int32_t AddStreamedRecord(Texture2D* texture, float texelCount, int32_t priority, const int32_t (&sizes)[kStreamingLevelSizes]);
    void AddRenderer(Renderer& renderer);
    void RemoveRenderer(Renderer& renderer);
    // A renderer record of world bounds and (record, UV metric) entries, without a Renderer.
    int32_t AddRendererRecord(const Vector3f& centre, const Vector3f& extent, const TextureStreamingListEntry* entries, int32_t count);

    bool IsActive() const;
    void SetActive(bool active) override;
    void SetMemoryBudget(uint64_t bytes) override;
    int32_t GetRenderersPerFrame() override { return m_RenderersPerFrame; }
    void SetRenderersPerFrame(int32_t count) override;

    // The per-frame update of the player loop.
    void Update() override;
    // Waits for the job in flight.
    void Sync();

    int32_t GetMaxLevelReduction() const;
    // The level new records start at, GetMaxLevelReduction while initialised and active, else
    // 0; kept for the loading thread.
    int32_t GetLoadReduction() const override { return m_LoadReduction.load(std::memory_order_relaxed); }
    const TextureStreamingData& GetData() const { return *m_Data; }
    const TextureStreamingResults& GetResults() const { return m_Results; }
    const TextureStreamingStatistics& GetStatistics() const { return m_Statistics; }
    int32_t GetLoadsInFlight() const { return m_LoadsInFlight; }
    int32_t GetTargetLevel(int32_t record) const { return m_Levels[record].second; }
    bool IsResetPending() const { return m_PendingReset; }

private:
    struct JobData
    {
        TextureStreamingJobInput input;
        dynamic_array<TextureStreamingCamera> cameras;
        TextureStreamingResults* results;
    };
    static void JobFunction(void* userData);

    TextureStreamingData& Unique();
    void Initialize();
    // False when the renderer is gone: its record was removed and the last one moved in.
    bool RefreshRenderer(int32_t index);
    void RemoveRendererAt(int32_t index);
    void RebuildTextureList(Renderer& renderer, int32_t index);
    void PollLoads();
    void IssueLoads(const TextureStreamingSettings& settings);
    void ResetPass(const TextureStreamingSettings& settings);
    void StartReset(int32_t masterLimit);
    void PrepareAndSchedule(const TextureStreamingSettings& settings);
    void RecomputeStatistics();
    void CompactData();

    TextureStreamingServices m_Services;
    int64_t m_Budget = 0;
    TextureStreamingData* m_Data;
    TextureStreamingResults m_Results;
    // Per record the job's (desired, target) levels, copied on the main thread.
    dynamic_array<std::pair<uint8_t, uint8_t>> m_Levels;
    dynamic_array<Texture2D*> m_NonStreamed;
    int64_t m_NonStreamedTotal = 0;
    dynamic_array<Texture2D*> m_Streamed;
    // Renderers by instance ID (0: a record without one), so a destroyed renderer is noticed.
    dynamic_array<int32_t> m_Renderers;
    std::unordered_map<int32_t, int32_t> m_RendererIndices;
    TextureStreamingStatistics m_Statistics;
    JobData m_Job;
    JobFence m_Fence;
    int32_t m_RenderersPerFrame = 512;
    int32_t m_BatchCounter = 0;
    int32_t m_LoadsInFlight = 0;
    bool m_Initialized = false;
    bool m_Active = false;
    bool m_PendingReset = false;
    bool m_Dirty = false;
    std::atomic<int32_t> m_LoadReduction{0};
    void RefreshLoadReduction();
};

// The manager renderers join as they enter the renderer scene; null before start-up.
TextureStreamingManager* GetTextureStreamingManager();
// Tests stand their own manager in for the global one; the previous one comes back.
TextureStreamingManager* ExchangeTextureStreamingManager(TextureStreamingManager* manager);

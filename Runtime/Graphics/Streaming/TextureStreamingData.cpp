#include "Runtime/Graphics/Streaming/TextureStreamingData.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Arrays of this area grow to at least 100 records, or to twice their capacity.
template <class T>
void GrowFor(dynamic_array<T>& array, size_t needed)
{
    if (needed <= array.capacity())
        return;
    const size_t doubled = array.capacity() * 2;
    array.reserve(std::max<size_t>(100, needed <= doubled ? doubled : needed));
}

// More than a tenth of the capacity unused: the array shrinks to its size.
template <class T>
void ShrinkIfSparse(dynamic_array<T>& array)
{
    if (float(array.capacity() - array.size()) > 0.1f * float(array.capacity()))
        array.shrink_to_fit();
}

int32_t ClampLevel(int32_t level, int32_t minimum, int32_t maximum) { return std::max(minimum, std::min(level, maximum)); }

float SquaredDistanceToBox(const Vector3f& p, const Vector3f& centre, const Vector3f& extent)
{
    float d2 = 0.0f;
    const float pc[3] = {p.x - centre.x, p.y - centre.y, p.z - centre.z};
    const float e[3] = {extent.x, extent.y, extent.z};
    for (int i = 0; i < 3; ++i)
    {
        const float outside = std::fabs(pc[i]) - e[i];
        if (outside > 0.0f)
            d2 += outside * outside;
    }
    return d2;
}
} // namespace

TextureStreamingData::TextureStreamingData(MemLabelId l) : label(l), textures(l), renderers(l), entries(l), valid(l)
{
    std::fill(freeBlocks, freeBlocks + kStreamingFreeListCount, -1);
}

TextureStreamingData::TextureStreamingData(const TextureStreamingData& o)
    : label(o.label), textures(o.textures), renderers(o.renderers), entries(o.entries), valid(o.valid), freeTextureHead(o.freeTextureHead),
      textureCount(o.textureCount), freeTextureCount(o.freeTextureCount), usedEntries(o.usedEntries), freeEntries(o.freeEntries)
{
    std::copy(o.freeBlocks, o.freeBlocks + kStreamingFreeListCount, freeBlocks);
}

void TextureStreamingData::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_release) == 1)
    {
        std::atomic_thread_fence(std::memory_order_acquire);
        const MemLabelId l = label;
        VX_DELETE(this, l);
    }
}

int32_t TextureStreamingData::AllocateTexture()
{
    int32_t index;
    if (freeTextureHead >= 0)
    {
        index = freeTextureHead;
        freeTextureHead = textures[index].sizes[0];
        --freeTextureCount;
        textures[index] = TextureStreamingTexture{};
    }
    else
    {
        GrowFor(textures, textures.size() + 1);
        index = int32_t(textures.size());
        textures.push_back(TextureStreamingTexture{});
        valid.push_back(0);
    }
    ++textureCount;
    return index;
}

void TextureStreamingData::FreeTexture(int32_t index)
{
    TextureStreamingTexture& t = textures[index];
    t = TextureStreamingTexture{};
    t.texelCount = -1.0f;
    t.sizes[0] = freeTextureHead;
    valid[index] = 0;
    freeTextureHead = index;
    ++freeTextureCount;
    --textureCount;
}

int32_t TextureStreamingData::AllocateBlock(int32_t count)
{
    usedEntries += count;
    if (count < kStreamingFreeListCount && freeBlocks[count] >= 0)
    {
        const int32_t start = freeBlocks[count];
        freeBlocks[count] = entries[start].textureIndex;
        freeEntries -= count;
        return start;
    }
    GrowFor(entries, entries.size() + size_t(count));
    const int32_t start = int32_t(entries.size());
    entries.resize_initialized(entries.size() + size_t(count), TextureStreamingListEntry{-1, 1.0f});
    return start;
}

void TextureStreamingData::FreeBlock(int32_t start, int32_t count)
{
    if (start < 0 || count <= 0)
        return;
    usedEntries -= count;
    freeEntries += count;
    if (count < kStreamingFreeListCount)
    {
        entries[start].textureIndex = freeBlocks[count];
        freeBlocks[count] = start;
    }
}

int32_t TextureStreamingData::AppendRenderer(const TextureStreamingRenderer& renderer)
{
    GrowFor(renderers, renderers.size() + 1);
    renderers.push_back(renderer);
    return int32_t(renderers.size()) - 1;
}

void TextureStreamingData::RefreshValid()
{
    valid.resize_initialized(textures.size(), 0);
    for (size_t i = 0; i < textures.size(); ++i)
        valid[i] = textures[i].texelCount >= 0.0f ? 1 : 0;
}

TextureStreamingResults::TextureStreamingResults(MemLabelId l) : label(l), batches(l), textures(l), sortOrder(l), loadOrder(l) {}

void TextureStreamingResults::Resize(int32_t textureCount, int32_t renderers, int32_t loadOrderCapacity)
{
    rendererCount = renderers;
    const int32_t perBatch = std::max(renderersPerBatch, 1);
    const int32_t batchCount = std::max(1, (renderers + perBatch - 1) / perBatch);
    batches.resize_initialized(size_t(batchCount), dynamic_array<TextureStreamingBatchEntry>(label));
    const TextureStreamingBatchEntry reset{FLT_MAX, maximumLevel};
    for (dynamic_array<TextureStreamingBatchEntry>& batch : batches)
    {
        batch.resize_initialized(size_t(textureCount));
        std::fill(batch.begin(), batch.end(), reset);
    }
    textures.resize_initialized(size_t(textureCount));
    std::fill(textures.begin(), textures.end(), TextureStreamingTextureResult{FLT_MAX, uint8_t(maximumLevel), uint8_t(maximumLevel), 0});
    sortOrder.resize_initialized(size_t(textureCount));
    loadOrder.resize_initialized(size_t(std::max(loadOrderCapacity, 0)));
    loadOrderLength = 0;
}

void TextureStreamingResults::Compact()
{
    ShrinkIfSparse(batches);
    for (dynamic_array<TextureStreamingBatchEntry>& batch : batches)
        ShrinkIfSparse(batch);
    ShrinkIfSparse(textures);
    ShrinkIfSparse(sortOrder);
    ShrinkIfSparse(loadOrder);
}

void RunTextureStreamingJob(const TextureStreamingJobInput& input, TextureStreamingResults& results)
{
    const TextureStreamingData& data = *input.data;
    const int32_t minimum = results.minimumLevel, maximum = results.maximumLevel;
    const int32_t restLevel = ClampLevel(127, minimum, maximum);
    const size_t textureCount = std::min(data.textures.size(), results.textures.size());
    auto isValid = [&](size_t t) { return t < data.valid.size() && data.valid[t] != 0; };

    // 1-2: the batch's renderers against every camera.
    if (input.batchIndex >= 0 && input.batchIndex < results.GetBatchCount())
    {
        dynamic_array<TextureStreamingBatchEntry>& batch = results.batches[input.batchIndex];
        for (TextureStreamingBatchEntry& e : batch)
            e = TextureStreamingBatchEntry{FLT_MAX, restLevel};
        const size_t perBatch = size_t(std::max(results.renderersPerBatch, 1));
        const size_t first = size_t(input.batchIndex) * perBatch;
        const size_t last = std::min(first + perBatch, data.renderers.size());
        for (int32_t c = 0; c < input.cameraCount; ++c)
        {
            const TextureStreamingCamera& camera = input.cameras[c];
            const float k = float(camera.pixelHeight) * 0.5f / std::tan(camera.fieldOfView * 3.1415927f / 180.0f * 0.5f);
            const float k2 = k * k;
            for (size_t r = first; r < last; ++r)
            {
                const TextureStreamingRenderer& renderer = data.renderers[r];
                if (renderer.listStart < 0)
                    continue;
                const float d2 = SquaredDistanceToBox(camera.position, renderer.boundsCentre, renderer.boundsExtent);
                for (int32_t i = 0; i < renderer.GetCount(); ++i)
                {
                    const TextureStreamingListEntry& entry = data.entries[size_t(renderer.listStart + i)];
                    const size_t t = size_t(entry.textureIndex);
                    if (t >= batch.size() || !isValid(t))
                        continue;
                    float value = 0.0f;
                    if (!(d2 < 1e-6f))
                        value = 0.5f * std::log2(d2 * data.textures[t].texelCount / (k2 * entry.uvMetric)) + camera.levelBias;
                    const int32_t level = ClampLevel(int32_t(std::floor(value)), minimum, maximum);
                    batch[t].level = std::min(batch[t].level, level);
                    batch[t].distance = d2;
                }
            }
        }
    }

    // 3-4: combined levels and totals.
    int64_t full = input.nonStreamedTotal, desired = input.nonStreamedTotal, current = input.nonStreamedTotal;
    int32_t lowestPriority = 127;
    for (size_t t = 0; t < textureCount; ++t)
    {
        TextureStreamingTextureResult& result = results.textures[t];
        result = TextureStreamingTextureResult{FLT_MAX, uint8_t(restLevel), uint8_t(restLevel), 0};
        for (const dynamic_array<TextureStreamingBatchEntry>& batch : results.batches)
        {
            if (t >= batch.size())
                continue;
            if (batch[t].level < result.desiredLevel)
                result.desiredLevel = result.targetLevel = uint8_t(batch[t].level);
            result.distance = std::min(result.distance, batch[t].distance);
        }
        if (!isValid(t))
            continue;
        const TextureStreamingTexture& texture = data.textures[t];
        full += texture.SizeAt(0);
        desired += texture.SizeAt(result.desiredLevel);
        current += texture.SizeAt(std::max(texture.GetLoaded(), 0));
        lowestPriority = std::min<int32_t>(lowestPriority, texture.priority);
        // 5: higher priority first, then nearer first.
        const float clamped = std::min(result.distance, 16777215.0f);
        result.sortKey = (uint32_t(127 - texture.priority) << 24) | uint32_t(clamped);
    }
    for (size_t t = 0; t < textureCount; ++t)
        results.sortOrder[t] = int32_t(t);
    std::stable_sort(results.sortOrder.begin(), results.sortOrder.begin() + textureCount,
                     [&](int32_t a, int32_t b) { return results.textures[a].sortKey < results.textures[b].sortKey; });

    // 6: cut levels until the total fits, lowest priority and farthest first.
    int64_t total = desired;
    if (total > input.budget)
    {
        int32_t threshold = lowestPriority;
        for (;;)
        {
            bool changed = false, postponed = false;
            for (size_t n = textureCount; n-- > 0 && total > input.budget;)
            {
                const int32_t t = results.sortOrder[n];
                TextureStreamingTextureResult& result = results.textures[t];
                if (result.targetLevel > 7 || !isValid(size_t(t)))
                    continue;
                if (data.textures[t].priority > threshold)
                {
                    postponed = true;
                    continue;
                }
                if (result.targetLevel >= maximum)
                    continue;
                const int32_t old = result.targetLevel;
                result.targetLevel = uint8_t(old + 1);
                total += data.textures[t].SizeAt(old + 1) - data.textures[t].SizeAt(old);
                changed = true;
            }
            if (total <= input.budget || (!changed && !postponed))
                break;
            ++threshold;
        }
    }
    else
        for (size_t n = 0; n < textureCount; ++n)
        {
            const int32_t t = results.sortOrder[n];
            TextureStreamingTextureResult& result = results.textures[t];
            const TextureStreamingTexture& texture = data.textures[t];
            if (!isValid(size_t(t)) || texture.GetRequested() >= result.targetLevel)
                continue;
            const int64_t kept = total + texture.SizeAt(texture.GetRequested()) - texture.SizeAt(result.targetLevel);
            if (kept > input.budget)
                break;
            total = kept;
            result.targetLevel = uint8_t(texture.GetRequested());
        }
    results.fullTotal = full;
    results.desiredTotal = desired;
    results.currentTotal = current;
    results.targetTotal = total;

    // 7: the load order, upgrades while they fit and downgrades to make room.
    int64_t free = input.budget - current;
    for (size_t t = 0; t < textureCount; ++t)
        if (isValid(t) && data.textures[t].GetRequested() != data.textures[t].GetLoaded())
            free -= data.textures[t].SizeAt(data.textures[t].GetRequested()) - data.textures[t].SizeAt(data.textures[t].GetLoaded());
    auto idle = [&](int32_t t) { return isValid(size_t(t)) && data.textures[t].GetRequested() == data.textures[t].GetLoaded(); };
    size_t up = 0, down = textureCount;
    auto nextUpgrade = [&]() {
        while (up < textureCount && !(idle(results.sortOrder[up]) && results.textures[results.sortOrder[up]].targetLevel < data.textures[results.sortOrder[up]].GetLoaded()))
            ++up;
        return up < textureCount;
    };
    auto nextDowngrade = [&]() {
        while (down > 0 && !(idle(results.sortOrder[down - 1]) && results.textures[results.sortOrder[down - 1]].targetLevel > data.textures[results.sortOrder[down - 1]].GetLoaded()))
            --down;
        return down > 0;
    };
    int32_t length = 0;
    const int32_t capacity = int32_t(results.loadOrder.size());
    while (length < capacity)
    {
        const bool hasUp = nextUpgrade(), hasDown = nextDowngrade();
        if (!hasUp && !hasDown)
            break;
        if (hasUp)
        {
            const int32_t t = results.sortOrder[up];
            const TextureStreamingTexture& texture = data.textures[t];
            const int64_t cost = texture.SizeAt(results.textures[t].targetLevel) - texture.SizeAt(texture.GetLoaded());
            if (cost <= free || !hasDown)
            {
                free -= cost;
                results.loadOrder[length++] = t;
                ++up;
                continue;
            }
        }
        const int32_t t = results.sortOrder[down - 1];
        const TextureStreamingTexture& texture = data.textures[t];
        free += texture.SizeAt(texture.GetLoaded()) - texture.SizeAt(results.textures[t].targetLevel);
        results.loadOrder[length++] = t;
        --down;
    }
    results.loadOrderLength = length;
}

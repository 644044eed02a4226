#include "Runtime/Graphics/SpriteFrame/SpriteTiling.h"
#include <cmath>
#include <cstring>
#include <new>
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/SpriteFrame/Sprite.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRenderHelpers.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr uint32_t kTilingChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0);

void ResizeTilingMesh(SharedMeshData& mesh, uint32_t vertexCount, uint32_t indexCount)
{
    VertexData& data = mesh.vertexData;
    const uint32_t present = data.GetChannelMask();
    data.Resize(vertexCount, kTilingChannels & ~present, present & ~kTilingChannels, kVertexStreamsDefault, kDefaultChannelFormats);
    mesh.indexBuffer.resize_initialized(size_t(indexCount) * 2);
    mesh.indexFormat = kIndexFormat16;
}

void WriteVertex(SharedMeshData& mesh, uint32_t index, float x, float y, float u, float v)
{
    mesh.vertexData.MakeStrideIterator<Vector3f>(kShaderChannelVertex)[index] = Vector3f(x, y, 0.0f);
    mesh.vertexData.MakeStrideIterator<Vector2f>(kShaderChannelTexCoord0)[index] = Vector2f(u, v);
}

void WriteIndices(SharedMeshData& mesh, uint32_t at, const uint16_t* indices, uint32_t count)
{
    std::memcpy(mesh.indexBuffer.data() + size_t(at) * 2, indices, size_t(count) * 2);
}

void ReplaceSubMeshes(SharedMeshData& mesh, uint32_t indexCount, uint32_t vertexCount)
{
    mesh.subMeshes.clear();
    SubMesh& sub = mesh.subMeshes.emplace_back();
    sub.indexCount = indexCount;
    sub.vertexCount = vertexCount;
}

// The sprite rectangle's corners about the pivot, in texture coordinates.
Vector4f SpriteUVRect(const Sprite& sprite)
{
    const SpriteRenderData& rd = sprite.GetRenderData();
    const Rectf& rect = sprite.GetRect();
    const Vector2f& pivot = sprite.GetPivot();
    const float ppu = sprite.GetPixelsToUnits();
    Vector2f corners[2] = {Vector2f(-rect.width * pivot.x / ppu, -rect.height * pivot.y / ppu),
                           Vector2f(rect.width * (1.0f - pivot.x) / ppu, rect.height * (1.0f - pivot.y) / ppu)};
    Vector2f uvs[2] = {Vector2f(0, 0), Vector2f(0, 0)};
    if (const Texture2D* texture = rd.GetTextureObject())
    {
        StrideIterator<Vector2f> out{reinterpret_cast<uint8_t*>(uvs), sizeof(Vector2f)};
        StrideIterator<Vector2f> end{reinterpret_cast<uint8_t*>(uvs + 2), sizeof(Vector2f)};
        StrideIterator<Vector2f> positions{reinterpret_cast<uint8_t*>(corners), sizeof(Vector2f)};
        GenerateSpriteUVs(out, end, positions, float(texture->GetDataWidth()), float(texture->GetDataHeight()), pivot, rect, rd);
    }
    return Vector4f(uvs[0].x, uvs[0].y, uvs[1].x, uvs[1].y);
}

// One quad over the whole size: what a renderer draws when its tiling cannot be generated.
void WriteFallbackQuad(SharedMeshData& mesh, const Vector2f& origin, const Vector2f& size, const Vector4f& uv)
{
    ResizeTilingMesh(mesh, 4, 6);
    WriteVertex(mesh, 0, origin.x, origin.y, uv.x, uv.y);
    WriteVertex(mesh, 1, origin.x, origin.y + size.y, uv.x, uv.w);
    WriteVertex(mesh, 2, origin.x + size.x, origin.y + size.y, uv.z, uv.w);
    WriteVertex(mesh, 3, origin.x + size.x, origin.y, uv.z, uv.y);
    const uint16_t indices[6] = {0, 1, 3, 1, 2, 3};
    WriteIndices(mesh, 0, indices, 6);
    ReplaceSubMeshes(mesh, 6, 4);
}
} // namespace

bool PrepareSpriteTilingMesh(SharedMeshData* mesh, const Vector2f& size, int32_t drawMode, bool adaptive, const Sprite& sprite, SpriteTilingJobData& job,
                             float adaptiveThreshold)
{
    const float ppu = sprite.GetPixelsToUnits();
    const Vector4f& b = sprite.GetBorder();
    const Vector4f border(b.x / ppu, b.y / ppu, b.z / ppu, b.w / ppu);
    job.spriteSize = Vector2f(sprite.GetRect().width / ppu, sprite.GetRect().height / ppu);
    const Vector2f origin(-sprite.GetPivot().x * size.x, -sprite.GetPivot().y * size.y);
    ComputeNineSlicePatches(border, origin, size, job.spriteSize, job.patches, job.patchCount);
    job.adaptiveThreshold = adaptiveThreshold;
    job.adaptive = adaptive;
    job.drawMode = drawMode;
    int32_t indices = 0, vertices = 0;
    CountSpriteTilingVertices(adaptiveThreshold, drawMode, adaptive, job.patches, job.patchCount, indices, vertices);
    // A size that is not finite has no sound count: it is as good as too big.
    if (!std::isfinite(size.x) || !std::isfinite(size.y))
        vertices = indices = INT32_MAX;
    const Vector4f uv = SpriteUVRect(sprite);
    if (vertices >= 1 && vertices <= kMaxSpriteTilingVertices && indices >= 1 && indices <= kMaxSpriteTilingIndices)
    {
        job.uvRect = uv;
        job.mesh = mesh;
        ResizeTilingMesh(*mesh, uint32_t(vertices), uint32_t(indices));
        return true;
    }
    if (vertices != 0 && indices != 0)
        ErrorString(Format("Cannot generate 9 slice most likely because the size is too big. Requires %d vertices and %d indices", vertices, indices).c_str());
    WriteFallbackQuad(*mesh, origin, size, uv);
    mesh->Release();
    return false;
}

bool ScheduleSpriteTilingJob(JobFence& fence, int32_t drawMode, SpriteTilingJobData& job)
{
    void* memory = VX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(SpriteTilingJobData), 16);
    SpriteTilingJobData* copy = new (memory) SpriteTilingJobData(job);
    copy->drawMode = drawMode;
    job.mesh = nullptr;
    if (SharedMeshData* mesh = copy->mesh)
        ReplaceSubMeshes(*mesh, uint32_t(mesh->indexBuffer.size() / mesh->GetIndexSize()), mesh->vertexData.GetVertexCount());
    // Without a job system (tools, some tests) the mesh is written here and now.
    if (GetJobQueue() == nullptr)
        SpriteTilingJob(copy);
    else
        ScheduleJob(fence, &SpriteTilingJob, copy);
    return true;
}

void SpriteTilingJob(void* userData)
{
    SpriteTilingJobData* job = static_cast<SpriteTilingJobData*>(userData);
    if (job->mesh != nullptr)
    {
        GenerateSpriteTilingMesh(*job);
        job->mesh->Release();
    }
    job->~SpriteTilingJobData();
    VX_FREE(kMemTempJobAlloc, job);
}

void GenerateSpriteTilingMesh(const SpriteTilingJobData& job)
{
    SharedMeshData& mesh = *job.mesh;
    const uint32_t vertexCapacity = mesh.vertexData.GetVertexCount();
    const uint32_t indexCapacity = uint32_t(mesh.indexBuffer.size() / 2);
    const bool tiled = job.drawMode == kSpriteDrawModeTiled;
    const float uMin = job.uvRect.x, vMin = job.uvRect.y, uSpan = job.uvRect.z - job.uvRect.x, vSpan = job.uvRect.w - job.uvRect.y;
    uint32_t k = 0, cursor = 0;
    for (int32_t p = 0; p < job.patchCount; ++p)
    {
        const SpriteTilingPatch& patch = job.patches[p];
        Vector2f tile;
        const Vector2f counts = ComputeTileCounts(patch, job.drawMode, job.adaptive, job.adaptiveThreshold, tile);
        // The budget counts the tiles written, a partial one as a whole.
        const Vector2f whole = CountPatchTiles(patch, job.drawMode, job.adaptive, job.adaptiveThreshold);
        const double tiles = double(whole.x) * double(whole.y);
        const double neededVertices = double(k) + tiles * 4.0, neededIndices = double(cursor) + tiles * 6.0;
        if (!(neededVertices <= double(vertexCapacity)) || !(neededIndices <= double(indexCapacity)))
        {
            ErrorString(Format("Only allocated %d,%d but needs %d, %d for Sprite tiling generation", int32_t(vertexCapacity), int32_t(indexCapacity),
                               int32_t(std::fmin(neededVertices, double(INT32_MAX))), int32_t(std::fmin(neededIndices, double(INT32_MAX))))
                            .c_str());
            return;
        }
        const float pu0 = uMin + uSpan * patch.sourcePosition.x / job.spriteSize.x;
        const float pu1 = uMin + uSpan * (patch.sourcePosition.x + patch.sourceSize.x) / job.spriteSize.x;
        const float pv0 = vMin + vSpan * patch.sourcePosition.y / job.spriteSize.y;
        const float pv1 = vMin + vSpan * (patch.sourcePosition.y + patch.sourceSize.y) / job.spriteSize.y;
        const float tx = patch.targetPosition.x, ty = patch.targetPosition.y;
        const bool partial = tiled && !job.adaptive;
        for (int32_t j = 0; counts.y > float(j); ++j)
        {
            const float fy = partial && counts.y - float(j) <= 1.0f ? counts.y - float(j) : 1.0f;
            for (int32_t i = 0; counts.x > float(i); ++i)
            {
                const float fx = partial && counts.x - float(i) <= 1.0f ? counts.x - float(i) : 1.0f;
                const float x0 = tx + tile.x * float(i), x1 = tx + tile.x * (float(i) + fx);
                const float y0 = ty + tile.y * float(j), y1 = ty + tile.y * (float(j) + fy);
                const float u1 = pu0 + (pu1 - pu0) * fx, v1 = pv0 + (pv1 - pv0) * fy;
                WriteVertex(mesh, k + 0, x0, y0, pu0, pv0);
                WriteVertex(mesh, k + 1, x1, y0, u1, pv0);
                WriteVertex(mesh, k + 2, x1, y1, u1, v1);
                WriteVertex(mesh, k + 3, x0, y1, pu0, v1);
                const uint16_t quad[6] = {uint16_t(k), uint16_t(k + 2), uint16_t(k + 1), uint16_t(k), uint16_t(k + 3), uint16_t(k + 2)};
                WriteIndices(mesh, cursor, quad, 6);
                k += 4;
                cursor += 6;
            }
        }
    }
}

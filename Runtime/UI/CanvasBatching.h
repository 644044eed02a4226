#pragma once
// The records a canvas's geometry passes through on its way to the device — what each renderer
// slot contributes, the instructions sorted by depth, the batches and draw calls formed from
// them and the transformed geometry the fill writes — and the routines of each step.
#include <cstdint>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Utilities/DynamicArray.h"

class ShaderPropertySheet;

namespace UI
{
inline constexpr int kMaxUIDrawRanges = 8;
// A draw call's 16-bit indices reach at most this many vertices past its base vertex.
inline constexpr uint32_t kMaxUIDrawCallVertices = 65536;
// Sorting cell size of a canvas without geometry bounds or rect transform.
inline constexpr int32_t kDefaultUISortingCell = 120;

// The empty box: min at +infinity, max at -infinity.
MinMaxAABB EmptyUIBounds();
bool IsEmptyUIBounds(const MinMaxAABB& box);
void UniteUIBounds(MinMaxAABB& box, const MinMaxAABB& other);
// All eight corners of `local` through `matrix`.
MinMaxAABB TransformUIBounds(const MinMaxAABB& local, const Matrix4x4f& matrix);
// rect A (min x, min y, -max x, -max y) and rect B (max x, max y, -min x, -min y).
void ComputeUIRects(const MinMaxAABB& canvasBounds, Vector4f& rectA, Vector4f& rectB);

// What one renderer slot or nested-canvas placeholder contributes to its canvas.
struct UIInstructionSource
{
    int32_t materials[kMaxUIDrawRanges] = {};
    SubMesh drawRanges[kMaxUIDrawRanges];
    int32_t drawRangeCount = 0;
    int32_t texture = 0;
    int32_t alphaTexture = 0;
    Vector4f texelSize{0.0f, 0.0f, 0.0f, 0.0f};
    SharedMeshData* mesh = nullptr; // counted
    Matrix4x4f elementMatrix = Matrix4x4f::identity;
    MinMaxAABB localBounds = EmptyUIBounds();
    MinMaxAABB canvasBounds = EmptyUIBounds();
    Vector4f rectA{0.0f, 0.0f, 0.0f, 0.0f};
    Vector4f rectB{0.0f, 0.0f, 0.0f, 0.0f};
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    float inheritedAlpha = 1.0f;
    Rectf clipRect;
    uint8_t alpha8 = 0;
    uint8_t clip = 0;
    uint8_t placeholder = 0;
    uint8_t flat = 1;
    uint8_t cull = 0;
    uint8_t cullTransparent = 0;
    uint8_t oversizeReported = 0; // a draw range too large for any draw call was logged

    // Drops the mesh reference.
    void ReleaseMesh();
};

// One draw range of one source: the unit that is sorted and batched.
struct UIInstruction
{
    int32_t material = 0;
    int32_t texture = 0;
    int32_t alphaTexture = 0;
    Vector4f texelSize{0.0f, 0.0f, 0.0f, 0.0f};
    SharedMeshData* mesh = nullptr; // counted, except a placeholder's
    SubMesh drawRange;
    int32_t index = 0;
    Matrix4x4f elementMatrix = Matrix4x4f::identity;
    Vector4f rectA{0.0f, 0.0f, 0.0f, 0.0f};
    Vector4f rectB{0.0f, 0.0f, 0.0f, 0.0f};
    MinMaxAABB canvasBounds = EmptyUIBounds();
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    float inheritedAlpha = 1.0f;
    Rectf clipRect;
    uint8_t alpha8 = 0;
    uint8_t clip = 0;
    uint8_t placeholder = 0;
    uint8_t flat = 0;
    uint8_t valid = 0;
};

// The sort moves only these four fields; the texel vector an entry could carry is never read
// after sorting, so it is not copied along.
struct UISortEntry
{
    int32_t index;
    int32_t depth;
    int32_t material; // compared signed
    uint32_t texture; // compared unsigned
};

// One sorted instruction's geometry as the fill reads it.
struct UIGeometryRecord
{
    SharedMeshData* mesh = nullptr; // counted
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    Matrix4x4f elementMatrix = Matrix4x4f::identity;
    ColorRGBAf colorMultiplier{1.0f, 1.0f, 1.0f, 1.0f};
    int32_t baseVertex = 0;
    uint8_t valid = 0;
};

struct UIBatch
{
    uint8_t nested = 0;
    int32_t material = 0;
    int32_t firstDrawCall = 0;
    int32_t drawCallCount = 0;
};

struct UIDrawCall
{
    ShaderPropertySheet* properties = nullptr; // counted
    int32_t topology = kPrimitiveTriangles;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
};

struct UIBufferPair;
struct UIRebuildWorkspace;

// The batches and draw calls of one canvas and what its last rebuild left behind.
struct CanvasBatchData
{
    dynamic_array<UIBatch> batches{kMemRenderer};
    dynamic_array<UIDrawCall> drawCalls{kMemRenderer}; // only grows; the first drawCallsInUse are this rebuild's
    int32_t drawCallsInUse = 0;
    MinMaxAABB bounds = EmptyUIBounds();
    UIBufferPair* buffers = nullptr;
    int32_t channelMask = 0;
    JobFence batchFence;
    int32_t geometryJobIndex = -1;
    // What the rebuild jobs work in, kept from one rebuild to the next: a large canvas's
    // instructions and records would otherwise be fresh memory, faulted in page by page.
    UIRebuildWorkspace* workspace = nullptr;

    CanvasBatchData() = default;
    CanvasBatchData(const CanvasBatchData&) = delete;
    CanvasBatchData& operator=(const CanvasBatchData&) = delete;
    ~CanvasBatchData() { Release(); }
    void Release();
};

struct UIBatchParameters
{
    uint8_t skipEmptyRects = 0;
    float bucketFraction = 0.1f;
    int32_t minimumCellSize = 1;
    int32_t channelFlags = 0;
};

// Whether every vertex of the mesh is transparent (float alpha <= 0.001, byte alpha 0); a mesh
// without a colour channel, or with another colour format, never is.
bool IsMeshFullyTransparent(const SharedMeshData& mesh);

// Builds the instruction of draw range `d` of `source` into `out`; false (nothing taken) when
// it cannot draw. A draw range of kMaxUIDrawCallVertices or more vertices fits no draw call, and
// canvas bounds that are not finite place it in no sorting cell: neither draws.
bool BuildInstruction(const UIInstructionSource& source, int32_t d, bool skipEmptyRects, UIInstruction& out);
// Drops the instruction's mesh reference (a placeholder holds none).
void ReleaseInstruction(UIInstruction& instruction);

// Mesh references taken or dropped in runs: one atomic step for consecutive elements of one
// mesh, which a canvas's elements often share (and two workers would contend for). Every
// mesh named must stay alive until the run is flushed, as the references held elsewhere keep it.
class UIMeshReferenceRun
{
public:
    explicit UIMeshReferenceRun(bool take) : m_Take(take) {}
    ~UIMeshReferenceRun() { Flush(); }
    UIMeshReferenceRun(const UIMeshReferenceRun&) = delete;
    UIMeshReferenceRun& operator=(const UIMeshReferenceRun&) = delete;
    void Add(SharedMeshData* mesh)
    {
        if (mesh != m_Mesh)
        {
            Flush();
            m_Mesh = mesh;
        }
        ++m_Count;
    }
    void Flush();

private:
    SharedMeshData* m_Mesh = nullptr;
    int32_t m_Count = 0;
    bool m_Take;
};

// 0 when `candidate` may share a depth and a draw call with `existing`; otherwise why not.
enum UIBatchBreakingReason : int32_t
{
    kUIBatchBreakNone = 0,
    kUIBatchBreakNotFlat = 1,
    kUIBatchBreakPlaceholder = 2,
    kUIBatchBreakMaterial = 4,
    kUIBatchBreakClipping = 8,
    kUIBatchBreakTexture = 16,
    kUIBatchBreakAlpha8 = 32,
    kUIBatchBreakClipRect = 64,
};
int32_t GetBatchBreakingReason(const UIInstruction& existing, const UIInstruction& candidate);

// What the depth sort and the batch forming read of one instruction, made where the instruction
// is built: a quarter of its size, so that the single-threaded steps walk little memory.
struct UISortItem
{
    Vector4f rectA{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t material = 0;
    uint32_t texture = 0;
    uint32_t indexCount = 0;
    uint16_t vertexCount = 0; // a draw range below kMaxUIDrawCallVertices
    uint8_t flags = 0;        // UISortItemFlags
    uint8_t unused = 0;
    Rectf clipRect;
};
enum UISortItemFlags : uint8_t
{
    kUISortBatchable = 1, // flat and not a placeholder
    kUISortPlaceholder = 2,
    kUISortClip = 4,
    kUISortAlpha8 = 8,
    // Its rects are those of its bounds, which have width and height and lie within 2^24: its
    // sorting cells are never empty, and it shares one with any such item it overlaps, at any
    // cell size, so the cells need not be computed.
    kUISortRegular = 16,
};
UISortItem MakeSortItem(const UIInstruction& instruction);

// |max(width, height) x fraction| capped and truncated.
int32_t ComputeSortingCellSize(float size, float fraction);
// Gives every instruction a depth on a grid of `cellSize` and writes their positions in
// (depth, material, texture, index) order to `order`; the depths in that order when asked.
void SortInstructionOrder(const UIInstruction* instructions, int32_t count, int32_t* order, int32_t cellSize, int32_t* depthsOut = nullptr);
// As SortInstructionOrder over the items made of the instructions beforehand.
void SortItemOrder(const UISortItem* items, const UIInstruction* instructions, int32_t count, int32_t* order, int32_t cellSize, int32_t* depthsOut = nullptr);
struct UISortScratch;
struct UIOverlapExtent;
// SortItemOrder in storage kept from one sort to the next, as a canvas's rebuild keeps it.
class UIDepthSort
{
public:
    UIDepthSort();
    ~UIDepthSort();
    UIDepthSort(const UIDepthSort&) = delete;
    UIDepthSort& operator=(const UIDepthSort&) = delete;
    void Order(const UISortItem* items, const UIInstruction* instructions, int32_t count, int32_t* order, int32_t cellSize, int32_t* depthsOut = nullptr);
    // As Order, the items taken `chunk` at a time (at most 16 chunks) as a rebuild's sort takes
    // its generation ranges: its overlap index laid out for the previous sort's extent until the
    // last chunk is there.
    void OrderInChunks(const UISortItem* items, const UIInstruction* instructions, int32_t count, int32_t chunk, int32_t* order, int32_t cellSize,
                       int32_t* depthsOut = nullptr);
    // As Order, the depth pass shared with a job worker as a large canvas's rebuild shares it:
    // the worker places the items wholly past `at` on `axis` (0 x, 1 y), this thread the others,
    // and both those across the line. Needs a job worker free to start; without workers it is
    // Order.
    void OrderInHalves(const UISortItem* items, const UIInstruction* instructions, int32_t count, int32_t axis, float at, int32_t* order, int32_t cellSize,
                       int32_t* depthsOut = nullptr);

private:
    void RememberExtent(const UIOverlapExtent& extent);

    UISortScratch* m_Scratch;
    UIOverlapExtent* m_LastExtent; // of the last sort, when there was one
};
// As SortInstructionOrder, writing copies of the instructions in that order to `output`.
void SortInstructions(const UIInstruction* instructions, int32_t count, UIInstruction* output, int32_t cellSize, int32_t* depthsOut = nullptr);

// The canvas tint's bytes; only the alpha gate of the canvas alpha reaches the tint.
ColorRGBA32 MakeCanvasTint(float canvasAlpha);
// sRGB to linear as the canvas converts colours: v / 12.92 up to 0.04045, the 2.4 power below 1,
// 1 at 1 and the plain 2.2 power above.
float CanvasGammaToLinear(float v);

// Forms the batches and draw calls of the sorted instructions into `data` and one geometry
// record per instruction into `records`. Instructions whose draw range could fit no draw call
// must have been dropped before.
void FormBatches(const UIInstruction* sorted, int32_t count, CanvasBatchData& data, UIGeometryRecord* records, ColorRGBA32 tint, bool linear);
// As FormBatches over instructions[order[0]], instructions[order[1]], ...
void FormBatches(const UIInstruction* instructions, const int32_t* order, int32_t count, CanvasBatchData& data, UIGeometryRecord* records, ColorRGBA32 tint,
                 bool linear);

// Batch forming as a rebuild runs it: from the sort items of `instructions` through `order`,
// the whole instruction read only for a draw call's properties, and only the base vertex of each
// instruction's draw call written (the fill writes the records). The bounds are left to the
// caller: they do not depend on the order.
void FormBatchesOfItems(const UISortItem* items, const UIInstruction* instructions, const int32_t* order, int32_t count, CanvasBatchData& data,
                        uint32_t* baseVertices);

// Schedules the rebuild of `data` from the sources on the job workers: generation in ranges, the
// depth sort placing each range as soon as it is done, batch forming (its fence becomes the
// batch fence) and the fill as a device geometry job. The sources stay untouched, and are read
// by the sort and the batch forming, until the batch fence is done.
void ScheduleBatchBuilding(CanvasBatchData& data, int32_t sourceCount, UIInstructionSource* sources, int32_t vertexTotal, int32_t indexTotal,
                           const UIBatchParameters& parameters, float canvasAlpha);
// Logs, once per source, each draw range too large for a draw call; main thread.
void ReportOversizedDrawRanges(UIInstructionSource* sources, int32_t count);

// The six properties of every UI draw call.
struct UIDrawCallProperties
{
    FastPropertyName mainTex, alphaTex, mainTexTexelSize, textureSampleAdd, useClipRect, clipRect;
    // The global depth test of the UI shaders: always for overlays, less-or-equal for cameras.
    FastPropertyName guiZTestMode;
};
const UIDrawCallProperties& GetUIDrawCallProperties();
} // namespace UI

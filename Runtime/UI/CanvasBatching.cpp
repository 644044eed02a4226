#include "Runtime/UI/CanvasBatching.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>
#include <limits>
#include <xmmintrin.h>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Threads/SpinPause.h"
#include "Runtime/Threads/SpinUntil.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/UI/CanvasGeometry.h"

namespace UI
{
namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kClipRectTolerance = 0.000001f;
}

MinMaxAABB EmptyUIBounds() { return MinMaxAABB(Vector3f(kInfinity, kInfinity, kInfinity), Vector3f(-kInfinity, -kInfinity, -kInfinity)); }

bool IsEmptyUIBounds(const MinMaxAABB& box)
{
    return (box.min.x == kInfinity && box.min.y == kInfinity && box.min.z == kInfinity) ||
           (box.max.x == -kInfinity && box.max.y == -kInfinity && box.max.z == -kInfinity);
}

void UniteUIBounds(MinMaxAABB& box, const MinMaxAABB& other)
{
    box.min = Vector3f(std::min(box.min.x, other.min.x), std::min(box.min.y, other.min.y), std::min(box.min.z, other.min.z));
    box.max = Vector3f(std::max(box.max.x, other.max.x), std::max(box.max.y, other.max.y), std::max(box.max.z, other.max.z));
}

MinMaxAABB TransformUIBounds(const MinMaxAABB& local, const Matrix4x4f& matrix)
{
    MinMaxAABB out = EmptyUIBounds();
    for (int corner = 0; corner < 8; ++corner)
    {
        const Vector3f p((corner & 1) ? local.max.x : local.min.x, (corner & 2) ? local.max.y : local.min.y, (corner & 4) ? local.max.z : local.min.z);
        const Vector3f q = matrix.MultiplyPoint3(p);
        UniteUIBounds(out, MinMaxAABB(q, q));
    }
    return out;
}

void ComputeUIRects(const MinMaxAABB& b, Vector4f& rectA, Vector4f& rectB)
{
    rectA = Vector4f(b.min.x, b.min.y, -b.max.x, -b.max.y);
    rectB = Vector4f(b.max.x, b.max.y, -b.min.x, -b.min.y);
}

void UIInstructionSource::ReleaseMesh()
{
    if (mesh != nullptr && !placeholder)
        mesh->Release();
    mesh = nullptr;
}

bool IsMeshFullyTransparent(const SharedMeshData& mesh)
{
    const VertexData& vertices = mesh.vertexData;
    if (!vertices.HasChannel(kShaderChannelColor))
        return false;
    const ChannelInfo& channel = vertices.GetChannel(kShaderChannelColor);
    const uint32_t count = vertices.GetVertexCount();
    if (channel.format == kVertexFormatFloat && channel.GetComponentCount() == 4)
    {
        StrideIterator<ColorRGBAf> it = vertices.MakeStrideIterator<ColorRGBAf>(kShaderChannelColor);
        for (uint32_t i = 0; i < count; ++i)
            if (it[i].a > 0.001f)
                return false;
        return true;
    }
    if ((channel.format == kVertexFormatUNorm8 || channel.format == kVertexFormatColor) && channel.GetComponentCount() == 4)
    {
        StrideIterator<ColorRGBA32> it = vertices.MakeStrideIterator<ColorRGBA32>(kShaderChannelColor);
        for (uint32_t i = 0; i < count; ++i)
            if (it[i].a != 0)
                return false;
        return true;
    }
    return false;
}

// All six floats at once: a float is finite unless its exponent bits are all set.
static bool IsFiniteBounds(const MinMaxAABB& b)
{
    static_assert(sizeof(MinMaxAABB) == 24, "two packed points");
    const float* f = &b.min.x;
    const __m128i exponent = _mm_set1_epi32(0x7f800000);
    const __m128i low = _mm_and_si128(_mm_castps_si128(_mm_loadu_ps(f)), exponent);
    const __m128i high = _mm_and_si128(_mm_castps_si128(_mm_loadu_ps(f + 2)), exponent);
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(_mm_cmpeq_epi32(low, exponent), _mm_cmpeq_epi32(high, exponent)))) == 0;
}

// Rect A at or past rect B in any lane (an unordered lane is not).
static bool IsEmptyRect(const UIInstructionSource& s) { return _mm_movemask_ps(_mm_cmpge_ps(_mm_loadu_ps(&s.rectA.x), _mm_loadu_ps(&s.rectB.x))) != 0; }

void UIMeshReferenceRun::Flush()
{
    if (m_Mesh != nullptr && m_Count > 0)
    {
        if (m_Take)
            m_Mesh->AddRef(m_Count);
        else
            m_Mesh->Release(m_Count);
    }
    m_Count = 0;
}

namespace
{
// Whether a material ID names a loaded object. A run of elements usually shares one material,
// so the last answer is kept for the run instead of a map lookup per element.
struct MaterialLookup
{
    int32_t id = 0;
    bool known = false, loaded = false;

    bool IsLoaded(int32_t material)
    {
        if (!known || material != id)
        {
            id = material;
            known = true;
            loaded = Object::IDToPointer(material) != nullptr;
        }
        return loaded;
    }
};

// Whether draw range d of a source that is not a placeholder makes a valid instruction.
__attribute__((always_inline)) inline bool CanDraw(const UIInstructionSource& s, int32_t d, bool skipEmptyRects, MaterialLookup& materials)
{
    if (s.cull || s.mesh == nullptr || d >= s.drawRangeCount)
        return false;
    if (skipEmptyRects && IsEmptyRect(s))
        return false;
    if (s.inheritedAlpha <= 0.0f || s.color.a <= 0.0f)
        return false;
    const SubMesh& range = s.drawRanges[d];
    if (range.vertexCount == 0 || range.indexCount == 0 || range.vertexCount >= kMaxUIDrawCallVertices)
        return false;
    if (!IsFiniteBounds(s.canvasBounds))
        return false;
    if (!materials.IsLoaded(s.materials[d]))
        return false;
    return !(s.cullTransparent && IsMeshFullyTransparent(*s.mesh));
}

// The instruction without its mesh reference, which the caller takes. Only a valid
// instruction is written, and then every field of it: the job scratch is never cleared first.
bool BuildUncountedInstruction(const UIInstructionSource& s, int32_t d, bool skipEmptyRects, MaterialLookup& materials, UIInstruction& out)
{
    if (s.placeholder)
    {
        out.material = 0;
        out.texture = 0;
        out.alphaTexture = 0;
        out.texelSize = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        out.mesh = s.mesh; // not counted
        out.drawRange = SubMesh();
        out.index = 0;
        out.elementMatrix = s.elementMatrix;
        out.rectA = s.rectA;
        out.rectB = s.rectB;
        out.canvasBounds = s.canvasBounds;
        out.color = s.color;
        out.inheritedAlpha = s.inheritedAlpha;
        out.clipRect = Rectf();
        out.alpha8 = 0;
        out.clip = 0;
        out.placeholder = 1;
        out.flat = 0;
        out.valid = 1;
        return true;
    }
    if (!CanDraw(s, d, skipEmptyRects, materials))
        return false;
    const SubMesh& range = s.drawRanges[d];
    out.material = s.materials[d];
    out.texture = s.texture;
    out.alphaTexture = s.alphaTexture;
    out.texelSize = s.texelSize;
    out.mesh = s.mesh;
    out.drawRange = range;
    out.index = 0;
    out.elementMatrix = s.elementMatrix;
    out.rectA = s.rectA;
    out.rectB = s.rectB;
    out.canvasBounds = s.canvasBounds;
    out.color = s.color;
    out.inheritedAlpha = s.inheritedAlpha;
    out.clipRect = s.clipRect;
    out.alpha8 = s.alpha8;
    out.clip = s.clip;
    out.placeholder = 0;
    out.flat = s.flat;
    out.valid = 1;
    return true;
}
} // namespace

bool BuildInstruction(const UIInstructionSource& s, int32_t d, bool skipEmptyRects, UIInstruction& out)
{
    MaterialLookup materials;
    if (!BuildUncountedInstruction(s, d, skipEmptyRects, materials, out))
    {
        out = UIInstruction();
        return false;
    }
    if (!out.placeholder)
        out.mesh->AddRef();
    return true;
}

void ReleaseInstruction(UIInstruction& instruction)
{
    if (instruction.mesh != nullptr && !instruction.placeholder)
        instruction.mesh->Release();
    instruction.mesh = nullptr;
}

static bool ClipRectsDiffer(const Rectf& a, const Rectf& b)
{
    return std::fabs(a.x - b.x) > kClipRectTolerance || std::fabs(a.y - b.y) > kClipRectTolerance || std::fabs(a.width - b.width) > kClipRectTolerance ||
           std::fabs(a.height - b.height) > kClipRectTolerance;
}

int32_t GetBatchBreakingReason(const UIInstruction& e, const UIInstruction& n)
{
    if (&e == &n)
        return kUIBatchBreakNone;
    if (!n.flat)
        return kUIBatchBreakNotFlat;
    if (n.placeholder)
        return kUIBatchBreakPlaceholder;
    if (e.material != n.material)
        return kUIBatchBreakMaterial;
    if (e.clip != n.clip)
        return kUIBatchBreakClipping;
    if (e.texture != n.texture)
        return kUIBatchBreakTexture;
    if (e.alpha8 != n.alpha8)
        return kUIBatchBreakAlpha8;
    if (!n.clip)
        return kUIBatchBreakNone;
    return ClipRectsDiffer(e.clipRect, n.clipRect) ? kUIBatchBreakClipRect : kUIBatchBreakNone;
}

int32_t ComputeSortingCellSize(float size, float fraction)
{
    const float m = std::fabs(size * fraction);
    return int32_t(std::min(m, 2147483520.0f));
}

namespace
{
// The sorted or combined run as the sort and the batch forming read it: in place, or through an
// order.
struct InPlace
{
    const UIInstruction* instructions;
    const UIInstruction& operator[](int32_t i) const { return instructions[i]; }
};
template <class Base>
struct ThroughOrder
{
    Base base;
    const int32_t* order;
    const UIInstruction& operator[](int32_t i) const { return base[order[i]]; }
};

// The sorting cell edge of v: the floor or the ceiling of v / c, clamped to 32 bits so that
// far-off bounds never overflow a conversion; NaN gives 0.
template <bool Up>
int32_t CellEdge(float value, double cell)
{
    double v = double(value) / cell;
    if (v != v)
        return 0;
    v = std::min(std::max(v, -2147483648.0), 2147483647.0); // integers: their own floor and ceiling
    const int64_t t = int64_t(v);
    if (Up)
        return int32_t(t + (double(t) < v));
    return int32_t(t - (double(t) > v));
}

// All four lanes at once: the new max x past the entry's min x, and so on.
bool OverlapsStrictly(__m128 newB, const Vector4f& entryA) { return _mm_movemask_ps(_mm_cmpgt_ps(newB, _mm_loadu_ps(&entryA.x))) == 15; }

// The box (min x, min y, max x, max y) of rect A or of rect B: the two halves of the overlap
// test, the same box for the rects of one bounds.
__m128 BoxOfRectA(__m128 rectA) { return _mm_xor_ps(rectA, _mm_setr_ps(0.0f, 0.0f, -0.0f, -0.0f)); }
__m128 BoxOfRectB(__m128 rectB) { return _mm_xor_ps(_mm_shuffle_ps(rectB, rectB, _MM_SHUFFLE(1, 0, 3, 2)), _mm_setr_ps(-0.0f, -0.0f, 0.0f, 0.0f)); }

// The sorting cells [x0, x1) x [y0, y1) of canvas bounds.
struct SortingCells
{
    int32_t x0, x1, y0, y1;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
    bool Meet(const SortingCells& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};
SortingCells SortingCellsOf(const MinMaxAABB& b, double cell)
{
    return SortingCells{CellEdge<false>(b.min.x, cell), CellEdge<true>(b.max.x, cell), CellEdge<false>(b.min.y, cell), CellEdge<true>(b.max.y, cell)};
}

// An item of the depth sort is named by the chunk it came in (the top four bits) and its place
// in it: a rebuild's generation ranges are its chunks, whose items stay where they were made.
inline uint32_t CodeOf(int32_t chunk, int32_t k) { return (uint32_t(chunk) << kUIRecordBlockShift) | uint32_t(k); }
inline constexpr uint32_t kPlaceInChunk = (1u << kUIRecordBlockShift) - 1;

// An instruction already placed since the last barrier, with what the depth rule compares.
struct alignas(16) PlacedEntry
{
    Vector4f rectA;
    int32_t depth;
    int32_t material;
    uint32_t texture;
    uint32_t flags; // the item's; its code is kept beside, as few comparisons read it
};
} // namespace

// Written in place: a generation range makes one for each of its instructions, from the fields
// of the instruction or of its source.
struct UISortItemFields
{
    const Vector4f& rectA;
    const Vector4f& rectB;
    const MinMaxAABB& canvasBounds;
    int32_t material;
    uint32_t texture;
    const SubMesh& drawRange;
    const Rectf& clipRect;
    bool flat, placeholder, clip, alpha8;
};

__attribute__((always_inline)) inline void WriteSortItem(UISortItem& item, const UISortItemFields& in)
{
    item.rectA = in.rectA;
    item.material = in.material;
    item.texture = in.texture;
    item.indexCount = in.drawRange.indexCount;
    item.vertexCount = uint16_t(in.drawRange.vertexCount);
    item.clipRect = in.clipRect;
    const bool batchable = in.flat && !in.placeholder;
    const MinMaxAABB& b = in.canvasBounds;
    // 2^24: below it a cell edge is never off by a rounding.
    const __m128 box = _mm_setr_ps(b.min.x, b.min.y, b.max.x, b.max.y);
    const bool within = _mm_movemask_ps(_mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), box), _mm_set1_ps(16777216.0f))) == 15;
    const __m128 a = _mm_loadu_ps(&in.rectA.x);
    const __m128 rectB = _mm_loadu_ps(&in.rectB.x);
    const bool rectsOfBox = _mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(BoxOfRectA(a), box), _mm_cmpeq_ps(BoxOfRectB(rectB), box))) == 15;
    const bool regular = batchable && within && rectsOfBox && b.min.x < b.max.x && b.min.y < b.max.y;
    item.flags = uint8_t((batchable ? kUISortBatchable : 0) | (in.placeholder ? kUISortPlaceholder : 0) | (in.clip ? kUISortClip : 0) |
                         (in.alpha8 ? kUISortAlpha8 : 0) | (regular ? kUISortRegular : 0));
    item.unused = 0;
}

UISortItem MakeSortItem(const UIInstruction& in)
{
    UISortItem item;
    WriteSortItem(item, UISortItemFields{in.rectA, in.rectB, in.canvasBounds, in.material, uint32_t(in.texture), in.drawRange, in.clipRect, in.flat != 0,
                                         in.placeholder != 0, in.clip != 0, in.alpha8 != 0});
    return item;
}

// What the overlap index is laid out by: the extents of the instructions the depth rule places.
struct UIOverlapExtent
{
    double sumExtent = 0;
    int32_t counted = 0;
    double minX = kInfinity, minY = kInfinity, maxX = -kInfinity, maxY = -kInfinity;

    void Add(const UIInstruction& in) { Add(in.flat && !in.placeholder, in.canvasBounds); }
    void Add(bool batchable, const MinMaxAABB& b)
    {
        if (!batchable || !std::isfinite(b.min.x) || !std::isfinite(b.min.y) || !std::isfinite(b.max.x) || !std::isfinite(b.max.y) ||
            b.max.x < b.min.x || b.max.y < b.min.y)
            return;
        AddBox(b.min.x, b.min.y, b.max.x, b.max.y);
    }
    void AddBox(float x0, float y0, float x1, float y1)
    {
        sumExtent += std::max(double(x1) - x0, double(y1) - y0);
        minX = std::min(minX, double(x0));
        minY = std::min(minY, double(y0));
        maxX = std::max(maxX, double(x1));
        maxY = std::max(maxY, double(y1));
        ++counted;
    }
    void Unite(const UIOverlapExtent& o)
    {
        sumExtent += o.sumExtent;
        counted += o.counted;
        minX = std::min(minX, o.minX);
        minY = std::min(minY, o.minY);
        maxX = std::max(maxX, o.maxX);
        maxY = std::max(maxY, o.maxY);
    }
};

namespace
{
// Finds the placed entries a new instruction may overlap. The depth rule looks at the entries
// that share a sorting cell with it and overlap it strictly; those are exactly the entries
// that overlap strictly and whose cell ranges meet, so any index that yields every strictly
// overlapping entry gives the same depths. Sorting cells are a fraction of the canvas, so
// many small elements crowd one; this index uses cells about twice an average element, with
// elements spanning many such cells kept in one list that every query reads.
class OverlapIndex
{
public:
    // Laid out for the extent, holding nothing: the heads of the cells are all empty between
    // sorts. Any layout finds every overlapping entry (the cells are clamped to the grid); one
    // made for the entries' extent finds them fastest.
    void Reset(const UIOverlapExtent& extent)
    {
        const bool any = extent.counted > 0;
        const float originX = any ? float(extent.minX) : 0.0f, originY = any ? float(extent.minY) : 0.0f;
        const double width = any ? extent.maxX - extent.minX : 0.0, height = any ? extent.maxY - extent.minY : 0.0;
        double cell = any ? std::max(extent.sumExtent / extent.counted, 1e-3) : 1.0;
        // No more cells than a few per instruction.
        const double cellBudget = 4.0 * std::max(extent.counted, 1) + 64.0;
        while ((width / cell + 1) * (height / cell + 1) > cellBudget)
            cell *= 2;
        const float perCell = float(1.0 / cell);
        m_Columns = int32_t(width / cell) + 1;
        const int32_t rows = int32_t(height / cell) + 1;
        m_Origin = _mm_setr_ps(originX, originY, originX, originY);
        m_PerCell = _mm_set1_ps(perCell);
        m_Last = _mm_setr_ps(float(m_Columns - 1), float(rows - 1), float(m_Columns - 1), float(rows - 1));
        const size_t cells = size_t(m_Columns) * size_t(rows) + kHeadPadding;
        if (m_Heads.size() != cells)
        {
            m_Heads.resize_uninitialized(cells);
            std::fill(m_Heads.begin(), m_Heads.end(), -1);
        }
        m_EntryRoom = 0;
        m_LinkCount = 0;
        m_TouchedCount = 0;
        m_Large.clear();
    }

    // Room for `entries` more: a single link an entry always fits, and the larger entries make
    // room for those to come.
    void Reserve(int32_t entries)
    {
        m_EntryRoom = size_t(std::max(entries, 0));
        if (size_t(m_LinkCount) + m_EntryRoom > m_Links.size())
        {
            m_Links.resize_uninitialized(std::max(2 * m_Links.size(), size_t(m_LinkCount) + 4 * m_EntryRoom));
            m_Touched.resize_uninitialized(m_Links.size());
        }
    }

    void Clear()
    {
        int32_t* heads = m_Heads.data();
        const int32_t* touched = m_Touched.data();
        for (int32_t k = 0; k < m_TouchedCount; ++k)
            heads[touched[k]] = -1;
        m_TouchedCount = 0;
        m_LinkCount = 0;
        m_Large.clear();
    }

    // The index cells of a box (min x, min y, max x, max y), inclusive and clamped to the grid:
    // monotonic, so boxes that meet before clamping still meet after it; NaN lands on 0.
    struct Cells
    {
        int32_t x0, x1, y0, y1;
    };
    // For a box whose min lies below its max (a regular item's): the mapping keeps that order,
    // so the corners need no sorting.
    Cells OrderedRange(__m128 box) const
    {
        const __m128 v = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_sub_ps(box, m_Origin), m_PerCell), _mm_setzero_ps()), m_Last);
        alignas(16) int32_t c[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(c), _mm_cvttps_epi32(v));
        return Cells{c[0], c[2], c[1], c[3]};
    }
    Cells Range(__m128 box) const
    {
        const Cells c = OrderedRange(box);
        return Cells{std::min(c.x0, c.x1), std::max(c.x0, c.x1), std::min(c.y0, c.y1), std::max(c.y0, c.y1)};
    }

    // An entry of at most two cells each way is kept in the cell of its least corner, where a
    // query one cell wider finds it; a larger one in every cell it covers.
    __attribute__((always_inline)) void Add(int32_t entry, const Cells& cells)
    {
        if (cells.x1 - cells.x0 <= 1 && cells.y1 - cells.y0 <= 1)
        {
            const int32_t cell = cells.y0 * m_Columns + cells.x0;
            int32_t* const heads = m_Heads.data();
            const int32_t head = heads[cell];
            m_Touched[size_t(m_TouchedCount)] = cell;
            m_TouchedCount += head < 0;
            m_Links[size_t(m_LinkCount)] = Link{entry, head};
            heads[cell] = m_LinkCount++;
            return;
        }
        AddToCells(entry, cells);
    }

    // Every entry that may overlap the query, some more than once.
    template <class Visit>
    __attribute__((always_inline)) void ForEachCandidate(const Cells& query, Visit&& visit) const
    {
        for (int32_t entry : m_Large)
            visit(entry);
        const Link* const links = m_Links.data();
        const int32_t* const heads = m_Heads.data();
        const int32_t columns = m_Columns;
        const int32_t x0 = std::max(query.x0 - 1, 0), y0 = std::max(query.y0 - 1, 0), x1 = query.x1;
        auto chain = [&](int32_t link) {
            for (; link >= 0; link = links[link].next)
                visit(links[link].entry);
        };
        if (x1 - x0 <= 2)
        {
            // Most queries read three columns or fewer, mostly empty: a row's heads are read four
            // at a time (the grid is padded for the last row), and only those holding an entry
            // (not -1, sign clear) among the columns asked for are followed.
            const __m128i columnsAsked = _mm_cmpgt_epi32(_mm_set1_epi32(x1 - x0 + 1), _mm_setr_epi32(0, 1, 2, 3));
            for (int32_t y = y0; y <= query.y1; ++y)
            {
                const int32_t* const row = heads + y * columns + x0;
                const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
                for (uint32_t held = uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(h, columnsAsked)))); held != 0; held &= held - 1)
                    chain(row[__builtin_ctz(held)]);
            }
            return;
        }
        for (int32_t y = y0; y <= query.y1; ++y)
        {
            const int32_t* const row = heads + y * columns;
            for (int32_t x = x0; x <= x1; ++x)
                chain(row[x]);
        }
    }

private:
    void AddToCells(int32_t entry, const Cells& cells)
    {
        const int64_t count = int64_t(cells.x1 - cells.x0 + 1) * (cells.y1 - cells.y0 + 1);
        if (count > kMaxCellsPerEntry)
        {
            m_Large.push_back(entry);
            return;
        }
        if (size_t(m_LinkCount) + size_t(count) + m_EntryRoom > m_Links.size())
        {
            m_Links.resize_uninitialized(2 * m_Links.size() + size_t(count) + m_EntryRoom);
            m_Touched.resize_uninitialized(m_Links.size());
        }
        Link* const links = m_Links.data();
        int32_t* const heads = m_Heads.data();
        int32_t* const touched = m_Touched.data();
        int32_t linkCount = m_LinkCount, touchedCount = m_TouchedCount;
        const int32_t columns = m_Columns;
        for (int32_t y = cells.y0; y <= cells.y1; ++y)
            for (int32_t x = cells.x0; x <= cells.x1; ++x)
            {
                const int32_t cell = y * columns + x;
                const int32_t head = heads[cell];
                touched[touchedCount] = cell;
                touchedCount += head < 0;
                links[linkCount] = Link{entry, head};
                heads[cell] = linkCount++;
            }
        m_LinkCount = linkCount;
        m_TouchedCount = touchedCount;
    }

    // An entry over more cells than this is kept in the list every query reads.
    static constexpr int64_t kMaxCellsPerEntry = 64;
    // Heads past the last cell, never written: a row's heads are read four at a time.
    static constexpr size_t kHeadPadding = 3;

    // A cell's entries are a chain of links, newest first: one shared store, no list per cell.
    struct Link
    {
        int32_t entry;
        int32_t next;
    };

    __m128 m_Origin = _mm_setzero_ps(), m_PerCell = _mm_set1_ps(1.0f), m_Last = _mm_setzero_ps();
    int32_t m_Columns = 1;
    dynamic_array<int32_t> m_Heads{kMemRenderer};
    dynamic_array<Link> m_Links{kMemRenderer};
    int32_t m_LinkCount = 0;
    size_t m_EntryRoom = 0;
    dynamic_array<int32_t> m_Touched{kMemRenderer};
    int32_t m_TouchedCount = 0;
    dynamic_array<int32_t> m_Large{kMemRenderer};
};
} // namespace

// What one depth sort works in; a canvas's rebuild keeps it between rebuilds.
struct UISortScratch
{
    OverlapIndex index;
    dynamic_array<PlacedEntry> placed{kMemRenderer};
    dynamic_array<uint32_t> placedCodes{kMemRenderer};
    dynamic_array<UISortEntry> entries{kMemRenderer};
    dynamic_array<UISortEntry> other{kMemRenderer};
    dynamic_array<uint16_t> keys{kMemRenderer};
};

namespace
{
// The entry's key as three unsigned words, least significant first, whose order is the order of
// texture (unsigned), material (signed) and depth (signed).
template <int W>
uint32_t SortKeyWord(const UISortEntry& e)
{
    if constexpr (W == 0)
        return e.texture;
    else if constexpr (W == 1)
        return uint32_t(e.material) ^ 0x80000000u;
    else
        return uint32_t(e.depth) ^ 0x80000000u;
}

// The bits of each key word in which some entry differs from the first.
struct UISortKeyVariation
{
    uint32_t varies[3] = {};
    // A bit varies where it is set in some word and clear in another; turning the sign bit of a
    // word changes no variation.
    uint32_t anyTexture = 0, allTextures = ~0u, anyMaterial = 0, allMaterials = ~0u;

    void Add(int32_t material, uint32_t texture)
    {
        anyTexture |= texture;
        allTextures &= texture;
        anyMaterial |= uint32_t(material);
        allMaterials &= uint32_t(material);
    }
    // Depths lie in [0, maxDepth]: the bits below its highest may vary.
    void Finish(int32_t maxDepth)
    {
        varies[0] = anyTexture & ~allTextures;
        varies[1] = anyMaterial & ~allMaterials;
        varies[2] = maxDepth > 0 ? ~0u >> __builtin_clz(uint32_t(maxDepth)) : 0u;
    }
};

// One stable pass for each byte of word W that is not the same in every entry.
template <int W>
void SortPassesOfWord(dynamic_array<UISortEntry>& entries, dynamic_array<UISortEntry>& other, uint32_t varies)
{
    const size_t n = entries.size();
    for (int shift = 0; shift < 32; shift += 8)
    {
        if (((varies >> shift) & 0xffu) == 0)
            continue;
        other.resize_uninitialized(n);
        uint32_t bucket[256] = {};
        for (const UISortEntry& e : entries)
            ++bucket[(SortKeyWord<W>(e) >> shift) & 0xffu];
        uint32_t start = 0;
        for (uint32_t& b : bucket)
        {
            const uint32_t c = b;
            b = start;
            start += c;
        }
        UISortEntry* out = other.data();
        for (const UISortEntry& e : entries)
            out[bucket[(SortKeyWord<W>(e) >> shift) & 0xffu]++] = e;
        entries.swap(other);
    }
}

// Ascending by depth, material and texture. The entries come in instruction order and every pass
// is stable, so equal keys stay in index order: the same order as comparing the index last, in a
// few linear passes instead of a comparison sort.
void SortEntriesByKey(dynamic_array<UISortEntry>& entries, dynamic_array<UISortEntry>& other, const UISortKeyVariation& keys)
{
    if (entries.size() < 2)
        return;
    SortPassesOfWord<0>(entries, other, keys.varies[0]);
    SortPassesOfWord<1>(entries, other, keys.varies[1]);
    SortPassesOfWord<2>(entries, other, keys.varies[2]);
}

// When the bits that vary in the three key words are few, as the depths, materials and
// textures of a canvas are, the key of an entry is those bits alone, and one counting pass
// orders the entries, writing the order itself.
constexpr uint32_t kOnePassKeyBits = 12;

// The entries' order (and their depths) in one counting pass over their varying key bits, each
// entry's key kept in `keyOf` between the count and the placing; false when there are too many
// of those bits. The variation comes by value, so that the depth pass keeps its own in registers.
bool OrderInOnePass(const UISortEntry* entries, int32_t n, UISortKeyVariation keys, dynamic_array<uint16_t>& keyOf, int32_t* order,
                    int32_t* depthsOut)
{
    // All entries agree outside [low, low + width) of a word, so those bits alone order it; the
    // sign turns of the words (SortKeyWord) turn the same key bits of every entry, so they are
    // applied to the key once.
    uint32_t low[3], mask[3], at[3], bits = 0;
    for (int w = 0; w < 3; ++w)
    {
        const uint32_t v = keys.varies[w];
        const uint32_t width = v != 0 ? 32u - uint32_t(__builtin_clz(v)) - uint32_t(__builtin_ctz(v)) : 0u;
        low[w] = v != 0 ? uint32_t(__builtin_ctz(v)) : 0u;
        mask[w] = width != 0 ? ~0u >> (32u - width) : 0u;
        at[w] = bits;
        bits += width;
    }
    if (bits > kOnePassKeyBits)
        return false;
    const uint32_t turned = (((0x80000000u >> low[1]) & mask[1]) << at[1]) | (((0x80000000u >> low[2]) & mask[2]) << at[2]);
    uint32_t start[1u << kOnePassKeyBits];
    const uint32_t buckets = 1u << bits;
    std::fill(start, start + buckets, 0u);
    keyOf.resize_uninitialized(size_t(n));
    uint16_t* const key = keyOf.data();
    const uint32_t low0 = low[0], low1 = low[1], low2 = low[2], mask0 = mask[0], mask1 = mask[1], mask2 = mask[2], at1 = at[1], at2 = at[2];
    for (int32_t i = 0; i < n; ++i)
    {
        const UISortEntry& e = entries[i];
        const uint32_t k =
            (((e.texture >> low0) & mask0) | (((uint32_t(e.material) >> low1) & mask1) << at1) | (((uint32_t(e.depth) >> low2) & mask2) << at2)) ^ turned;
        key[i] = uint16_t(k);
        ++start[k];
    }
    uint32_t sum = 0;
    for (uint32_t b = 0; b < buckets; ++b)
    {
        const uint32_t c = start[b];
        start[b] = sum;
        sum += c;
    }
    if (depthsOut == nullptr)
        for (int32_t i = 0; i < n; ++i)
            order[start[key[i]]++] = entries[i].index;
    else
        for (int32_t i = 0; i < n; ++i)
        {
            const uint32_t place = start[key[i]]++;
            order[place] = entries[i].index;
            depthsOut[place] = entries[i].depth;
        }
    return true;
}

// Whether a layout made for `layout` serves entries of the extent `exact` as well: they lie
// within it and their average size is within a factor of two of its own.
bool LayoutServes(const UIOverlapExtent& layout, const UIOverlapExtent& exact)
{
    if (exact.counted == 0)
        return true;
    if (layout.counted == 0 || exact.minX < layout.minX || exact.minY < layout.minY || exact.maxX > layout.maxX || exact.maxY > layout.maxY)
        return false;
    const double a = layout.sumExtent / layout.counted, b = exact.sumExtent / exact.counted;
    return b <= 2.0 * a && a <= 2.0 * b;
}

// Whether an overlapping entry shares a sorting cell with the item when either is not regular:
// their cells from the whole instructions.
template <class Feed>
__attribute__((noinline)) bool ShareSortingCell(const Feed& feed, uint32_t item, uint32_t entry, double cell)
{
    return SortingCellsOf(feed.At(item).canvasBounds, cell).Meet(SortingCellsOf(feed.At(entry).canvasBounds, cell));
}

// The depth pass of a large canvas may be shared by two threads, each taking the items on its
// side of a line across the canvas (x or y = `at`). A regular item wholly on one side overlaps
// nothing wholly on the other, so each side places its own items alone; an item across the line,
// an item that is not regular and a barrier are placed by both, which meet at it: each hands
// the other what its own entries ask for, and both go on with the same depth. Which side is
// which is fixed by `side`: the lower side (0) writes the order, reading the depths of the upper
// side's items from the upper side's entries once that side is done.
struct UISortMeeting
{
    struct alignas(64) Side
    {
        std::atomic<uint32_t> posted{0};
        // By the parity of the meeting: a side posts a meeting only after the other has read
        // the one before.
        int32_t g[2] = {}, m[2] = {};
        uint8_t breaks[2] = {};
        std::atomic<uint8_t> done{0};
        int32_t lastDepth = 0; // its greatest depth, once done
    };
    Side sides[2];

    void Reset()
    {
        for (Side& side : sides)
        {
            side.posted.store(0, std::memory_order_relaxed);
            side.done.store(0, std::memory_order_relaxed);
        }
    }
};

// Whether the upper side of a shared pass is still to be had, taken by a thread, or closed by the
// lower side, which places everything then.
enum UISortUpperState : uint8_t
{
    kUISortUpperOpen = 0,
    kUISortUpperTaken = 1,
    kUISortUpperClosed = 2,
};

// Takes the upper side for this thread when it is still open.
bool TakeUpperSide(std::atomic<uint8_t>& state)
{
    uint8_t open = kUISortUpperOpen;
    return state.compare_exchange_strong(open, kUISortUpperTaken, std::memory_order_acq_rel);
}

// For the lower side: whether a thread took the upper side, closing it when nobody did.
bool UpperSideWasTaken(std::atomic<uint8_t>& state)
{
    uint8_t open = kUISortUpperOpen;
    return !state.compare_exchange_strong(open, kUISortUpperClosed, std::memory_order_acq_rel) && open == kUISortUpperTaken;
}

// One thread's part in a shared depth pass.
struct UISortHalf
{
    int32_t side = 0; // 0 lower, 1 upper
    int32_t axis = 0; // 0 x, 1 y
    float at = 0.0f;
    UISortMeeting* meeting = nullptr;
    // The lower side learns at the first item it cannot place alone whether an upper side was
    // taken or closes it (UISortUpperState); until then its work is the same either way.
    std::atomic<uint8_t>* upperState = nullptr;
    const UISortScratch* upper = nullptr;
};

// How many regular items of a sort crossed the middle lines of its layout, and how many items
// any line would have had to share: what the next sort of the canvas decides its split by.
struct UISortCrossings
{
    float middle[2] = {};
    int32_t across[2] = {};
    int32_t shared = 0;
    int32_t items = 0;
};

enum UISortOwner : int32_t
{
    kUISortLower = 0,
    kUISortUpper = 1,
    kUISortBoth = 2,
};

// The middle of an extent along an axis (0 x, 1 y).
inline float MiddleOf(const UIOverlapExtent& e, int32_t axis) { return float(axis == 0 ? 0.5 * (e.minX + e.maxX) : 0.5 * (e.minY + e.maxY)); }

// A regular item's side of the line: its box is its rect A, (min x, min y, -max x, -max y).
inline UISortOwner OwnerOf(const Vector4f& rectA, int32_t axis, float at)
{
    const float low = axis == 0 ? rectA.x : rectA.y, high = axis == 0 ? -rectA.z : -rectA.w;
    if (high <= at)
        return kUISortLower;
    return low >= at ? kUISortUpper : kUISortBoth;
}

// Hands the other side this side's request (g, breaks) and greatest depth m, and turns them into
// the two sides' together: the greatest g, breaking when an entry at it breaks on either side.
void Meet(const UISortHalf& half, uint32_t& meetings, int32_t& g, bool& breaks, int32_t& m)
{
    UISortMeeting::Side& mine = half.meeting->sides[half.side];
    const UISortMeeting::Side& theirs = half.meeting->sides[1 - half.side];
    const uint32_t slot = meetings & 1;
    mine.g[slot] = g;
    mine.breaks[slot] = breaks ? 1 : 0;
    mine.m[slot] = m;
    ++meetings;
    mine.posted.store(meetings, std::memory_order_release);
    SpinUntil([&] { return theirs.posted.load(std::memory_order_acquire) >= meetings; });
    const int32_t otherG = theirs.g[slot];
    const bool otherBreaks = theirs.breaks[slot] != 0;
    if (g == otherG)
        breaks = breaks || otherBreaks;
    else if (g < otherG)
        breaks = otherBreaks;
    g = std::max(g, otherG);
    m = std::max(m, theirs.m[slot]);
}

// The depth pass and the sort over the items a feed hands over in chunks, in order: a chunk is
// placed as soon as it is there, while the later ones may still be being made. An item is named
// by its code (CodeOf), in which the order is written. The feed gives the layout of the overlap
// index to start with; when that was a guess, it is checked against the exact extent once every
// chunk is there, and the index laid out again when it does not serve. `feed.At` reaches the
// whole instruction (or its source), which only an item that is not regular needs: its cells
// and its rect B come from it, and so does the sorting cell size, which the feed may give only
// once every chunk is there. With `half`, the pass is one side's of a shared one, and the upper
// side stops after its depths. Returns the number of items.
template <class Feed>
int32_t SortOrderOf(Feed& feed, UISortScratch& s, int32_t* depthsOut, const UISortHalf* half = nullptr, UISortCrossings* crossings = nullptr)
{
    OverlapIndex& index = s.index;
    UIOverlapExtent layout;
    bool guessed = !feed.Layout(layout);
    index.Reset(layout);
    if (crossings != nullptr)
    {
        *crossings = UISortCrossings();
        crossings->middle[0] = MiddleOf(layout, 0);
        crossings->middle[1] = MiddleOf(layout, 1);
    }
    const bool upperSide = half != nullptr && half->side == 1;
    bool pending = half != nullptr && half->side == 0; // the lower side, not knowing yet whether it shares
    uint32_t meetings = 0;
    int32_t placedCount = 0;
    int32_t base = 0;
    int32_t m = 0;
    int32_t n = 0;
    bool afterBarrier = false;
    double cell = 0.0; // asked for at the first item that is not regular
    UISortKeyVariation keys;
    for (int32_t r = 0; r < feed.Chunks(); ++r)
    {
        int32_t count = 0;
        const UISortItem* const items = feed.Wait(r, count);
        if (guessed)
        {
            UIOverlapExtent exact;
            if (feed.ExactExtent(exact))
            {
                guessed = false;
                if (!LayoutServes(layout, exact))
                {
                    index.Clear();
                    index.Reset(exact);
                    index.Reserve(placedCount);
                    for (int32_t k = 0; k < placedCount; ++k)
                        index.Add(k, index.Range(BoxOfRectA(_mm_load_ps(&s.placed[size_t(k)].rectA.x))));
                }
            }
        }
        s.entries.resize_uninitialized(size_t(n) + size_t(count));
        s.placed.resize_uninitialized(s.entries.size());
        s.placedCodes.resize_uninitialized(s.entries.size());
        index.Reserve(count);
        PlacedEntry* const placed = s.placed.data();
        uint32_t* const placedCodes = s.placedCodes.data();
        UISortEntry* const entries = s.entries.data() + n;
        for (int32_t k = 0; k < count; ++k)
        {
            const UISortItem& item = items[k];
            const uint32_t code = CodeOf(r, k);
            const uint32_t flags = item.flags;
            const int32_t material = item.material;
            const uint32_t texture = item.texture;
            keys.Add(material, texture);
            UISortEntry& out = entries[k];
            out.index = int32_t(code);
            out.material = material;
            out.texture = texture;
            const bool regular = (flags & kUISortRegular) != 0;
            if (crossings != nullptr)
            {
                if (regular)
                {
                    crossings->across[0] += OwnerOf(item.rectA, 0, crossings->middle[0]) == kUISortBoth;
                    crossings->across[1] += OwnerOf(item.rectA, 1, crossings->middle[1]) == kUISortBoth;
                }
                else
                    ++crossings->shared;
                ++crossings->items;
            }
            bool shared = false;
            if (half != nullptr)
            {
                const UISortOwner owner = regular ? OwnerOf(item.rectA, half->axis, half->at) : kUISortBoth;
                if (pending && owner != kUISortLower)
                {
                    pending = false;
                    if (!UpperSideWasTaken(*half->upperState))
                        half = nullptr; // this side places everything
                }
                if (half != nullptr)
                {
                    if (owner != kUISortBoth && owner != half->side)
                    {
                        if (!upperSide)
                            out.depth = -1; // the upper side's, read from it at the end
                        continue;
                    }
                    shared = owner == kUISortBoth;
                }
            }
            if (!(flags & kUISortBatchable))
            {
                if (shared)
                {
                    int32_t g = -1;
                    bool breaks = false;
                    Meet(*half, meetings, g, breaks, m);
                }
                m = m + 1;
                afterBarrier = true;
                out.depth = m;
                continue;
            }
            if (afterBarrier)
            {
                placedCount = 0;
                index.Clear();
                base = m + 1;
                afterBarrier = false;
            }
            if (!regular && cell == 0.0)
                cell = double(std::max(feed.CellSize(), 1));
            const __m128 rectA = _mm_loadu_ps(&item.rectA.x);
            // A regular item's rect B is its rect A turned: (max x, max y, -min x, -min y).
            const __m128 rectB =
                regular ? _mm_xor_ps(_mm_shuffle_ps(rectA, rectA, _MM_SHUFFLE(1, 0, 3, 2)), _mm_set1_ps(-0.0f)) : _mm_loadu_ps(&feed.At(code).rectB.x);
            // An instruction without cells meets nothing and is kept nowhere.
            if (!regular && SortingCellsOf(feed.At(code).canvasBounds, cell).Empty())
            {
                out.depth = base;
                m = std::max(m, base);
                continue;
            }
            int32_t g = -1;
            bool breaks = false;
            const OverlapIndex::Cells query = regular ? index.OrderedRange(BoxOfRectB(rectB)) : index.Range(BoxOfRectB(rectB));
            index.ForEachCandidate(query, [&](int32_t j) {
                const PlacedEntry& e = placed[j];
                if (e.depth < g || !OverlapsStrictly(rectB, e.rectA))
                    return;
                // Two regular items that overlap share a cell; otherwise the cells decide.
                if (!(flags & e.flags & kUISortRegular) && !ShareSortingCell(feed, code, placedCodes[j], cell))
                    return;
                const bool entryBreaks = e.material != material || e.texture != texture || ((e.flags ^ flags) & (kUISortClip | kUISortAlpha8)) != 0 ||
                                         ((flags & kUISortClip) && ClipRectsDiffer(feed.Item(placedCodes[j]).clipRect, item.clipRect));
                breaks = (e.depth > g ? false : breaks) || entryBreaks;
                g = e.depth;
            });
            if (shared)
                Meet(*half, meetings, g, breaks, m);
            const int32_t local = g < 0 ? 0 : g + int32_t(breaks);
            PlacedEntry& entry = placed[placedCount];
            _mm_store_ps(&entry.rectA.x, rectA);
            entry.depth = local;
            entry.material = material;
            entry.texture = texture;
            entry.flags = flags;
            placedCodes[placedCount] = code;
            index.Add(placedCount++, regular ? query : index.Range(BoxOfRectA(rectA)));
            const int32_t depth = base + local;
            m = std::max(m, depth);
            out.depth = depth;
        }
        n += count;
    }
    index.Clear();
    if (upperSide)
    {
        UISortMeeting::Side& mine = half->meeting->sides[1];
        mine.lastDepth = m;
        mine.done.store(1, std::memory_order_release);
        return n;
    }
    // Every item was the lower side's: an upper side taken meanwhile has nothing to hand over, but
    // still reads the items until it is done.
    if (pending && !UpperSideWasTaken(*half->upperState))
        half = nullptr;
    if (half != nullptr)
    {
        const UISortMeeting::Side& upper = half->meeting->sides[1];
        SpinUntil([&] { return upper.done.load(std::memory_order_acquire) != 0; });
        m = std::max(m, upper.lastDepth);
        UISortEntry* const entries = s.entries.data();
        const UISortEntry* const theirs = half->upper->entries.data();
        for (int32_t i = 0; i < n; ++i)
            if (entries[i].depth < 0)
                entries[i].depth = theirs[i].depth;
    }
    keys.Finish(m);
    int32_t* const order = feed.Order(n);
    if (OrderInOnePass(s.entries.data(), n, keys, s.keys, order, depthsOut))
        return n;
    SortEntriesByKey(s.entries, s.other, keys);
    const UISortEntry* const sorted = s.entries.data(); // the passes swap the two arrays
    for (int32_t i = 0; i < n; ++i)
    {
        order[i] = sorted[i].index;
        if (depthsOut != nullptr)
            depthsOut[i] = sorted[i].depth;
    }
    return n;
}

// One array of items, all there at once: the codes are their positions.
struct OneChunk
{
    const UISortItem* items;
    const UIInstruction* instructions;
    int32_t count;
    int32_t cellSize;
    UIOverlapExtent extent;
    int32_t* order;

    int32_t Chunks() const { return 1; }
    const UISortItem* Wait(int32_t, int32_t& n) const
    {
        n = count;
        return items;
    }
    bool Layout(UIOverlapExtent& out) const
    {
        out = extent;
        return true;
    }
    bool ExactExtent(UIOverlapExtent& out) const
    {
        out = extent;
        return true;
    }
    int32_t CellSize() const { return cellSize; }
    const UISortItem& Item(uint32_t code) const { return items[code]; }
    const UIInstruction& At(uint32_t code) const { return instructions[code]; }
    int32_t* Order(int32_t) const { return order; }
};

} // namespace

namespace
{
// Items of one array in chunks of `chunk`, the last of which brings the exact extent.
struct ChunkFeed
{
    const UISortItem* items;
    const UIInstruction* instructions;
    int32_t count, chunk, cellSize;
    UIOverlapExtent extent;
    const UIOverlapExtent* guess; // null: none
    int32_t* order;
    int32_t waited = -1;

    int32_t Chunks() const { return (count + chunk - 1) / chunk; }
    int32_t Position(uint32_t code) const { return int32_t(code >> kUIRecordBlockShift) * chunk + int32_t(code & kPlaceInChunk); }
    const UISortItem* Wait(int32_t r, int32_t& n)
    {
        waited = r;
        n = std::min(chunk, count - r * chunk);
        return items + size_t(r) * size_t(chunk);
    }
    bool Layout(UIOverlapExtent& out) const
    {
        out = guess != nullptr ? *guess : extent;
        return guess == nullptr;
    }
    bool ExactExtent(UIOverlapExtent& out) const
    {
        out = extent;
        return waited == Chunks() - 1;
    }
    int32_t CellSize() const { return cellSize; }
    const UISortItem& Item(uint32_t code) const { return items[Position(code)]; }
    const UIInstruction& At(uint32_t code) const { return instructions[Position(code)]; }
    int32_t* Order(int32_t) const { return order; }
};
} // namespace

UIDepthSort::UIDepthSort() : m_Scratch(VX_NEW(UISortScratch, kMemRenderer)), m_LastExtent(nullptr) {}

UIDepthSort::~UIDepthSort()
{
    VX_DELETE(m_Scratch, kMemRenderer);
    VX_DELETE(m_LastExtent, kMemRenderer);
}

void UIDepthSort::RememberExtent(const UIOverlapExtent& extent)
{
    if (m_LastExtent == nullptr)
        m_LastExtent = VX_NEW(UIOverlapExtent, kMemRenderer);
    *m_LastExtent = extent;
}

static UIOverlapExtent ExtentOfItems(const UISortItem* items, const UIInstruction* instructions, int32_t n)
{
    // A regular item's bounds are the box of its rect.
    UIOverlapExtent extent;
    for (int32_t i = 0; i < n; ++i)
        if (items[i].flags & kUISortRegular)
        {
            const Vector4f& a = items[i].rectA;
            extent.AddBox(a.x, a.y, -a.z, -a.w);
        }
        else
            extent.Add(instructions[i]);
    return extent;
}

void UIDepthSort::Order(const UISortItem* items, const UIInstruction* instructions, int32_t n, int32_t* order, int32_t cellSize, int32_t* depthsOut)
{
    OneChunk feed{items, instructions, std::max(n, 0), cellSize, ExtentOfItems(items, instructions, n), order};
    SortOrderOf(feed, *m_Scratch, depthsOut);
    RememberExtent(feed.extent);
}

void UIDepthSort::OrderInChunks(const UISortItem* items, const UIInstruction* instructions, int32_t n, int32_t chunk, int32_t* order, int32_t cellSize,
                                int32_t* depthsOut)
{
    n = std::max(n, 0);
    chunk = std::max({chunk, (n + kMaxJobRangeCount - 1) / kMaxJobRangeCount, 1});
    ChunkFeed feed{items, instructions, n, chunk, cellSize, ExtentOfItems(items, instructions, n), m_LastExtent, order};
    SortOrderOf(feed, *m_Scratch, depthsOut);
    for (int32_t i = 0; i < n; ++i)
        order[i] = feed.Position(uint32_t(order[i]));
    RememberExtent(feed.extent);
}

namespace
{
// The upper side of OrderInHalves, on a worker.
struct UpperHalfJob
{
    OneChunk feed;
    UISortScratch* scratch;
    UISortHalf half;
    std::atomic<uint8_t>* state;
};
void SortUpperHalfJob(void* userData)
{
    UpperHalfJob& job = *static_cast<UpperHalfJob*>(userData);
    if (TakeUpperSide(*job.state))
        SortOrderOf(job.feed, *job.scratch, nullptr, &job.half);
}
} // namespace

void UIDepthSort::OrderInHalves(const UISortItem* items, const UIInstruction* instructions, int32_t n, int32_t axis, float at, int32_t* order, int32_t cellSize,
                                int32_t* depthsOut)
{
    if (GetJobQueueThreadCount() < 1)
    {
        Order(items, instructions, n, order, cellSize, depthsOut);
        return;
    }
    OneChunk feed{items, instructions, std::max(n, 0), cellSize, ExtentOfItems(items, instructions, n), order};
    UISortMeeting meeting;
    std::atomic<uint8_t> state{kUISortUpperOpen};
    UISortScratch upper;
    UpperHalfJob job{feed, &upper, UISortHalf{1, axis, at, &meeting, nullptr, nullptr}, &state};
    JobFence fence;
    ScheduleJob(fence, &SortUpperHalfJob, &job);
    SpinUntil([&] { return state.load(std::memory_order_acquire) != kUISortUpperOpen; });
    const UISortHalf lower{0, axis, at, &meeting, &state, &upper};
    SortOrderOf(feed, *m_Scratch, depthsOut, &lower);
    SyncJobFence(fence);
    RememberExtent(feed.extent);
}

void SortItemOrder(const UISortItem* items, const UIInstruction* instructions, int32_t n, int32_t* order, int32_t cellSize, int32_t* depthsOut)
{
    UIDepthSort sort;
    sort.Order(items, instructions, n, order, cellSize, depthsOut);
}

void SortInstructionOrder(const UIInstruction* instructions, int32_t n, int32_t* order, int32_t cellSize, int32_t* depthsOut)
{
    std::vector<UISortItem> items(size_t(std::max(n, 0)));
    for (int32_t i = 0; i < n; ++i)
        items[size_t(i)] = MakeSortItem(instructions[i]);
    SortItemOrder(items.data(), instructions, n, order, cellSize, depthsOut);
}

void SortInstructions(const UIInstruction* instructions, int32_t n, UIInstruction* output, int32_t cellSize, int32_t* depthsOut)
{
    std::vector<int32_t> order(size_t(std::max(n, 0)));
    SortInstructionOrder(instructions, n, order.data(), cellSize, depthsOut);
    for (int32_t i = 0; i < n; ++i)
        output[i] = instructions[order[size_t(i)]];
}

ColorRGBA32 MakeCanvasTint(float canvasAlpha)
{
    const float a = std::floor(std::clamp(canvasAlpha, 0.0f, 1.0f) * 255.0f + 0.5f);
    return ColorRGBA32(255, 255, 255, uint8_t(a));
}

float CanvasGammaToLinear(float v)
{
    if (v <= 0.04045f)
        return v / 12.92f;
    if (v < 1.0f)
        return std::pow((v + 0.055f) / 1.055f, 2.4f);
    if (v == 1.0f)
        return 1.0f;
    return std::pow(v, 2.2f);
}

const UIDrawCallProperties& GetUIDrawCallProperties()
{
    // Resolved in place: a request made before the name registry starts is written back into
    // these words at its start-up.
    static UIDrawCallProperties s_Properties;
    static bool s_Requested = false;
    if (!s_Requested)
    {
        s_Requested = true;
        s_Properties.mainTex.Init("_MainTex");
        s_Properties.alphaTex.Init("_AlphaTex");
        s_Properties.mainTexTexelSize.Init("_MainTex_TexelSize");
        s_Properties.textureSampleAdd.Init("_TextureSampleAdd");
        s_Properties.useClipRect.Init("_UseClipRect");
        s_Properties.clipRect.Init("_ClipRect");
        s_Properties.guiZTestMode.Init("vexal_GUIZTestMode");
    }
    return s_Properties;
}

// From the draw call's first instruction, or its source: the fields have the same names.
template <class First>
static void FillDrawCallProperties(ShaderPropertySheet& sheet, const First& first)
{
    const UIDrawCallProperties& names = GetUIDrawCallProperties();
    sheet.Clear(true);
    sheet.SetTextureFromValues(FastTexturePropertyName(names.mainTex), TextureID{first.texture}, int(first.texelSize.z), int(first.texelSize.w), first.texelSize.x,
                               first.texelSize.y);
    sheet.SetVector(names.mainTexTexelSize, first.texelSize, 0);
    sheet.SetTextureFromValues(FastTexturePropertyName(names.alphaTex), TextureID{first.alphaTexture}, 0, 0, 0.0f, 0.0f);
    sheet.SetVector(names.textureSampleAdd, first.alpha8 ? Vector4f(1.0f, 1.0f, 1.0f, 0.0f) : Vector4f(0.0f, 0.0f, 0.0f, 0.0f), 0);
    sheet.SetFloat(names.useClipRect, 0, first.clip ? 1.0f : 0.0f);
    const Rectf& r = first.clipRect;
    sheet.SetVector(names.clipRect, first.clip ? Vector4f(r.x, r.y, r.x + r.width, r.y + r.height) : Vector4f(-kInfinity, -kInfinity, kInfinity, kInfinity), 0);
}

static UIDrawCall& TakeDrawCall(CanvasBatchData& data)
{
    if (size_t(data.drawCallsInUse) >= data.drawCalls.size())
        data.drawCalls.push_back(UIDrawCall());
    UIDrawCall& call = data.drawCalls[size_t(data.drawCallsInUse++)];
    // Reused only while no batch renderer still holds the sheet.
    if (call.properties != nullptr && call.properties->GetRefCount() >= 2)
    {
        call.properties->Release();
        call.properties = nullptr;
    }
    if (call.properties == nullptr)
        call.properties = VX_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    return call;
}

static bool BreaksDrawCall(const UIInstruction& first, const UIInstruction& next)
{
    if (next.placeholder || next.material != first.material || next.clip != first.clip || next.texture != first.texture || next.alpha8 != first.alpha8)
        return true;
    return first.clip && ClipRectsDiffer(first.clipRect, next.clipRect);
}

namespace
{
// The colour factors of the canvas tint, as a record's colour multiplier takes them.
struct TintFactors
{
    float rgb[3];
    bool linear;
    TintFactors(ColorRGBA32 tint, bool isLinear) : rgb{tint.r / 255.0f, tint.g / 255.0f, tint.b / 255.0f}, linear(isLinear)
    {
        if (linear)
            for (float& t : rgb)
                t = CanvasGammaToLinear(t);
    }
};

// The geometry record of an instruction drawn in a draw call from `baseVertex`; its mesh
// reference is the caller's to take. Inlined into both loops that write records: a call per
// record costs as much as a third of the record.
// `in` is the instruction or its source, `range` its draw range.
template <class In>
__attribute__((always_inline)) inline void WriteGeometryRecord(UIGeometryRecord& record, const In& in, const SubMesh& range, uint32_t baseVertex,
                                                               const TintFactors& tint)
{
    record.mesh = in.mesh;
    record.firstVertex = range.firstVertex;
    record.vertexCount = range.vertexCount;
    record.firstIndexByte = range.firstByte;
    record.indexCount = range.indexCount;
    record.elementMatrix = in.elementMatrix;
    record.baseVertex = int32_t(baseVertex);
    record.valid = 1;
    float rgb[3] = {in.color.r, in.color.g, in.color.b};
    if (tint.linear)
        for (float& v : rgb)
            v = CanvasGammaToLinear(v);
    record.colorMultiplier = ColorRGBAf(rgb[0] * tint.rgb[0], rgb[1] * tint.rgb[1], rgb[2] * tint.rgb[2], in.color.a * in.inheritedAlpha);
}

// Where batch forming leaves what each sorted instruction draws from: its geometry record
// written at once, each with a reference of its own.
struct WriteRecords
{
    UIGeometryRecord* records;
    TintFactors tint;
    UIMeshReferenceRun references{true};

    void Placeholder(int32_t i, uint32_t, uint32_t) { records[i] = UIGeometryRecord(); }
    template <class Run>
    void Accept(int32_t i, const Run& run, uint32_t baseVertex, uint32_t /*verticesBefore*/, uint32_t /*indicesBefore*/)
    {
        const UIInstruction& in = run.Instruction(i);
        WriteGeometryRecord(records[i], in, in.drawRange, baseVertex, tint);
        if (in.mesh != nullptr)
            references.Add(in.mesh);
    }
};

// The sorted run as batch forming reads it, each element fetched once per step: whole
// instructions...
template <class Sorted>
struct InstructionRun
{
    Sorted sorted;
    const UIInstruction& At(int32_t i) const { return sorted[i]; }
    static bool Placeholder(const UIInstruction& e) { return e.placeholder != 0; }
    static int32_t Material(const UIInstruction& e) { return e.material; }
    static bool Breaks(const UIInstruction& first, const UIInstruction& next) { return BreaksDrawCall(first, next); }
    static uint32_t Vertices(const UIInstruction& e) { return e.drawRange.vertexCount; }
    static uint32_t Indices(const UIInstruction& e) { return e.drawRange.indexCount; }
    const UIInstruction& Instruction(int32_t i) const { return sorted[i]; }
    static void Unite(MinMaxAABB& bounds, const UIInstruction& e) { UniteUIBounds(bounds, e.canvasBounds); }
};
template <class Sorted>
InstructionRun<Sorted> RunOf(const Sorted& sorted)
{
    return InstructionRun<Sorted>{sorted};
}

// ...or their sort items through the sort's order, the whole instruction read only for a draw
// call's properties. The bounds are the caller's: they do not depend on the order.
template <class Items, class Instructions>
struct ItemRun
{
    Items items;
    const int32_t* order;
    Instructions instructions;
    const UISortItem& At(int32_t i) const { return items[order[i]]; }
    static bool Placeholder(const UISortItem& e) { return (e.flags & kUISortPlaceholder) != 0; }
    static int32_t Material(const UISortItem& e) { return e.material; }
    // `first` is never a placeholder: the flags differ when `next` is one.
    static bool Breaks(const UISortItem& a, const UISortItem& b)
    {
        // The material and the texture side by side, compared as one word.
        static_assert(offsetof(UISortItem, texture) == offsetof(UISortItem, material) + 4, "material and texture adjacent");
        uint64_t pairA, pairB;
        std::memcpy(&pairA, &a.material, 8);
        std::memcpy(&pairB, &b.material, 8);
        if ((uint64_t((a.flags ^ b.flags) & (kUISortPlaceholder | kUISortClip | kUISortAlpha8)) | (pairA ^ pairB)) != 0)
            return true;
        return (a.flags & kUISortClip) && ClipRectsDiffer(a.clipRect, b.clipRect);
    }
    static uint32_t Vertices(const UISortItem& e) { return e.vertexCount; }
    static uint32_t Indices(const UISortItem& e) { return e.indexCount; }
    decltype(auto) Instruction(int32_t i) const { return instructions[order[i]]; }
    static void Unite(MinMaxAABB&, const UISortItem&) {}
};

template <class Run, class Records>
void FormBatchesOf(const Run& run, int32_t count, CanvasBatchData& data, Records& records)
{
    uint32_t indicesWritten = 0;
    uint32_t verticesWritten = 0;
    int32_t i = 0;
    while (i < count)
    {
        data.batches.push_back(UIBatch());
        UIBatch& batch = data.batches.back();
        if (run.Placeholder(run.At(i)))
        {
            batch.nested = 1;
            records.Placeholder(i, verticesWritten, indicesWritten);
            ++i;
            continue;
        }
        batch.material = run.Material(run.At(i));
        batch.firstDrawCall = data.drawCallsInUse;
        while (i < count && !run.Placeholder(run.At(i)) && run.Material(run.At(i)) == batch.material)
        {
            UIDrawCall& call = TakeDrawCall(data);
            const int32_t first = i;
            FillDrawCallProperties(*call.properties, run.Instruction(first));
            const auto& firstElement = run.At(first);
            const uint32_t baseVertex = verticesWritten;
            call.topology = kPrimitiveTriangles;
            call.firstIndexByte = 2 * indicesWritten;
            call.baseVertex = baseVertex;
            call.firstVertex = 0;
            // Counted here and stored when the call ends: the record writes could alias them.
            uint32_t callVertices = 0, callIndices = 0;
            for (; i < count; ++i)
            {
                const auto& element = run.At(i);
                if (i != first && run.Breaks(firstElement, element))
                    break;
                const uint32_t vertices = run.Vertices(element), indices = run.Indices(element);
                if (i != first && vertices + callVertices >= kMaxUIDrawCallVertices)
                    break;
                records.Accept(i, run, baseVertex, verticesWritten, indicesWritten);
                callVertices += vertices;
                callIndices += indices;
                verticesWritten += vertices;
                indicesWritten += indices;
                run.Unite(data.bounds, element);
            }
            call.vertexCount = callVertices;
            call.indexCount = callIndices;
            ++batch.drawCallCount;
        }
    }
}
} // namespace

void FormBatches(const UIInstruction* sorted, int32_t count, CanvasBatchData& data, UIGeometryRecord* records, ColorRGBA32 tint, bool linear)
{
    WriteRecords writer{records, TintFactors(tint, linear)};
    FormBatchesOf(RunOf(InPlace{sorted}), count, data, writer);
}

void FormBatches(const UIInstruction* instructions, const int32_t* order, int32_t count, CanvasBatchData& data, UIGeometryRecord* records, ColorRGBA32 tint,
                 bool linear)
{
    WriteRecords writer{records, TintFactors(tint, linear)};
    FormBatchesOf(RunOf(ThroughOrder<InPlace>{InPlace{instructions}, order}), count, data, writer);
}

void ReportOversizedDrawRanges(UIInstructionSource* sources, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        UIInstructionSource& s = sources[i];
        if (s.oversizeReported || s.placeholder)
            continue;
        for (int32_t d = 0; d < std::min(s.drawRangeCount, kMaxUIDrawRanges); ++d)
            if (s.drawRanges[d].vertexCount >= kMaxUIDrawCallVertices)
            {
                ErrorString(Format("A UI element's mesh range has %u vertices; one draw call holds at most %u. The range is not drawn.",
                                   s.drawRanges[d].vertexCount, kMaxUIDrawCallVertices - 1)
                                .c_str());
                s.oversizeReported = 1;
                break;
            }
    }
}

namespace
{
inline constexpr int64_t kMinSourcesPerGenerationJob = 1024;
inline constexpr int64_t kMinSourcesPerGenerationRange = 256;
// A place in a range is kept in the bits below kUIRecordBlockShift, and a source makes at most
// kMaxUIDrawRanges instructions.
inline constexpr int64_t kMaxSourcesPerRange = (int64_t(1) << kUIRecordBlockShift) / kMaxUIDrawRanges;

struct alignas(kJobRangeRecordAlignment) UIRangeResult
{
    int32_t count = 0;
    uint32_t vertices = 0;
    uint32_t indices = 0;
    MinMaxAABB bounds = EmptyUIBounds();
    MinMaxAABB drawnBounds = EmptyUIBounds(); // of the instructions that are not placeholders
    UIOverlapExtent extent;
};

static_assert(std::is_trivially_copyable_v<UIInstruction> && std::is_trivially_copyable_v<UIGeometryRecord>, "job buffers are left unconstructed");
} // namespace

// Everything one rebuild's jobs share. The batch data holds it between rebuilds and the fill
// while it runs; the last to let go frees it. The arrays keep their storage from one rebuild to
// the next.
//
// No instruction is copied whole: the sort and the batch forming run before the batch fence, so
// they read what they need beyond the sort items from the sources themselves; what the fill
// reads after the fence, the geometry records, is written where the instruction is made.
struct UIRebuildWorkspace
{
    std::atomic<int32_t> holders{1};
    UIInstructionSource* sources = nullptr; // its jobs mark the oversized ranges they report
    int32_t sourceCount = 0;
    UIBatchParameters parameters;
    ColorRGBA32 tint;
    bool linear = false;
    CanvasBatchData* data = nullptr;
    UIFillJobData* fill = nullptr;
    JobRange ranges[kMaxJobRangeCount];
    UIRangeResult results[kMaxJobRangeCount];
    int32_t rangeCount = 0;
    // Each generation range writes its valid instructions into blocks of its own, so that no one
    // has to count the draw ranges of every source before the ranges start: the sort item, the
    // geometry record (its base vertex left to batch forming) and the source of each. Left
    // unconstructed: every slot read was first written whole.
    dynamic_array<UISortItem> itemBlocks[kMaxJobRangeCount];
    dynamic_array<UIGeometryRecord> recordBlocks[kMaxJobRangeCount];
    dynamic_array<int32_t> sourceBlocks[kMaxJobRangeCount];
    // The ranges are taken in order, by the generation jobs and by the sort, which places each
    // range's items as soon as the range is done while the later ones are still being made: an
    // instruction stays in its range's blocks, named by its code (the range and its place).
    std::atomic<int32_t> nextRange{0};
    std::atomic<bool> sortTaken{false};
    // The fill's buffers are mapped: the fill may start beside batch forming.
    std::atomic<bool> mapped{false};
    std::atomic<uint8_t> rangeDone[kMaxJobRangeCount];
    bool combined = false; // the two below hold every range's
    MinMaxAABB combinedBounds = EmptyUIBounds();
    UIOverlapExtent combinedExtent;
    // The last rebuild's extent, which the sort lays its overlap index out for before this
    // rebuild's is known.
    UIOverlapExtent lastExtent;
    bool hasLastExtent = false;
    UISortScratch sort;
    // A large canvas's depth pass shared by two of its jobs (UISortHalf), planned on the main
    // thread from how the last rebuild's items crossed its middle lines; the upper side is taken
    // by the first job to start after the sort's, if it starts before the sort has to know.
    struct SortPlan
    {
        bool split = false;
        int32_t axis = 0;
        float at = 0.0f;
    } sortPlan;
    std::atomic<uint8_t> upperState{kUISortUpperOpen};
    UISortScratch upperSort;
    UISortMeeting meeting;
    UISortCrossings lastCrossings;
    bool hasLastCrossings = false;
    // The codes in draw order, and the base vertex of each one's draw call.
    dynamic_array<int32_t> order{kMemRenderer};
    dynamic_array<uint32_t> baseVertices{kMemRenderer};
    // The blocks' first records, once every range is done, for the fill.
    UIGeometryRecord* recordsOf[kMaxJobRangeCount];

    UIRebuildWorkspace()
    {
        for (int r = 0; r < kMaxJobRangeCount; ++r)
        {
            itemBlocks[r].set_memory_label(kMemRenderer);
            recordBlocks[r].set_memory_label(kMemRenderer);
            sourceBlocks[r].set_memory_label(kMemRenderer);
        }
    }
};

namespace
{
void DropWorkspace(void* workspace)
{
    UIRebuildWorkspace* w = static_cast<UIRebuildWorkspace*>(workspace);
    if (w != nullptr && w->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
        VX_DELETE(w, kMemRenderer);
}

// A source's first range and the fields after its eight draw ranges lie far apart, so a walk
// over the sources misses on several lines of each; asking for a later source's lines early
// overlaps those misses. The draw ranges past the first are left to be read when used.
inline void PrefetchSource(const UIInstructionSource& s)
{
    __builtin_prefetch(&s);
    __builtin_prefetch(reinterpret_cast<const char*>(&s.drawRanges[0]) + 63);
    const char* from = reinterpret_cast<const char*>(&s.drawRangeCount);
    const char* to = reinterpret_cast<const char*>(&s + 1);
    for (const char* line = from; line < to; line += 64)
        __builtin_prefetch(line);
}
constexpr int64_t kSourcesPrefetchedAhead = 4;

// Room for `more` entries after the first `count` of the block, growing it (and keeping those)
// when it has none: the block ends up as large as the largest range it served.
template <class T>
T* RoomInBlock(dynamic_array<T>& block, int32_t count, int32_t more)
{
    const size_t needed = size_t(count) + size_t(more);
    if (needed > block.capacity())
    {
        block.resize_uninitialized(size_t(count));
        block.reserve(std::max(needed, 2 * block.capacity()), false);
    }
    return block.data();
}

// The three blocks of a range, grown together.
struct RangeOutput
{
    UISortItem* items;
    UIGeometryRecord* records;
    int32_t* sources;

    RangeOutput(UIRebuildWorkspace& job, unsigned r, int32_t count, int32_t more)
        : items(RoomInBlock(job.itemBlocks[r], count, more)), records(RoomInBlock(job.recordBlocks[r], count, more)),
          sources(RoomInBlock(job.sourceBlocks[r], count, more))
    {
    }
};

// A placeholder stands for its nested canvas with no geometry: material 0, nothing to clip.
const SubMesh kNoDrawRange;
const Rectf kNoClipRect;

void GenerateRange(UIRebuildWorkspace& job, unsigned rangeIndex)
{
    const JobRange& range = job.ranges[rangeIndex];
    UIRangeResult& result = job.results[rangeIndex];
    RangeOutput out(job, rangeIndex, 0, int32_t(range.itemCount));
    UIMeshReferenceRun references(true);
    MaterialLookup materials;
    const TintFactors tint(job.tint, job.linear);
    const bool skipEmptyRects = job.parameters.skipEmptyRects != 0;
    // The bounds are finite (CanDraw lets no other through), so the lanes' min and max are
    // those of UniteUIBounds: of what is drawn, and of what the overlap index is laid out by.
    __m128 lowest = _mm_set1_ps(kInfinity), highest = _mm_set1_ps(-kInfinity);
    __m128 batchLowest = lowest, batchHighest = highest;
    double sumExtent = 0.0;
    int32_t batchable = 0;
    bool drawn = false;
    MinMaxAABB placeholders = EmptyUIBounds();
    const int64_t end = range.startIndex + range.itemCount;
    for (int64_t i = range.startIndex; i < end; ++i)
    {
        if (i + kSourcesPrefetchedAhead < end)
            PrefetchSource(job.sources[i + kSourcesPrefetchedAhead]);
        const UIInstructionSource& source = job.sources[i];
        const int32_t ranges = std::max(1, std::min(source.drawRangeCount, kMaxUIDrawRanges));
        // Reported here rather than in a pass of its own on the main thread: the ranges of one
        // source are its job's alone, and their lines are being read anyway.
        for (int32_t d = 0; d < std::min(source.drawRangeCount, kMaxUIDrawRanges); ++d)
            if (source.drawRanges[d].vertexCount >= kMaxUIDrawCallVertices)
            {
                ReportOversizedDrawRanges(&job.sources[i], 1);
                break;
            }
        // At least one place for each source still to come, so only a source of several draw
        // ranges can call for more.
        if (ranges > 1)
            out = RangeOutput(job, rangeIndex, result.count, ranges + int32_t(end - i - 1));
        for (int32_t d = 0; d < ranges; ++d)
        {
            const int32_t k = result.count;
            if (source.placeholder)
            {
                WriteSortItem(out.items[k], UISortItemFields{source.rectA, source.rectB, source.canvasBounds, 0, 0, kNoDrawRange, kNoClipRect, false, true, false,
                                                             false});
                out.records[k] = UIGeometryRecord();
                UniteUIBounds(placeholders, source.canvasBounds);
            }
            else
            {
                if (!CanDraw(source, d, skipEmptyRects, materials))
                    continue;
                const SubMesh& drawRange = source.drawRanges[d];
                WriteSortItem(out.items[k], UISortItemFields{source.rectA, source.rectB, source.canvasBounds, source.materials[d], uint32_t(source.texture), drawRange,
                                                             source.clipRect, source.flat != 0, false, source.clip != 0, source.alpha8 != 0});
                WriteGeometryRecord(out.records[k], source, drawRange, 0, tint);
                references.Add(source.mesh);
                result.vertices += drawRange.vertexCount;
                result.indices += drawRange.indexCount;
                drawn = true;
                const MinMaxAABB& b = source.canvasBounds;
                const __m128 low = _mm_setr_ps(b.min.x, b.min.y, b.min.z, 0.0f), high = _mm_setr_ps(b.max.x, b.max.y, b.max.z, 0.0f);
                lowest = _mm_min_ps(lowest, low);
                highest = _mm_max_ps(highest, high);
                if (source.flat && b.max.x >= b.min.x && b.max.y >= b.min.y)
                {
                    batchLowest = _mm_min_ps(batchLowest, low);
                    batchHighest = _mm_max_ps(batchHighest, high);
                    sumExtent += std::max(double(b.max.x) - b.min.x, double(b.max.y) - b.min.y);
                    ++batchable;
                }
            }
            out.sources[k] = int32_t(i);
            result.count = k + 1;
        }
    }
    if (drawn)
    {
        alignas(16) float lo[4], hi[4];
        _mm_store_ps(lo, lowest);
        _mm_store_ps(hi, highest);
        UniteUIBounds(result.drawnBounds, MinMaxAABB(Vector3f(lo[0], lo[1], lo[2]), Vector3f(hi[0], hi[1], hi[2])));
    }
    result.bounds = result.drawnBounds;
    UniteUIBounds(result.bounds, placeholders);
    if (batchable > 0)
    {
        alignas(16) float lo[4], hi[4];
        _mm_store_ps(lo, batchLowest);
        _mm_store_ps(hi, batchHighest);
        result.extent.sumExtent = sumExtent;
        result.extent.counted = batchable;
        result.extent.minX = lo[0];
        result.extent.minY = lo[1];
        result.extent.maxX = hi[0];
        result.extent.maxY = hi[1];
    }
    job.rangeDone[rangeIndex].store(1, std::memory_order_release);
}

// The generation ranges of `n` sources for `jobs` jobs. The sort waits for the first range before
// it places anything and then places the ranges in order, so the first is short and the later
// ones come as the sort gets to them: more ranges than jobs, each job generating until none is
// left. A range never holds more sources than its places can name (8 draw ranges each).
int32_t LayOutGenerationRanges(JobRange* ranges, int64_t n, int32_t jobs)
{
    if (n <= 0)
        return 0;
    int64_t count = jobs <= 1 ? 1 : std::min<int64_t>(kMaxJobRangeCount, std::max<int64_t>(jobs, n / kMinSourcesPerGenerationRange));
    count = std::max(count, (n + kMaxSourcesPerRange - 1) / kMaxSourcesPerRange);
    // The first range is half a share, the others split the rest, unless they would grow too
    // large for their places: then all are equal.
    int64_t first = count > 1 ? std::max<int64_t>(1, n / (2 * count - 1)) : n;
    int64_t rest = count > 1 ? (n - first + count - 2) / (count - 1) : 0;
    if (rest > kMaxSourcesPerRange)
        first = rest = (n + count - 1) / count;
    int64_t start = 0;
    int32_t r = 0;
    for (; start < n; ++r)
    {
        const int64_t size = std::min(r == 0 ? first : rest, n - start);
        ranges[r] = JobRange{start, size, 0};
        start += size;
    }
    for (int32_t k = 0; k < r; ++k)
        ranges[k].rangeCount = r;
    return r;
}

// Generates the next range not yet taken, if any.
bool GenerateNextRange(UIRebuildWorkspace& job)
{
    if (job.nextRange.load(std::memory_order_relaxed) >= job.rangeCount)
        return false;
    const int32_t r = job.nextRange.fetch_add(1, std::memory_order_relaxed);
    if (r >= job.rangeCount)
        return false;
    GenerateRange(job, unsigned(r));
    return true;
}

void SortRanges(UIRebuildWorkspace& job);
void SortUpperSide(UIRebuildWorkspace& job);

// The first generation job to run sorts: it places each range as soon as it is done, generating
// those nobody has taken yet itself. The others take whichever range comes next, as the sort may
// have taken their own, the first of them the upper side of a shared sort when one is planned.
// So the sort starts with the first hands free, whichever they are.
void GenerateInstructions(void* userData, unsigned)
{
    UIRebuildWorkspace& job = *static_cast<UIRebuildWorkspace*>(userData);
    if (!job.sortTaken.exchange(true, std::memory_order_relaxed))
    {
        SortRanges(job);
        return;
    }
    if (job.sortPlan.split && TakeUpperSide(job.upperState))
        SortUpperSide(job);
    while (GenerateNextRange(job))
    {
    }
}

// Until range r is done, a side of the sort generates ranges nobody has taken yet: when it has
// caught up, the ranges are made more slowly than it places them. One taken by another is being
// generated, so the wait is short, unless that thread lost its processor: the sort then yields
// now and again.
void WaitForRange(UIRebuildWorkspace& job, int32_t r)
{
    for (uint32_t spins = 1; job.rangeDone[r].load(std::memory_order_acquire) == 0; ++spins)
    {
        if (GenerateNextRange(job))
            continue;
        if (spins % 256 == 0)
            Thread::Yield();
        else
            SpinPause();
    }
}

// The bounds of the ranges that draw and the extent of all; each range must be done.
MinMaxAABB BoundsOfRanges(const UIRebuildWorkspace& job)
{
    MinMaxAABB bounds = EmptyUIBounds();
    for (int32_t r = 0; r < job.rangeCount; ++r)
        if (job.results[r].vertices != 0)
            UniteUIBounds(bounds, job.results[r].bounds);
    return bounds;
}
UIOverlapExtent ExtentOfRanges(const UIRebuildWorkspace& job)
{
    UIOverlapExtent extent;
    for (int32_t r = 0; r < job.rangeCount; ++r)
        extent.Unite(job.results[r].extent);
    return extent;
}

// The bounds and extent of every range, kept; each must be done.
void CombineRanges(UIRebuildWorkspace& job)
{
    if (job.combined)
        return;
    job.combinedBounds = BoundsOfRanges(job);
    job.combinedExtent = ExtentOfRanges(job);
    for (int32_t r = 0; r < job.rangeCount; ++r)
        job.recordsOf[r] = job.recordBlocks[r].data();
    job.combined = true;
}

bool AllRangesDone(const UIRebuildWorkspace& job)
{
    for (int32_t r = job.rangeCount - 1; r >= 0; --r)
        if (job.rangeDone[r].load(std::memory_order_acquire) == 0)
            return false;
    return true;
}

// The instruction a code names as the sort and the batch forming read it beyond its item:
// through its source, whose fields of the same names hold the same values. The blocks are
// read only once their ranges are done.
struct SourceAt
{
    const UIRebuildWorkspace* job;
    const UIInstructionSource& operator[](int32_t code) const
    {
        const uint32_t c = uint32_t(code);
        return job->sources[job->sourceBlocks[c >> kUIRecordBlockShift].data()[c & kPlaceInChunk]];
    }
};
struct ItemAt
{
    const UIRebuildWorkspace* job;
    const UISortItem& operator[](int32_t code) const
    {
        const uint32_t c = uint32_t(code);
        return job->itemBlocks[c >> kUIRecordBlockShift].data()[c & kPlaceInChunk];
    }
};

// The generation ranges as the chunks of the depth sort. The upper side of a shared sort reads
// the ranges' totals without keeping them: the lower side's feed does that.
struct RangeFeed
{
    UIRebuildWorkspace& job;
    bool combines;

    int32_t Chunks() const { return job.rangeCount; }
    const UISortItem* Wait(int32_t r, int32_t& count)
    {
        WaitForRange(job, r);
        count = job.results[r].count;
        return job.itemBlocks[r].data();
    }
    void WaitForAll()
    {
        for (int32_t r = 0; r < job.rangeCount; ++r)
            WaitForRange(job, r);
        if (combines)
            CombineRanges(job);
    }
    bool Layout(UIOverlapExtent& out)
    {
        if (job.hasLastExtent)
        {
            out = job.lastExtent;
            return false;
        }
        WaitForAll();
        out = job.combinedExtent;
        return true;
    }
    bool ExactExtent(UIOverlapExtent& out)
    {
        if (!AllRangesDone(job))
            return false;
        if (combines)
            CombineRanges(job);
        out = combines ? job.combinedExtent : ExtentOfRanges(job);
        return true;
    }
    int32_t CellSize()
    {
        WaitForAll();
        int32_t cell = kDefaultUISortingCell;
        const MinMaxAABB b = combines ? job.combinedBounds : BoundsOfRanges(job);
        if (!IsEmptyUIBounds(b))
        {
            cell = ComputeSortingCellSize(std::max(b.max.x - b.min.x, b.max.y - b.min.y), job.parameters.bucketFraction);
        }
        return std::max(cell, job.parameters.minimumCellSize);
    }
    const UISortItem& Item(uint32_t code) const { return ItemAt{&job}[int32_t(code)]; }
    const UIInstructionSource& At(uint32_t code) const { return SourceAt{&job}[int32_t(code)]; }
    int32_t* Order(int32_t n)
    {
        job.order.resize_uninitialized(size_t(n));
        return job.order.data();
    }
};

void SortRanges(UIRebuildWorkspace& job)
{
    RangeFeed feed{job, true};
    const UISortHalf half{0, job.sortPlan.axis, job.sortPlan.at, &job.meeting, &job.upperState, &job.upperSort};
    SortOrderOf(feed, job.sort, nullptr, job.sortPlan.split ? &half : nullptr, &job.lastCrossings);
    job.hasLastCrossings = true;
    feed.WaitForAll();
    job.lastExtent = job.combinedExtent;
    job.hasLastExtent = true;
}

void SortUpperSide(UIRebuildWorkspace& job)
{
    RangeFeed feed{job, false};
    const UISortHalf half{1, job.sortPlan.axis, job.sortPlan.at, &job.meeting, nullptr, nullptr};
    SortOrderOf(feed, job.upperSort, nullptr, &half);
}

// A fill is shared by one thread for each this many vertices, up to kMaxUIFillParts; fewer
// would cost more than they save.
constexpr uint32_t kVerticesPerFillPart = 4096;

// Where the rebuild's batch forming leaves what each sorted instruction draws from: only the
// base vertex of its draw call, and where each chunk of the fill starts, published as it goes.
// The fill reads the records through the order.
struct RememberBaseVertices
{
    uint32_t* baseVertices;
    UIFillJobData* fill; // null: no chunks
    int32_t nextChunkStart = 0;

    void ChunkAt(int32_t i, uint32_t verticesBefore, uint32_t indicesBefore)
    {
        if (fill == nullptr || i != nextChunkStart)
            return;
        const int32_t c = i / fill->chunkRecords;
        fill->chunkVertices[c] = verticesBefore;
        fill->chunkIndices[c] = indicesBefore;
        fill->formed.store(i, std::memory_order_release);
        nextChunkStart = i + fill->chunkRecords;
    }
    void Placeholder(int32_t i, uint32_t verticesBefore, uint32_t indicesBefore)
    {
        ChunkAt(i, verticesBefore, indicesBefore);
        baseVertices[i] = 0;
    }
    template <class Run>
    void Accept(int32_t i, const Run&, uint32_t baseVertex, uint32_t verticesBefore, uint32_t indicesBefore)
    {
        ChunkAt(i, verticesBefore, indicesBefore);
        baseVertices[i] = baseVertex;
    }
};

} // namespace

void FormBatchesOfItems(const UISortItem* items, const UIInstruction* instructions, const int32_t* order, int32_t count, CanvasBatchData& data,
                        uint32_t* baseVertices)
{
    RememberBaseVertices sink{baseVertices, nullptr};
    FormBatchesOf(ItemRun<const UISortItem*, InPlace>{items, order, InPlace{instructions}}, count, data, sink);
}

namespace
{
// The fill beside batch forming, once the main thread has mapped the buffers (the geometry job
// fills whatever is left).
void FillJob(void* userData, unsigned)
{
    UIRebuildWorkspace& job = *static_cast<UIRebuildWorkspace*>(userData);
    if (job.mapped.load(std::memory_order_acquire))
        FillCanvasChunks(*job.fill);
}

// Forms the batches and, for a large canvas, starts the fill beside it: jobs of its own fill the
// chunks batch forming has passed, and go on after it, beside the geometry job, which waits for
// them. So the batch fence is done once the batches are, and the canvas's wait on it ends while
// the fill goes on.
void FormJob(void* userData)
{
    UIRebuildWorkspace& job = *static_cast<UIRebuildWorkspace*>(userData);
    const int32_t count = int32_t(job.order.size());
    job.baseVertices.resize_uninitialized(size_t(count));
    uint32_t vertices = 0;
    for (int32_t r = 0; r < job.rangeCount; ++r)
        vertices += job.results[r].vertices;
    UIFillJobData& fill = *job.fill;
    const int32_t parts = int32_t(std::clamp<uint32_t>(vertices / kVerticesPerFillPart, 1, kMaxUIFillParts));
    fill.recordBlocks = job.recordsOf;
    fill.order = job.order.data();
    fill.baseVertices = job.baseVertices.data();
    fill.recordCount = count;
    fill.chunkRecords = parts > 1 ? std::max(kMinUIFillChunkRecords, (count + kMaxUIFillChunks - 1) / kMaxUIFillChunks) : std::max(count, 1);
    fill.chunkCount = (count + fill.chunkRecords - 1) / fill.chunkRecords;
    fill.formed.store(0, std::memory_order_relaxed);
    fill.nextChunk.store(0, std::memory_order_relaxed);
    if (parts > 1)
        ScheduleJobForEach(fill.besideForming, &FillJob, &job, uint32_t(parts - 1), nullptr);
    RememberBaseVertices sink{job.baseVertices.data(), &fill};
    FormBatchesOf(ItemRun<ItemAt, SourceAt>{ItemAt{&job}, job.order.data(), SourceAt{&job}}, count, *job.data, sink);
    fill.formed.store(count, std::memory_order_release);
    for (int32_t r = 0; r < job.rangeCount; ++r)
        UniteUIBounds(job.data->bounds, job.results[r].drawnBounds);
}
} // namespace

namespace
{
// Each side of a shared sort has at least this many items.
constexpr int32_t kMinItemsPerSortSide = 2048;

// The depth pass is shared when the last rebuild's items would have met at few places along
// the middle line of one axis (the one crossed less) of the extent the sort starts from.
UIRebuildWorkspace::SortPlan PlanSort(const UIRebuildWorkspace& job, int32_t jobs)
{
    UIRebuildWorkspace::SortPlan plan;
    const UISortCrossings& last = job.lastCrossings;
    if (jobs < 2 || !job.hasLastCrossings || !job.hasLastExtent || last.items < 2 * kMinItemsPerSortSide || job.lastExtent.counted == 0)
        return plan;
    const int32_t axis = last.across[1] < last.across[0] ? 1 : 0;
    if (int64_t(last.across[axis] + last.shared) * 32 > last.items)
        return plan;
    const UIOverlapExtent& e = job.lastExtent;
    plan.split = true;
    plan.axis = axis;
    plan.at = MiddleOf(e, axis);
    return plan;
}
} // namespace

void ScheduleBatchBuilding(CanvasBatchData& data, int32_t sourceCount, UIInstructionSource* sources, int32_t vertexTotal, int32_t indexTotal,
                           const UIBatchParameters& parameters, float canvasAlpha)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device != nullptr && data.geometryJobIndex >= 0)
        FinishGeometryJob(*device, uint32_t(data.geometryJobIndex));
    SyncJobFence(data.batchFence);
    data.batches.clear();
    data.drawCallsInUse = 0;
    data.bounds = EmptyUIBounds();
    EnsureCanvasBuffers(data, vertexTotal, indexTotal, parameters.channelFlags);
    if (sourceCount <= 0 || vertexTotal <= 0 || indexTotal <= 0 || device == nullptr)
        return;
    if (int64_t(sourceCount) > kMaxJobRangeCount * kMaxSourcesPerRange)
    {
        // An instruction's code names its range and its place there in 32 bits.
        ErrorString(Format("A canvas of %d UI elements is not drawn; at most %lld are.", sourceCount, (long long)(kMaxJobRangeCount * kMaxSourcesPerRange)).c_str());
        return;
    }
    GetUIDrawCallProperties(); // names resolved here, not on a worker

    // A workspace a fill still holds (one this batch data could not finish) is left to it.
    if (data.workspace != nullptr && data.workspace->holders.load(std::memory_order_acquire) != 1)
    {
        DropWorkspace(data.workspace);
        data.workspace = nullptr;
    }
    if (data.workspace == nullptr)
        data.workspace = VX_NEW(UIRebuildWorkspace, kMemRenderer);
    UIRebuildWorkspace* job = data.workspace;
    job->sources = sources;
    job->sourceCount = sourceCount;
    job->parameters = parameters;
    job->tint = MakeCanvasTint(canvasAlpha);
    job->linear = GetActiveColorSpace() == 1;
    job->data = &data;
    const int32_t jobs = CalculateJobCount(sourceCount, kMinSourcesPerGenerationJob);
    job->rangeCount = LayOutGenerationRanges(job->ranges, sourceCount, jobs);
    for (int32_t r = 0; r < job->rangeCount; ++r)
        job->results[r] = UIRangeResult();
    job->combinedBounds = EmptyUIBounds();
    job->combinedExtent = UIOverlapExtent();
    job->combined = false;
    job->nextRange.store(0, std::memory_order_relaxed);
    job->sortTaken.store(false, std::memory_order_relaxed);
    job->sortPlan = PlanSort(*job, jobs);
    job->upperState.store(kUISortUpperOpen, std::memory_order_relaxed);
    job->meeting.Reset();
    job->mapped.store(false, std::memory_order_relaxed);
    for (std::atomic<uint8_t>& done : job->rangeDone)
        done.store(0, std::memory_order_relaxed);

    UIFillJobData* fill = VX_NEW(UIFillJobData, kMemTempJobAlloc);
    job->holders.fetch_add(1, std::memory_order_relaxed);
    fill->resultOwner = job;
    fill->freeResult = &DropWorkspace;
    fill->linear = job->linear ? 1 : 0;
    fill->channelFlags = parameters.channelFlags;
    fill->stride = GetUIVertexStride(parameters.channelFlags);
    job->fill = fill;

    JobFence generated;
    ScheduleJobForEach(generated, &GenerateInstructions, job, uint32_t(jobs), nullptr);
    ScheduleJobDepends(data.batchFence, &FormJob, job, generated);
    fill->batchFence = data.batchFence;
    ScheduleCanvasFill(*device, data, fill, vertexTotal, indexTotal);
    job->mapped.store(true, std::memory_order_release); // the workspace outlives the fill
}

void CanvasBatchData::Release()
{
    for (UIDrawCall& call : drawCalls)
        if (call.properties != nullptr)
        {
            call.properties->Release();
            call.properties = nullptr;
        }
    if (geometryJobIndex >= 0)
        if (GfxDevice* device = GetUncheckedGfxDevice())
            FinishGeometryJob(*device, uint32_t(geometryJobIndex));
    SyncJobFence(batchFence);
    DropWorkspace(workspace);
    workspace = nullptr;
    ReleaseUIBufferPair(buffers);
    buffers = nullptr;
    batches.clear_dealloc();
    drawCalls.clear_dealloc();
    drawCallsInUse = 0;
}
} // namespace UI

#include "Runtime/2D/ColliderTiling.h"
#include <algorithm>
#include <cmath>
#include <vector>
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/Word.h"

SpriteTilingProperty SpriteTilingProperty::Zero()
{
    SpriteTilingProperty zero;
    zero.border = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    zero.pivot = zero.oldSize = zero.newSize = Vector2f(0.0f, 0.0f);
    zero.drawMode = 0;
    zero.adaptiveTiling = false;
    zero.adaptiveTilingThreshold = 0.0f;
    return zero;
}

bool SpriteTilingProperty::Differs(const SpriteTilingProperty& a, const SpriteTilingProperty& b)
{
    const bool same = a.border == b.border && a.pivot == b.pivot && a.oldSize == b.oldSize && a.newSize == b.newSize && a.drawMode == b.drawMode &&
                      a.adaptiveTiling == b.adaptiveTiling && std::fabs(a.adaptiveTilingThreshold - b.adaptiveTilingThreshold) <= 0.000001f;
    return !same;
}

namespace
{
typedef std::vector<Vector2f> Path;
typedef std::vector<Path> PathList;

constexpr float kInfinity = 1e30f;

float Sqr(const Vector2f& v) { return v.x * v.x + v.y * v.y; }
float Cross(const Vector2f& a, const Vector2f& b) { return a.x * b.y - a.y * b.x; }

// The old grid: the sprite's rectangle at its natural size around the pivot, cut by the border.
struct Grid
{
    float x[3], y[3]; // lower edges of the columns and rows
    explicit Grid(const SpriteTilingProperty& p)
    {
        const float xe0 = -p.pivot.x * p.oldSize.x, ye0 = -p.pivot.y * p.oldSize.y;
        x[0] = xe0;
        x[1] = p.border.x + xe0;
        x[2] = p.oldSize.x - p.border.z + xe0;
        y[0] = ye0;
        y[1] = p.border.y + ye0;
        y[2] = p.oldSize.y - p.border.w + ye0;
    }
    Vector2f Origin(int cell) const { return Vector2f(x[cell % 3], y[cell / 3]); }
    int CellOf(const Vector2f& p) const
    {
        const int row = p.y >= y[2] ? 2 : (p.y >= y[1] ? 1 : 0);
        const int column = p.x >= x[2] ? 2 : (p.x >= x[1] ? 1 : 0);
        return column + 3 * row;
    }
    // The cell's extent; the sprite's outer sides are open.
    Vector2f Clamp(int cell, const Vector2f& p) const
    {
        const int c = cell % 3, r = cell / 3;
        const float x0 = c == 0 ? -kInfinity : x[c], x1 = c == 2 ? kInfinity : x[c + 1];
        const float y0 = r == 0 ? -kInfinity : y[r], y1 = r == 2 ? kInfinity : y[r + 1];
        return Vector2f(std::clamp(p.x, x0, x1), std::clamp(p.y, y0, y1));
    }
};

bool OpenLeft(int cell) { return cell % 3 == 0; }
bool OpenRight(int cell) { return cell % 3 == 2; }
bool OpenBelow(int cell) { return cell / 3 == 0; }
bool OpenAbove(int cell) { return cell / 3 == 2; }

bool IntersectEdgeLine(const Vector2f& a, const Vector2f& b, const Vector2f& p0, const Vector2f& p1, Vector2f& out)
{
    const Vector2f edge = b - a, line = p1 - p0;
    const float cross = Cross(edge, line);
    if (std::fabs(cross) <= 0.000001f)
        return false;
    const float t = Cross(p0 - a, line) / cross;
    if (t < -0.00001f || t > 1.00001f)
        return false;
    out = a + edge * t;
    return true;
}

void AppendUnique(Path& path, const Vector2f& p)
{
    if (!path.empty() && (Sqr(p - path.back()) <= 0.0000000001f || Sqr(p - path.front()) <= 0.0000000001f))
        return;
    path.push_back(p);
}

// Cuts every path into the nine cells; each cell keeps one path per input path.
void SplitIntoCells(const Grid& grid, const std::vector<Path>& input, PathList regions[9], bool kept[9])
{
    for (int c = 0; c < 9; ++c)
        regions[c].assign(input.size(), Path());
    for (size_t n = 0; n < input.size(); ++n)
    {
        const Path& path = input[n];
        const size_t m = path.size();
        for (size_t e = 0; e < m; ++e)
        {
            const Vector2f a = path[(e + m - 1) % m], b = path[e];
            const int ca = grid.CellOf(a), cb = grid.CellOf(b);
            AppendUnique(regions[ca][n], a - grid.Origin(ca));
            if (ca == cb)
                continue;
            std::vector<Vector2f> collected[9];
            const int lo = std::min(ca, cb), hi = std::max(ca, cb);
            for (int row = lo / 3; row < hi / 3; ++row)
            {
                const float y = grid.y[row + 1];
                Vector2f hit;
                if (IntersectEdgeLine(a, b, Vector2f(0.0f, y), Vector2f(1.0f, y), hit))
                    for (int r : {row, row + 1})
                        for (int column = 0; column < 3; ++column)
                            collected[column + 3 * r].push_back(grid.Clamp(column + 3 * r, hit));
            }
            for (int column = lo % 3; column < hi % 3; ++column)
            {
                const float x = grid.x[column + 1];
                Vector2f hit;
                if (IntersectEdgeLine(a, b, Vector2f(x, 0.0f), Vector2f(x, 1.0f), hit))
                    for (int c : {column, column + 1})
                        for (int row = 0; row < 3; ++row)
                            collected[c + 3 * row].push_back(grid.Clamp(c + 3 * row, hit));
            }
            for (int cell = 0; cell < 9; ++cell)
            {
                std::stable_sort(collected[cell].begin(), collected[cell].end(), [&](const Vector2f& p, const Vector2f& q) { return Sqr(p - a) < Sqr(q - a); });
                for (const Vector2f& p : collected[cell])
                    AppendUnique(regions[cell][n], p - grid.Origin(cell));
            }
        }
    }
    for (int c = 0; c < 9; ++c)
        kept[c] = std::any_of(regions[c].begin(), regions[c].end(), [](const Path& p) { return p.size() > 1; });
}

struct TilingJob
{
    SpriteTilingPatch patches[9];
    PathList regions[9];
    bool regionKept[9];
    SpriteTilingProperty property;
    Polygon2D* output;
    float tolerance;
    int32_t minimumPoints;
    int32_t patchCount;
    PathList outputs[9];
    bool boxMode;
};

void AddCandidate(Path& out, std::vector<Vector2f>& earlier, const Vector2f& p, float tolerance)
{
    const float t2 = tolerance * tolerance;
    for (const Vector2f& q : out)
        if (Sqr(p - q) <= t2)
            return;
    for (const Vector2f& q : earlier)
        if (Sqr(p - q) <= t2)
            return;
    earlier.push_back(p);
    out.push_back(p);
}

// A whole tile scales the cell into the tile; what lies beyond the sprite keeps its distance.
float MapWhole(float q, float source, float tile, bool closedLow)
{
    const float d = q - source * 0.5f;
    const bool inside = q <= source && (q >= 0.0f || closedLow);
    const float offset = inside ? tile / source * d : std::copysign(tile * 0.5f + std::fabs(d) - source * 0.5f, d);
    return tile * 0.5f + offset;
}

void PlaceIntoTile(const TilingJob& job, const SpriteTilingPatch& patch, const Path& path, const Vector2f& tileCorner, const Vector2f& tileSize, float fx,
                   float fy, Path& out)
{
    const int cell = patch.cell;
    const Vector2f source = patch.sourceSize;
    const bool partial = fx < 1.0f || fy < 1.0f;
    const Vector2f visible(tileSize.x * fx, tileSize.y * fy);
    const float lowX = OpenLeft(cell) ? -kInfinity : 0.0f, lowY = OpenBelow(cell) ? -kInfinity : 0.0f;
    for (size_t k = 0; k < path.size(); ++k)
    {
        const Vector2f q = path[k];
        std::vector<Vector2f> earlier;
        if (!partial)
        {
            const Vector2f p(MapWhole(q.x, source.x, tileSize.x, !OpenLeft(cell)), MapWhole(q.y, source.y, tileSize.y, !OpenBelow(cell)));
            AddCandidate(out, earlier, tileCorner + p, job.tolerance);
            continue;
        }
        const Vector2f prev = path[(k + path.size() - 1) % path.size()];
        std::vector<Vector2f> candidates;
        if (q.x <= visible.x && q.y <= visible.y)
            candidates.push_back(Vector2f(std::max(q.x, lowX), std::max(q.y, lowY)));
        else if (OpenRight(cell) || OpenAbove(cell))
        {
            Vector2f c;
            for (int a = 0; a < 2; ++a)
            {
                const float low = a == 0 ? lowX : lowY;
                c[a] = q[a] > source[a] ? q[a] - std::max(source[a] - patch.targetSize[a], 0.0f) : std::clamp(q[a], low, visible[a]);
            }
            candidates.push_back(c);
        }
        auto clampVisible = [&](const Vector2f& p) { return Vector2f(std::clamp(p.x, lowX, visible.x), std::clamp(p.y, lowY, visible.y)); };
        if (!job.boxMode)
        {
            Vector2f hit;
            if (!OpenRight(cell) && IntersectEdgeLine(prev, q, Vector2f(visible.x, 0.0f), Vector2f(visible.x, 1.0f), hit))
                candidates.push_back(clampVisible(hit));
            if (!OpenAbove(cell) && IntersectEdgeLine(prev, q, Vector2f(0.0f, visible.y), Vector2f(1.0f, visible.y), hit))
                candidates.push_back(clampVisible(hit));
        }
        else
        {
            Vector2f c = q;
            if (!OpenLeft(cell))
                c.x = std::max(c.x, 0.0f);
            if (!OpenRight(cell))
                c.x = std::min(c.x, visible.x);
            if (!OpenBelow(cell))
                c.y = std::max(c.y, 0.0f);
            if (!OpenAbove(cell))
                c.y = std::min(c.y, visible.y);
            candidates.push_back(c);
        }
        std::stable_sort(candidates.begin(), candidates.end(), [&](const Vector2f& a, const Vector2f& b) { return Sqr(a - prev) < Sqr(b - prev); });
        for (const Vector2f& c : candidates)
            AddCandidate(out, earlier, tileCorner + c, job.tolerance);
    }
}

// Every tile of the patch, rows from the bottom, each row from the left; `visit` gets the
// tile's lower-left corner, its size and its visible fractions.
template <class Visit>
void ForEachTile(const TilingJob& job, const SpriteTilingPatch& patch, Visit visit)
{
    Vector2f tileSize;
    const Vector2f counts = ComputeTileCounts(patch, job.property.drawMode, job.property.adaptiveTiling, job.property.adaptiveTilingThreshold, tileSize);
    const bool adaptive = job.property.drawMode == kSpriteDrawModeTiled && job.property.adaptiveTiling;
    for (int j = 0; counts.y > float(j); ++j)
    {
        const float fy = !adaptive && counts.y - float(j) <= 1.0f ? counts.y - float(j) : 1.0f;
        for (int i = 0; counts.x > float(i); ++i)
        {
            const float fx = !adaptive && counts.x - float(i) <= 1.0f ? counts.x - float(i) : 1.0f;
            visit(patch.targetPosition + Vector2f(tileSize.x * float(i), tileSize.y * float(j)), tileSize, fx, fy);
        }
    }
}

void PlacePatch(void* data, unsigned index)
{
    TilingJob& job = *static_cast<TilingJob*>(data);
    const SpriteTilingPatch& patch = job.patches[index];
    if (!job.regionKept[patch.cell])
        return;
    PathList& out = job.outputs[patch.cell];
    ForEachTile(job, patch, [&](const Vector2f& corner, const Vector2f& tileSize, float fx, float fy) {
        for (const Path& path : job.regions[patch.cell])
        {
            Path placed;
            PlaceIntoTile(job, patch, path, corner, tileSize, fx, fy, placed);
            if (int32_t(placed.size()) >= job.minimumPoints)
                out.push_back(std::move(placed));
        }
    });
}

void AppendPath(Polygon2D& output, const Path& path)
{
    const size_t index = output.GetPathCount();
    output.SetPathCount(index + 1);
    output.SetPath(int32_t(index), path.data(), path.size());
}

void CombinePatches(void* data)
{
    TilingJob* job = static_cast<TilingJob*>(data);
    for (int32_t k = 0; k < job->patchCount; ++k)
        for (const Path& path : job->outputs[job->patches[k].cell])
            if (!path.empty())
                AppendPath(*job->output, path);
    VX_DELETE(job, kMemTempJobAlloc);
}

bool IsFinite(const SpriteTilingProperty& p)
{
    const float values[] = {p.border.x, p.border.y, p.border.z, p.border.w, p.pivot.x, p.pivot.y, p.oldSize.x, p.oldSize.y, p.newSize.x, p.newSize.y};
    return std::all_of(std::begin(values), std::end(values), [](float v) { return std::isfinite(v); });
}

// Lays out the new patches; false, with an error, when the layout cannot be tiled.
bool LayOutPatches(TilingJob& job)
{
    const SpriteTilingProperty& p = job.property;
    if (!IsFinite(p))
    {
        ErrorString(Format("Cannot tile the collider shape: the sprite size (%g, %g) or the renderer size (%g, %g) is not finite.", p.oldSize.x, p.oldSize.y,
                           p.newSize.x, p.newSize.y)
                        .c_str());
        return false;
    }
    ComputeNineSlicePatches(p.border, Vector2f(-p.pivot.x * p.newSize.x, -p.pivot.y * p.newSize.y), p.newSize, p.oldSize, job.patches, job.patchCount);
    for (int32_t k = 0; k < job.patchCount; ++k)
    {
        const Vector2f n = CountPatchTiles(job.patches[k], p.drawMode, p.adaptiveTiling, p.adaptiveTilingThreshold);
        if (!(n.x * n.y <= kMaxTilesPerPatch))
        {
            ErrorString(Format("Cannot tile the collider shape: a patch needs %g by %g tiles, more than %d.", n.x, n.y, int(kMaxTilesPerPatch)).c_str());
            return false;
        }
    }
    return true;
}

TilingJob* NewJob(const SpriteTilingProperty& property, Polygon2D& output, float tolerance, int32_t minimumPoints, bool boxMode)
{
    TilingJob* job = VX_NEW(TilingJob, kMemTempJobAlloc);
    job->property = property;
    job->output = &output;
    job->tolerance = tolerance;
    job->minimumPoints = minimumPoints;
    job->patchCount = 0;
    job->boxMode = boxMode;
    return job;
}
} // namespace

void TileColliderPolygon(JobFence& fence, const SpriteTilingProperty& property, int32_t minimumPoints, const Polygon2D& input, Polygon2D& output,
                         float tolerance)
{
    SyncJobFence(fence);
    output.Clear();
    TilingJob* job = NewJob(property, output, tolerance, minimumPoints, false);
    if (!LayOutPatches(*job) || job->patchCount == 0)
    {
        VX_DELETE(job, kMemTempJobAlloc);
        return;
    }
    std::vector<Path> paths;
    for (size_t i = 0; i < input.GetPathCount(); ++i)
        paths.emplace_back(input.GetPath(i).begin(), input.GetPath(i).end());
    SplitIntoCells(Grid(property), paths, job->regions, job->regionKept);
    ScheduleJobForEach(fence, &PlacePatch, job, uint32_t(job->patchCount), &CombinePatches);
    if (!fence.HasGroup())
    {
        // No job system: the same work on this thread.
        for (int32_t k = 0; k < job->patchCount; ++k)
            PlacePatch(job, unsigned(k));
        CombinePatches(job);
    }
}

namespace
{
constexpr float kDegenerate = 0.000001f;

// The old row (or column) of a box corner: a border of no size never holds it.
int BoxSpan(float v, const float lines[3], float farEdge, float lowBorder, float highBorder)
{
    if (v >= lines[2] && std::fabs(highBorder) > kDegenerate)
        return 2;
    if (v >= lines[1] && std::fabs(lines[1] - farEdge) > kDegenerate)
        return 1;
    return std::fabs(lowBorder) > kDegenerate ? 0 : 1;
}

int FindPatch(const TilingJob& job, int cell)
{
    for (int32_t k = 0; k < job.patchCount; ++k)
        if (job.patches[k].cell == cell)
            return k;
    return -1;
}

// A neighbour's patch for a cell the new layout dropped.
int SubstitutePatch(const TilingJob& job, int cell)
{
    static const int kNeighbours[9][2] = {{-1, -1}, {0, 2}, {-1, -1}, {6, 0}, {1, 7}, {8, 2}, {-1, -1}, {8, 6}, {-1, -1}};
    for (int n : kNeighbours[cell])
        if (n >= 0)
            if (int k = FindPatch(job, n); k >= 0)
                return k;
    return -1;
}

struct BoxCorner
{
    Vector2f point;
    int cell;
    int patch;
    bool inside[2];                   // strictly inside the centre span, per axis
    std::vector<Vector2f> placements; // one per tile of the patch, in tile order
    int tilesX, tilesY;               // the patch's tile grid, partial tiles counted
};

void PlaceBoxCorner(const TilingJob& job, const Grid& grid, BoxCorner& c)
{
    const SpriteTilingPatch& patch = job.patches[c.patch];
    const Path one{c.point - grid.Origin(patch.cell)};
    const Vector2f n = CountPatchTiles(patch, job.property.drawMode, job.property.adaptiveTiling, job.property.adaptiveTilingThreshold);
    c.tilesX = int(n.x);
    c.tilesY = int(n.y);
    ForEachTile(job, patch, [&](const Vector2f& corner, const Vector2f& tileSize, float fx, float fy) {
        Path placed;
        PlaceIntoTile(job, patch, one, corner, tileSize, fx, fy, placed);
        c.placements.push_back(placed.empty() ? corner : placed.front());
    });
}

void AppendBox(Polygon2D& output, float x0, float y0, float x1, float y1)
{
    const Path box{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    AppendPath(output, box);
}

void TileBox(void* data)
{
    TilingJob* job = static_cast<TilingJob*>(data);
    const SpriteTilingProperty& p = job->property;
    const Grid grid(p);
    const float topEdge = grid.y[0] + p.oldSize.y, rightEdge = grid.x[0] + p.oldSize.x;
    BoxCorner corners[2];
    corners[0].point = job->regions[0][0][0];
    corners[1].point = job->regions[0][0][1];
    for (BoxCorner& c : corners)
    {
        const int row = BoxSpan(c.point.y, grid.y, topEdge, p.border.y, p.border.w);
        const int column = BoxSpan(c.point.x, grid.x, rightEdge, p.border.x, p.border.z);
        c.cell = column + 3 * row;
        c.patch = FindPatch(*job, c.cell);
    }
    for (int k = 0; k < 2; ++k)
        if (corners[k].patch < 0)
            corners[k].patch = corners[k].cell == 1 || corners[k].cell == 3 || corners[k].cell == 4 || corners[k].cell == 5 || corners[k].cell == 7
                                   ? SubstitutePatch(*job, corners[k].cell)
                                   : FindPatch(*job, corners[1 - k].cell);
    const Vector2f lo = corners[0].point, hi = corners[1].point;
    const bool bothMiddleRow = corners[0].cell / 3 == 1 && corners[1].cell / 3 == 1;
    const bool bothMiddleColumn = corners[0].cell % 3 == 1 && corners[1].cell % 3 == 1;
    const bool outsideRows = bothMiddleRow && (hi.y < grid.y[1] || lo.y > grid.y[2]);
    const bool outsideColumns = bothMiddleColumn && (hi.x < grid.x[1] || lo.x > grid.x[2]);
    if ((corners[0].patch < 0 && corners[1].patch < 0) || outsideRows || outsideColumns)
    {
        VX_DELETE(job, kMemTempJobAlloc);
        return;
    }
    for (int k = 0; k < 2; ++k)
        if (corners[k].patch < 0)
            corners[k].patch = corners[1 - k].patch;

    for (BoxCorner& c : corners)
    {
        if (c.cell / 3 == 1)
            c.point.y = std::clamp(c.point.y, grid.y[1], grid.y[2]);
        if (c.cell % 3 == 1)
            c.point.x = std::clamp(c.point.x, grid.x[1], grid.x[2]);
        c.inside[0] = c.point.x > grid.x[1] && c.point.x < grid.x[2];
        c.inside[1] = c.point.y > grid.y[1] && c.point.y < grid.y[2];
        PlaceBoxCorner(*job, grid, c);
    }
    BoxCorner &ll = corners[0], &ur = corners[1];
    const bool llAll = ll.inside[0] || ll.inside[1], urAll = ur.inside[0] || ur.inside[1];
    if (p.drawMode != kSpriteDrawModeTiled || (!llAll && !urAll))
    {
        const Vector2f a = ll.placements.front(), b = ur.placements.back();
        AppendBox(*job->output, a.x, a.y, b.x, b.y);
        VX_DELETE(job, kMemTempJobAlloc);
        return;
    }

    // One box per tile of the larger grid.
    const SpriteTilingPatch &llPatch = job->patches[ll.patch], &urPatch = job->patches[ur.patch];
    Vector2f llTile, urTile;
    ComputeTileCounts(llPatch, p.drawMode, p.adaptiveTiling, p.adaptiveTilingThreshold, llTile);
    ComputeTileCounts(urPatch, p.drawMode, p.adaptiveTiling, p.adaptiveTilingThreshold, urTile);
    const int rows = std::max(ll.tilesY, ur.tilesY), columns = std::max(ll.tilesX, ur.tilesX);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
        {
            const bool inLL = r < ll.tilesY && c < ll.tilesX, inUR = r < ur.tilesY && c < ur.tilesX;
            Vector2f lower(urPatch.targetPosition.x + urTile.x * float(c), urPatch.targetPosition.y + urTile.y * float(r));
            if (inLL && (llAll || (r == 0 && c == 0)))
                lower = ll.placements[size_t(r * ll.tilesX + c)];
            Vector2f upper(llPatch.targetPosition.x + llTile.x * float(c + 1), llPatch.targetPosition.y + llTile.y * float(r + 1));
            for (int a = 0; a < 2; ++a)
            {
                const bool last = a == 0 ? c == columns - 1 : r == rows - 1;
                if (inUR && ((urAll && ur.inside[a]) || last))
                    upper[a] = ur.placements[size_t(r * ur.tilesX + c)][a];
            }
            AppendBox(*job->output, lower.x, lower.y, upper.x, upper.y);
        }
    VX_DELETE(job, kMemTempJobAlloc);
}
} // namespace

void TileColliderBox(JobFence& fence, const SpriteTilingProperty& property, const Vector2f& lowerLeft, const Vector2f& upperRight, Polygon2D& output,
                     float tolerance)
{
    SyncJobFence(fence);
    output.Clear();
    TilingJob* job = NewJob(property, output, tolerance, 1, true);
    if (!LayOutPatches(*job) || job->patchCount == 0)
    {
        VX_DELETE(job, kMemTempJobAlloc);
        return;
    }
    job->regions[0].assign(1, Path{lowerLeft, upperRight}); // the two corners travel in the record
    ScheduleJob(fence, &TileBox, job);
    if (!fence.HasGroup())
        TileBox(job); // no job system: the same work on this thread
}

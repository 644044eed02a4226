#include "Runtime/2D/SpriteOutlineGenerator.h"
#include <algorithm>
#include <cmath>
#include <cstring>

// ---- grid ----

void OutlineGrid::Resize(int32_t width, int32_t height)
{
    m_Width = width;
    m_Height = height;
    m_Bits.assign((size_t(width) * size_t(height) + 31) / 32, 0u);
}

bool OutlineGrid::Get(int32_t x, int32_t y) const
{
    if (!Inside(x, y))
        return false;
    const size_t i = size_t(x) + size_t(y) * size_t(m_Width);
    return (m_Bits[i / 32] >> (i % 32)) & 1u;
}

void OutlineGrid::Set(int32_t x, int32_t y)
{
    if (Inside(x, y))
    {
        const size_t i = size_t(x) + size_t(y) * size_t(m_Width);
        m_Bits[i / 32] |= 1u << (i % 32);
    }
}

void OutlineGrid::Toggle(int32_t x, int32_t y)
{
    if (Inside(x, y))
    {
        const size_t i = size_t(x) + size_t(y) * size_t(m_Width);
        m_Bits[i / 32] ^= 1u << (i % 32);
    }
}

void OutlineGrid::Clear(int32_t x, int32_t y)
{
    if (Inside(x, y))
    {
        const size_t i = size_t(x) + size_t(y) * size_t(m_Width);
        m_Bits[i / 32] &= ~(1u << (i % 32));
    }
}

bool OutlineGrid::FindFirst(int32_t& x, int32_t& y) const
{
    for (size_t w = 0; w < m_Bits.size(); ++w)
        if (m_Bits[w] != 0)
        {
            const size_t i = w * 32 + size_t(__builtin_ctz(m_Bits[w]));
            x = int32_t(i % size_t(m_Width));
            y = int32_t(i / size_t(m_Width));
            return true;
        }
    return false;
}

// ---- helpers ----

namespace
{
const int32_t kDirections[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};

int DirectionOf(int32_t dx, int32_t dy)
{
    for (int d = 0; d < 8; ++d)
        if (kDirections[d][0] == dx && kDirections[d][1] == dy)
            return d;
    return -1;
}

struct P2
{
    float x, y;
};
P2 operator-(P2 a, P2 b) { return {a.x - b.x, a.y - b.y}; }
P2 operator+(P2 a, P2 b) { return {a.x + b.x, a.y + b.y}; }
P2 operator*(P2 a, float s) { return {a.x * s, a.y * s}; }
float Cross(P2 a, P2 b) { return a.x * b.y - a.y * b.x; }
float DotP(P2 a, P2 b) { return a.x * b.x + a.y * b.y; }
P2 Pos(const SpriteOutlinePoint& p) { return {p.x, p.y}; }
P2 Normal(const SpriteOutlinePoint& p) { return {p.nx, p.ny}; }

P2 RightNormal(P2 a, P2 b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length <= 1e-5f)
        return {0.0f, 0.0f};
    return {dy / length, -dx / length};
}

void ComputeNormal(std::vector<SpriteOutlinePoint>& pts, size_t i)
{
    const size_t n = pts.size();
    const P2 prev = Pos(pts[(i + n - 1) % n]), cur = Pos(pts[i]), next = Pos(pts[(i + 1) % n]);
    const P2 sum = RightNormal(prev, cur) + RightNormal(cur, next);
    const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y);
    if (length <= 1e-5f)
        pts[i].nx = pts[i].ny = 0.0f;
    else
    {
        pts[i].nx = sum.x / length;
        pts[i].ny = sum.y / length;
    }
}

uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

// Within a few units in the last place of `reference`.
bool NearBits(float k, float reference)
{
    const int64_t d = int64_t(FloatBits(k)) - int64_t(FloatBits(reference));
    return d > -11 && d < 11;
}

float TurnValue(P2 p, P2 c, P2 n) { return Cross(n - p, c - p); }

int32_t TurnSign(P2 p, P2 c, P2 n)
{
    const float s = TurnValue(p, c, n);
    if (s > 0.0f || (s == 0.0f && (n.y > p.y || (n.y == p.y && n.x < p.x))))
        return 1;
    return -1;
}

void ComputeRemovalCost(std::vector<SpriteOutlinePoint>& pts, size_t i)
{
    const size_t n = pts.size();
    SpriteOutlinePoint& point = pts[i];
    const SpriteOutlinePoint& before = pts[(i + n - 1) % n];
    const SpriteOutlinePoint& after = pts[(i + 1) % n];
    const P2 P = Pos(before), C = Pos(point), N = Pos(after);
    const float s = TurnValue(P, C, N);
    if (point.sign == 1)
    {
        if (n < 3)
            return;
        point.removalCost = s >= 0.0f ? s : -1.0f;
        point.pushDistance = 0.0f;
        return;
    }
    if (n <= 4)
        return;
    point.removalCost = -1.0f;
    point.pushDistance = 0.0f;
    const P2 nP = Normal(before), nN = Normal(after);
    const float k = DotP(nP, nN);
    if (k < 0.0f || k == 0.0f || NearBits(k, 0.0f) || NearBits(k, 1.0f))
        return;
    const float a = Cross(nN, nP);
    const float b = Cross(N - P, nP) - Cross(nN - nP, C - P);
    const float c = -Cross(N - P, C - P);
    float d;
    if (std::fabs(a) < 1e-5f)
    {
        if (std::fabs(b) <= 1e-5f)
            return;
        d = -c / b;
    }
    else
    {
        const float disc = b * b - 4.0f * a * c;
        if (disc < 0.0f)
            return;
        const float root = std::sqrt(disc);
        const float r1 = 0.5f / a * (-b + root), r2 = 0.5f / a * (-b - root);
        d = r1 > 0.0f && r2 > 0.0f ? std::min(r1, r2) : std::max(r1, r2);
    }
    if (!(d >= 0.0f))
        return;
    const P2 PP = Pos(pts[(i + n - 2) % n]), NN = Pos(pts[(i + 2) % n]);
    const P2 P1 = P + nP * d, N1 = N + nN * d;
    point.pushDistance = d;
    point.removalCost = Cross(N1 - C, N - C) + Cross(C - P1, P - P1) + Cross(P1 - PP, P - PP) + Cross(NN - N1, N - N1);
}

bool SegmentCrossesOutline(P2 s0, P2 s1, const std::vector<SpriteOutlinePoint>& pts)
{
    const size_t n = pts.size();
    for (size_t i = 0; i < n; ++i)
    {
        const P2 e0 = Pos(pts[i]), e1 = Pos(pts[(i + 1) % n]);
        auto same = [](P2 a, P2 b) { return a.x == b.x && a.y == b.y; };
        if (same(s0, e0) || same(s0, e1) || same(s1, e0) || same(s1, e1))
            continue;
        const float D = (e1.y - e0.y) * (s1.x - s0.x) - (e1.x - e0.x) * (s1.y - s0.y);
        if (std::fabs(D) < 1e-5f)
            continue;
        const float na = (e1.x - e0.x) * (s0.y - e0.y) - (e1.y - e0.y) * (s0.x - e0.x);
        const float nb = (s0.y - e0.y) * (s1.x - s0.x) - (s0.x - e0.x) * (s1.y - s0.y);
        const double ua = double(na) / double(D), ub = double(nb) / double(D);
        if (ua >= 0.0 && ua <= 1.0 && ub >= 0.0 && ub <= 1.0)
            return true;
    }
    return false;
}

// Removes the cheapest removable point; false when none can go.
bool RemoveOnePoint(SpriteOutline& outline)
{
    std::vector<SpriteOutlinePoint>& pts = outline.points;
    const size_t n = pts.size();
    if (n < 5)
        return false;
    for (;;)
    {
        size_t best = n;
        float bestValue = 0.0f;
        for (size_t i = 0; i < n; ++i)
            if (pts[i].removalCost >= 0.0f && (best == n || pts[i].removalCost + pts[i].accumulatedCost < bestValue))
            {
                best = i;
                bestValue = pts[i].removalCost + pts[i].accumulatedCost;
            }
        if (best == n)
            return false;
        const size_t ip = (best + n - 1) % n, in = (best + 1) % n, ipp = (best + n - 2) % n, inn = (best + 2) % n;
        SpriteOutlinePoint& c = pts[best];
        std::vector<int32_t> queued;
        if (c.sign == -1)
        {
            const P2 P1 = Pos(pts[ip]) + Normal(pts[ip]) * c.pushDistance, N1 = Pos(pts[in]) + Normal(pts[in]) * c.pushDistance;
            if (SegmentCrossesOutline(Pos(pts[ipp]), P1, pts) || SegmentCrossesOutline(P1, N1, pts) || SegmentCrossesOutline(N1, Pos(pts[inn]), pts))
            {
                c.removalCost = -1.0f;
                continue;
            }
            pts[ip].x = P1.x;
            pts[ip].y = P1.y;
            pts[in].x = N1.x;
            pts[in].y = N1.y;
            queued = {int32_t(ipp), int32_t(ip), int32_t(in), int32_t(inn)};
        }
        else
        {
            if (SegmentCrossesOutline(Pos(pts[ip]), Pos(pts[in]), pts))
            {
                c.removalCost = -1.0f;
                continue;
            }
            queued = {int32_t(best), int32_t(in)};
        }
        pts[ip].accumulatedCost += c.removalCost;
        pts[in].accumulatedCost += c.removalCost;
        pts.erase(pts.begin() + std::ptrdiff_t(best));
        for (int32_t q : queued)
            outline.pendingIndices.push_back(q > int32_t(best) ? q - 1 : q);
        return true;
    }
}

float DistanceToSegment(P2 q, P2 a, P2 b)
{
    const P2 ab = b - a, aq = q - a;
    const float t = DotP(ab, aq);
    P2 d;
    if (t <= 0.0f)
        d = aq;
    else if (t >= DotP(ab, ab))
        d = q - b;
    else
    {
        const float cross = Cross(ab, aq);
        return std::fabs(cross) / std::sqrt(DotP(ab, ab));
    }
    return std::sqrt(DotP(d, d));
}

// One Sutherland-Hodgman pass; `inside` tells the kept side and `cross` the crossing.
template <class Inside, class Crossing>
void ClipPass(std::vector<SpriteOutlinePoint>& pts, Inside inside, Crossing crossing)
{
    std::vector<SpriteOutlinePoint> out;
    const size_t n = pts.size();
    for (size_t i = 0; i < n; ++i)
    {
        const SpriteOutlinePoint& cur = pts[i];
        const SpriteOutlinePoint& next = pts[(i + 1) % n];
        const bool ci = inside(cur), ni = inside(next);
        if (ci && ni)
            out.push_back(next);
        else if (ci)
            out.push_back(crossing(cur, next));
        else if (ni)
        {
            out.push_back(crossing(next, cur));
            out.push_back(next);
        }
    }
    pts.swap(out);
}

SpriteOutlinePoint At(const SpriteOutlinePoint& like, double x, double y)
{
    SpriteOutlinePoint p = like;
    p.x = float(x);
    p.y = float(y);
    return p;
}

// Through the inside end (x1, y1) and the other end.
SpriteOutlinePoint CrossX(const SpriteOutlinePoint& in, const SpriteOutlinePoint& other, float X)
{
    const float k = (other.y - in.y) / (other.x - in.x);
    const double intercept = double(in.y) - double(k) * double(in.x);
    return At(in, X, intercept + double(k) * double(X));
}

SpriteOutlinePoint CrossY(const SpriteOutlinePoint& in, const SpriteOutlinePoint& other, float Y)
{
    const float k = (other.y - in.y) / (other.x - in.x);
    if (!std::isfinite(k))
        return At(in, in.x, Y);
    const double intercept = double(in.y) - double(k) * double(in.x);
    return At(in, (double(Y) - intercept) / double(k), Y);
}
} // namespace

// ---- generation ----

void SpriteOutlineGenerator::BuildGrids(const uint8_t* pixels, int32_t width, int32_t height, uint32_t alphaTolerance, int32_t extrusion)
{
    const size_t count = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
    std::vector<uint8_t> solid(count);
    for (size_t i = 0; i < count; ++i)
        solid[i] = pixels[i * 4 + 3] > alphaTolerance;
    if (width > 0 && height > 0)
    {
        // City-block distance to the nearest solid pixel, in two passes.
        std::vector<int32_t> distance(count);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
            {
                const size_t i = size_t(x) + size_t(y) * size_t(width);
                if (solid[i])
                {
                    distance[i] = 0;
                    continue;
                }
                int32_t d = width + height;
                if (x > 0)
                    d = std::min(d, distance[i - 1] + 1);
                if (y > 0)
                    d = std::min(d, distance[i - size_t(width)] + 1);
                distance[i] = d;
            }
        for (int32_t y = height - 1; y >= 0; --y)
            for (int32_t x = width - 1; x >= 0; --x)
            {
                const size_t i = size_t(x) + size_t(y) * size_t(width);
                if (y + 1 < height)
                    distance[i] = std::min(distance[i], distance[i + size_t(width)] + 1);
                if (x + 1 < width)
                    distance[i] = std::min(distance[i], distance[i + 1] + 1);
            }
        for (size_t i = 0; i < count; ++i)
            solid[i] = distance[i] <= extrusion;
    }
    m_Reference.Resize(width + 1, height + 1);
    m_Working.Resize(width + 1, height + 1);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (solid[size_t(x) + size_t(y) * size_t(width)])
                for (OutlineGrid* g : {&m_Reference, &m_Working})
                {
                    g->Set(x, y);
                    g->Set(x + 1, y + 1);
                    g->Set(x, y + 1);
                    g->Set(x + 1, y);
                }
}

bool SpriteOutlineGenerator::TraceContour(std::vector<OutlineCorner>& contour, float& signedArea, bool& outer)
{
    contour.clear();
    signedArea = 0.0f;
    OutlineCorner start;
    if (!m_Working.FindFirst(start.x, start.y))
        return false;
    outer = m_Reference.Get(start.x, start.y);
    OutlineCorner prev{start.x - 1, start.y}, cur = start;
    // Every corner is visited at most a few times; the cap only guards a broken grid.
    const size_t limit = size_t(m_Working.GetWidth()) * size_t(m_Working.GetHeight()) * 4 + 8;
    while (contour.size() < limit)
    {
        contour.push_back(cur);
        const int b = DirectionOf(prev.x - cur.x, prev.y - cur.y);
        bool found = false;
        OutlineCorner next{};
        for (int k = 1; k <= 8 && !found; ++k)
        {
            const int d = (b + k) % 8;
            next = OutlineCorner{cur.x + kDirections[d][0], cur.y + kDirections[d][1]};
            found = m_Working.Get(next.x, next.y);
        }
        if (!found)
            break;
        signedArea += float(cur.x * next.y - cur.y * next.x) / 2.0f;
        prev = cur;
        cur = next;
        if (cur == start)
            break;
    }

    // Consume: invert everything the contour encloses, then remove the contour itself.
    const int32_t x0 = contour[0].x;
    int32_t yPrev = contour.back().y;
    size_t i = 0;
    while (i < contour.size())
    {
        size_t j = i;
        while (j + 1 < contour.size() && contour[j + 1].y == contour[i].y)
            ++j;
        const int32_t y = contour[i].y;
        const int32_t firstX = contour[i].x, lastX = contour[j].x;
        const int32_t x = (lastX > firstX && yPrev < y) || (lastX < firstX && yPrev > y) ? lastX : firstX;
        const int32_t lo = std::min(x, x0), hi = std::max(x, x0);
        const int toggles = j + 1 < contour.size() && contour[j + 1].y == yPrev ? 2 : 1;
        for (int t = 0; t < toggles; ++t)
            for (int32_t px = lo; px < hi; ++px)
                m_Working.Toggle(px, y);
        yPrev = y;
        i = j + 1;
    }
    for (const OutlineCorner& c : contour)
        m_Working.Clear(c.x, c.y);
    return true;
}

void SpriteOutlineGenerator::BuildOutline(const std::vector<OutlineCorner>& contour, SpriteOutline& out, float normalOffset)
{
    const size_t n = contour.size();
    std::vector<size_t> breaks{0};
    if (n > 2)
    {
        bool open = false;
        int first = -1;
        uint8_t used = 0;
        for (size_t i = 0; i < n; ++i)
        {
            const OutlineCorner& a = contour[i];
            const OutlineCorner& b = contour[(i + 1) % n];
            const int d = DirectionOf(b.x - a.x, b.y - a.y);
            if (d < 0)
                continue; // a zero-length step
            if (!open)
            {
                open = true;
                first = d;
                used = uint8_t(1u << d);
                continue;
            }
            used |= uint8_t(1u << d);
            const bool nearFirst = d == first || d == (first + 1) % 8 || d == (first + 7) % 8;
            if (!nearFirst || __builtin_popcount(used) > 2)
            {
                used = 0;
                breaks.push_back(i);
                open = false;
            }
        }
    }

    // Subdivide each run until the staircase lies within half a step of its chord.
    std::vector<size_t> kept;
    auto reduce = [&](auto& self, size_t i0, size_t i1) -> void {
        if (i1 == i0 || i1 == i0 + 1)
        {
            kept.push_back(i1 % n);
            return;
        }
        const OutlineCorner A = contour[i0 % n], B = contour[i1 % n];
        const float bx = float(B.x - A.x), by = float(B.y - A.y);
        size_t split = i0;
        float largest = 0.0f;
        for (size_t j = i0 + 1; j <= i1; ++j)
        {
            const OutlineCorner P = contour[j % n];
            const float v = std::fabs(bx * float(P.y - A.y) - by * float(P.x - A.x));
            if (v > largest)
            {
                largest = v;
                split = j;
            }
        }
        if (largest <= std::max(std::fabs(bx), std::fabs(by)) / 2.0f)
        {
            kept.push_back(i1 % n);
            return;
        }
        self(self, i0, split);
        self(self, split, i1);
    };
    for (size_t k = 0; k < breaks.size(); ++k)
    {
        const size_t i0 = breaks[k];
        size_t i1 = breaks[(k + 1) % breaks.size()];
        if (breaks.size() > 1 && i1 <= i0)
            i1 += n;
        reduce(reduce, i0, i1);
    }

    out.points.clear();
    for (size_t k : kept)
    {
        SpriteOutlinePoint p{};
        p.x = float(contour[k].x);
        p.y = float(contour[k].y);
        out.points.push_back(p);
    }
    for (size_t i = 0; i < out.points.size(); ++i)
        ComputeNormal(out.points, i);
    for (SpriteOutlinePoint& p : out.points)
    {
        p.x += p.nx * normalOffset;
        p.y += p.ny * normalOffset;
    }
    if (!out.points.empty())
    {
        float minX = out.points[0].x, maxX = minX, minY = out.points[0].y, maxY = minY;
        for (const SpriteOutlinePoint& p : out.points)
        {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        const float w = float(out.blockWidth), h = float(out.blockHeight);
        out.minX = std::clamp(minX, 0.0f, w);
        out.maxX = std::clamp(maxX, 0.0f, w);
        out.minY = std::clamp(minY, 0.0f, h);
        out.maxY = std::clamp(maxY, 0.0f, h);
    }
    out.savedPoints = out.points;
}

void SpriteOutlineGenerator::Simplify(SpriteOutline& outline, float tolerance)
{
    outline.points = outline.savedPoints;
    const size_t n = outline.points.size();
    if (n > 4)
    {
        const int32_t target = std::max(int32_t((1.0f - std::min(tolerance, 1.0f)) * float(n)), int32_t(5));
        outline.pendingIndices.clear();
        for (size_t i = 0; i < n; ++i)
            outline.pendingIndices.push_back(int32_t(i));
        for (;;)
        {
            std::vector<SpriteOutlinePoint>& pts = outline.points;
            const size_t count = pts.size();
            for (int32_t q : outline.pendingIndices)
            {
                const size_t i = size_t(q) % count;
                ComputeNormal(pts, i);
                pts[i].sign = TurnSign(Pos(pts[(i + count - 1) % count]), Pos(pts[i]), Pos(pts[(i + 1) % count]));
            }
            for (int32_t q : outline.pendingIndices)
                ComputeRemovalCost(pts, size_t(q) % count);
            outline.pendingIndices.clear();
            if (!RemoveOnePoint(outline) || int32_t(count) <= target)
                break;
        }
    }
    if (outline.kind == '+')
        ClipToBounds(outline);
}

void SpriteOutlineGenerator::ClipToBounds(SpriteOutline& outline)
{
    std::vector<SpriteOutlinePoint>& pts = outline.points;
    const float minX = outline.minX, maxX = outline.maxX, minY = outline.minY, maxY = outline.maxY;
    ClipPass(
        pts, [&](const SpriteOutlinePoint& p) { return p.x >= minX; }, [&](const SpriteOutlinePoint& a, const SpriteOutlinePoint& b) { return CrossX(a, b, minX); });
    ClipPass(
        pts, [&](const SpriteOutlinePoint& p) { return p.x <= maxX; }, [&](const SpriteOutlinePoint& a, const SpriteOutlinePoint& b) { return CrossX(a, b, maxX); });
    ClipPass(
        pts, [&](const SpriteOutlinePoint& p) { return p.y >= minY; }, [&](const SpriteOutlinePoint& a, const SpriteOutlinePoint& b) { return CrossY(a, b, minY); });
    ClipPass(
        pts, [&](const SpriteOutlinePoint& p) { return p.y <= maxY; }, [&](const SpriteOutlinePoint& a, const SpriteOutlinePoint& b) { return CrossY(a, b, maxY); });
}

void SpriteOutlineGenerator::Generate(const uint8_t* pixels, int32_t width, int32_t height, uint32_t alphaTolerance, bool holeDetection, int32_t extrusion,
                                      int32_t simplificationMode, float tolerance, float normalOffset)
{
    m_Outlines.clear();
    if (width <= 0 || height <= 0)
        return;
    BuildGrids(pixels, width, height, alphaTolerance, extrusion);
    std::vector<OutlineCorner> contour;
    float area = 0.0f;
    bool outer = false;
    while (TraceContour(contour, area, outer))
    {
        if (std::fabs(area) < 4.0f)
            continue;
        if ((outer && area < 0.0f) || (!outer && area > 0.0f))
            std::reverse(contour.begin(), contour.end());
        if (!outer && !holeDetection)
            continue;
        SpriteOutline outline;
        outline.blockWidth = width;
        outline.blockHeight = height;
        outline.kind = outer ? '+' : '-';
        outline.area = std::fabs(area);
        BuildOutline(contour, outline, normalOffset);
        m_Outlines.push_back(std::move(outline));
    }
    if (simplificationMode == 1)
        for (SpriteOutline& outline : m_Outlines)
            Simplify(outline, tolerance);
    for (SpriteOutline& outline : m_Outlines)
        for (SpriteOutlinePoint& p : outline.points)
        {
            p.x = std::floor(p.x + 0.5f);
            p.y = std::floor(p.y + 0.5f);
        }
}

void SpriteOutlineGenerator::RemoveStraightCorners(std::vector<SpriteOutlinePoint>& pts)
{
    for (size_t i = 1; i < pts.size(); ++i)
        while (i + 1 < pts.size() && DistanceToSegment(Pos(pts[i]), Pos(pts[i - 1]), Pos(pts[i + 1])) <= 1e-4f)
            pts.erase(pts.begin() + std::ptrdiff_t(i));
    if (pts.size() >= 3 && DistanceToSegment(Pos(pts[0]), Pos(pts.back()), Pos(pts[1])) <= 1e-4f)
        pts.erase(pts.begin());
    if (pts.size() >= 3 && DistanceToSegment(Pos(pts.back()), Pos(pts[pts.size() - 2]), Pos(pts[0])) <= 1e-4f)
        pts.pop_back();
}

SpriteOutline SpriteOutlineGenerator::GetOutline(size_t index) const
{
    SpriteOutline copy = m_Outlines[index];
    RemoveStraightCorners(copy.points);
    return copy;
}

#include "Runtime/Graphics/Renderer/LineGeometry.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
constexpr float kPi = 3.14159265358979323846f;

// NaN (a zero width over a zero-length step) clamps to 0.
float Clamp01(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }
float ClampRange(float x, float lo, float hi) { return x > lo ? (x < hi ? x : hi) : lo; }

Vector2f Make2(float x, float y)
{
    Vector2f v;
    v.x = x;
    v.y = y;
    return v;
}
float Dot2(const Vector2f& a, const Vector2f& b) { return a.x * b.x + a.y * b.y; }
Vector2f Add2(const Vector2f& a, const Vector2f& b) { return Make2(a.x + b.x, a.y + b.y); }
Vector2f Sub2(const Vector2f& a, const Vector2f& b) { return Make2(a.x - b.x, a.y - b.y); }
Vector2f Scale2(const Vector2f& a, float s) { return Make2(a.x * s, a.y * s); }
Vector2f Rotate2(const Vector2f& v, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return Make2(v.x * c - v.y * s, v.x * s + v.y * c);
}

// `v` normalised; `fallback` when it has no length to normalise.
Vector2f NormalizeOr(const Vector2f& v, const Vector2f& fallback)
{
    const float len2 = Dot2(v, v);
    return len2 > 1e-30f ? Scale2(v, 1.0f / std::sqrt(len2)) : fallback;
}

float PushedOut(float c) { return std::fabs(c) < 0.01f ? (c < 0.0f ? -0.01f : 0.01f) : c; }

struct Direction
{
    float x, y, z;
    float Length2() const { return x * x + y * y + z * z; }
};

Direction Difference(const Vector4f& a, const Vector4f& b) { return Direction{a.x - b.x, a.y - b.y, a.z - b.z}; }

// One emitted point: where it is, how it looks.
struct EmitPoint
{
    Vector4f position;
    ColorRGBA32 color;
    float u;
    float halfWidth;
};

template <bool kLit>
class StripWriter
{
public:
    StripWriter(uint8_t*& cursor, const Matrix4x4f& fromAlignment) : m_Cursor(cursor), m_At(cursor), m_From(fromAlignment) {}
    ~StripWriter() { m_Cursor = m_At; }

    void Vertex(const EmitPoint& p, const Vector2f& xy, float v, const Vector2f& across)
    {
        const Vector3f point(xy.x, xy.y, p.position.z);
        if constexpr (kLit)
            WriteLitLineVertex(m_At, m_From, point, p.color, p.u, across, v);
        else
            WriteLineVertex(m_At, m_From, point, p.color, p.u, v);
    }
    void Pair(const EmitPoint& p, const Vector2f& first, float firstV, const Vector2f& second, float secondV, const Vector2f& across)
    {
        Vertex(p, first, firstV, across);
        Vertex(p, second, secondV, across);
    }

private:
    uint8_t*& m_Cursor;
    uint8_t* m_At;
    const Matrix4x4f m_From; // a copy: the byte stores could alias a referenced one
};

template <class Writer>
void EmitCap(Writer& out, const EmitPoint& p, const Vector2f& n, int32_t capVertices, bool s)
{
    const Vector2f centre = Make2(p.position.x, p.position.y);
    float step = kPi / float(capVertices + 1);
    if (!s)
        step = -step;
    for (int32_t j = 0; j <= capVertices + 1; ++j)
    {
        const Vector2f rim = Add2(centre, Scale2(Rotate2(n, float(j) * step), p.halfWidth));
        const float v = float(j) / float(capVertices + 1);
        if (s)
            out.Pair(p, rim, v, centre, 0.5f, n);
        else
            out.Pair(p, centre, 0.5f, rim, v, n);
    }
}

template <class Writer>
void EmitEnd(Writer& out, const EmitPoint& p, const Vector2f& n)
{
    const Vector2f centre = Make2(p.position.x, p.position.y);
    out.Pair(p, Sub2(centre, Scale2(n, p.halfWidth)), 1.0f, Add2(centre, Scale2(n, p.halfWidth)), 0.0f, n);
}

template <class Writer>
void EmitCorner(Writer& out, const EmitPoint& p, const LineBuildData& data, int64_t k, bool onlyLastPair)
{
    const Vector2f centre = Make2(p.position.x, p.position.y);
    const Vector2f from = data.normals[k];
    const Vector2f to = data.normals[k + 1];
    float theta = std::atan2(to.y, to.x) - std::atan2(from.y, from.x);
    if (theta > kPi)
        theta -= 2.0f * kPi;
    else if (theta < -kPi)
        theta += 2.0f * kPi;
    float sigma = theta < 0.0f ? -1.0f : 1.0f;
    if (p.position.z <= 0.0f)
        sigma = -sigma;
    const Vector2f inner = Add2(centre, Scale2(data.miters[k - 1], sigma * p.halfWidth));
    const float reach = sigma * 2.0f * p.halfWidth;
    const int32_t corners = data.numCornerVertices;
    for (int32_t j = onlyLastPair ? corners : 0; j <= corners; ++j)
    {
        const Vector2f outer = Add2(inner, Scale2(Rotate2(from, theta * float(j) / float(corners)), reach));
        const Vector2f& first = reach < 0.0f ? outer : inner;
        const Vector2f& second = reach < 0.0f ? inner : outer;
        out.Pair(p, first, 1.0f, second, 0.0f, Sub2(second, first));
    }
}

// Every colour key the same colour and every alpha key the same alpha: one colour all along.
bool IsConstantGradient(const Gradient& g)
{
    const int colorKeys = std::min(int(g.m_NumColorKeys), Gradient::kMaxNumKeys);
    const int alphaKeys = std::min(int(g.m_NumAlphaKeys), Gradient::kMaxNumKeys);
    for (int i = 1; i < colorKeys; ++i)
        if (g.m_Keys[i].r != g.m_Keys[0].r || g.m_Keys[i].g != g.m_Keys[0].g || g.m_Keys[i].b != g.m_Keys[0].b)
            return false;
    for (int i = 1; i < alphaKeys; ++i)
        if (g.m_Keys[i].a != g.m_Keys[0].a)
            return false;
    return colorKeys > 0 && alphaKeys > 0;
}

// What the emission needs of each emitted point beside the working arrays.
struct EmittedPoints
{
    const float* ts;
    const float* us;
    const ColorRGBA32* colors;
    int64_t first, last;
    const float* widthFactors;
    float depthBias;
};

template <bool kLit>
void EmitStrip(uint8_t*& cursor, const Matrix4x4f& fromAlignment, const LineParameters& parameters, LineBuildData& data, const EmittedPoints& emitted)
{
    StripWriter<kLit> out(cursor, fromAlignment);
    const Vector4f* const points = data.points;
    const Vector2f* const normals = data.normals;
    const Vector2f* const miters = data.miters;
    const int64_t e = data.count;
    const bool loop = data.loop;
    const int64_t first = emitted.first, last = emitted.last;
    const float* ts = emitted.ts;
    const float* us = emitted.us;
    const ColorRGBA32* colors = emitted.colors;
    const float depthBias = emitted.depthBias;
    // A curve of one key is the same width all along.
    const bool constantWidth = parameters.widthCurve.GetKeyCount() == 1;
    const float onlyWidth = constantWidth ? parameters.widthCurve.GetKey(0).value : 0.0f;
    const float* factor = emitted.widthFactors;
    for (int64_t k = first; k <= last; ++k)
    {
        const size_t i = size_t(k - first);
        const float t = ts[i];
        EmitPoint point;
        point.u = us[i];
        point.color = colors[i];
        const float width = (constantWidth ? onlyWidth : parameters.widthCurve.EvaluateWithoutCache(t)) * parameters.widthMultiplier * (factor != nullptr ? *factor++ : 1.0f);
        point.position = points[k];
        point.position.z += width * depthBias;
        point.halfWidth = width * 0.5f;

        const Vector2f n = normals[std::min(k + 1, e - 1)];
        const bool interior = loop || (k > 0 && k < e - 1);
        if (interior)
        {
            if (data.numCornerVertices <= 0)
            {
                const Vector2f centre = Make2(point.position.x, point.position.y);
                const Vector2f m = Scale2(miters[k - 1], point.halfWidth);
                out.Pair(point, Add2(centre, m), 1.0f, Sub2(centre, m), 0.0f, n);
            }
            else
                EmitCorner(out, point, data, k, loop && k == 1);
        }
        else if (k == 0)
        {
            if (data.numCapVertices > 0)
                EmitCap(out, point, n, data.numCapVertices, point.position.z <= 0.0f);
            EmitEnd(out, point, n);
        }
        else
        {
            EmitEnd(out, point, n);
            if (data.numCapVertices > 0)
                EmitCap(out, point, n, data.numCapVertices, point.position.z > 0.0f);
        }
    }
}
} // namespace

void PrepareLinePoints(LineBuildData& data, float& totalLength, const Matrix4x4f& toAlignment, const Vector3f* positions, float widthMultiplier)
{
    // Locals, not the record's fields: with no strict aliasing every store into the arrays
    // would make the compiler read the pointers again.
    Vector4f* const points = data.points;
    float* const segmentLengths = data.segmentLengths;
    float* const widthRatios = data.widthRatios;
    Vector2f* const normals = data.normals;
    Vector2f* const miters = data.miters;
    const bool loop = data.loop;
    const bool facingView = data.facingTransform == 0;
    const int64_t e = data.count;
    const Matrix4x4f matrix = toAlignment;
    auto toPoint = [&](const Vector3f& v) {
        const Vector3f p = matrix.MultiplyPoint3(v);
        return Vector4f(p.x, p.y, p.z, 1.0f);
    };
    if (loop)
    {
        const int64_t n = e - 3;
        for (int64_t i = 0; i < n; ++i)
            points[i + 1] = toPoint(positions[i]);
        points[0] = points[n];
        points[n + 1] = points[1];
        points[n + 2] = points[2];
    }
    else
        for (int64_t i = 0; i < e; ++i)
            points[i] = toPoint(positions[i]);

    float total = 0.0f;
    const float inverseWidth = 1.0f / (2.0f * widthMultiplier);
    Direction lastGood{1.0f, 0.0f, 0.0f};
    for (int64_t i = 0; i < e; ++i)
    {
        const int64_t a = std::max<int64_t>(i, 1);
        Direction d = Difference(points[a - 1], points[a]);
        const float length = std::sqrt(d.Length2());
        const bool counted = loop ? (i >= 2 && i < e - 1) : i >= 1;
        segmentLengths[i] = counted ? length : 0.0f;
        if (counted)
            total += length;
        float planar = std::sqrt(d.x * d.x + d.y * d.y);
        widthRatios[i] = planar * inverseWidth;

        if (d.Length2() < 1e-6f)
        {
            const Direction next = a < e - 1 ? Difference(points[a], points[a + 1]) : Direction{0, 0, 0};
            d = next.Length2() < 1e-6f ? lastGood : next;
            planar = std::sqrt(d.x * d.x + d.y * d.y);
        }
        lastGood = d;

        Vector2f n;
        if (facingView)
        {
            const Vector4f& p = points[i];
            const float sx = PushedOut(p.x), sy = PushedOut(p.y), sz = PushedOut(p.z);
            n = Make2(d.z * sy - d.y * sz, d.x * sz - d.z * sx);
        }
        // A direction straight along the view has no sideways normal; keep the previous one.
        const Vector2f previous = i > 0 ? normals[i - 1] : Make2(0.0f, 1.0f);
        if (facingView)
            normals[i] = NormalizeOr(n, previous);
        else
            normals[i] = planar > 1e-15f ? Scale2(Make2(d.y, -d.x), 1.0f / planar) : previous;

        if (i >= 1 && length < 2.0f * widthMultiplier && (!loop || i < e - 2))
        {
            const Vector2f mid = Scale2(Add2(normals[i - 1], normals[i]), 0.5f);
            const float f = 2.0f * std::max(widthRatios[i] - 0.5f, 0.0f);
            normals[i - 1] = NormalizeOr(Add2(mid, Scale2(Sub2(normals[i - 1], mid), f)), normals[i - 1]);
            normals[i] = NormalizeOr(Add2(mid, Scale2(Sub2(normals[i], mid), f)), normals[i]);
        }
    }

    // Each joint's second slope is the next joint's first.
    float nextSlope = e > 2 ? ClampRange(-normals[1].x / normals[1].y, -1e5f, 1e5f) : 0.0f;
    for (int64_t i = 0; i + 2 < e; ++i)
    {
        const Vector2f a = normals[i + 1];
        const Vector2f b = normals[i + 2];
        const float limit = std::max(1.0f, 3.0f * Clamp01(widthRatios[i]));
        const float sa = nextSlope;
        const float sb = ClampRange(-b.x / b.y, -1e5f, 1e5f);
        nextSlope = sb;
        Vector2f g = Make2(-a.x, -a.y);
        if (std::fabs(sa - sb) >= 1e-5f)
        {
            const float ba = -a.y + sa * a.x;
            const float bb = -b.y + sb * b.x;
            const float x = (bb - ba) / (sa - sb);
            const float y = ba + sa * x;
            const Vector2f diff = Sub2(b, a), sum = Add2(a, b);
            const float blend = std::min(Clamp01(50.0f * Dot2(diff, diff)), Clamp01(50.0f * Dot2(sum, sum)));
            g = Sub2(Scale2(Add2(a, Make2(x, y)), blend), a);
        }
        const float len2 = Dot2(g, g);
        if (len2 > limit * limit)
            g = Scale2(g, limit / std::sqrt(len2));
        miters[i] = g;
    }
    totalLength = std::max(total, 1e-6f);
}

size_t LineBuildDataBytes(int64_t entries) { return size_t(entries) * (sizeof(Vector4f) + 4 + 4 + sizeof(Vector2f) + sizeof(Vector2f)); }

void PlaceLineBuildData(LineBuildData& data, uint8_t* block, int64_t entries)
{
    const size_t e = size_t(entries);
    data.points = reinterpret_cast<Vector4f*>(block);
    data.normals = reinterpret_cast<Vector2f*>(block + e * 16);
    data.miters = reinterpret_cast<Vector2f*>(block + e * 24);
    data.segmentLengths = reinterpret_cast<float*>(block + e * 32);
    data.widthRatios = reinterpret_cast<float*>(block + e * 36);
}

void GenerateLineGeometry(uint8_t*& cursor, const LineParameters& parameters, const Matrix4x4f& toAlignment, const Matrix4x4f& fromAlignment,
                          const Vector3f* positions, const float* widthFactors, int32_t positionCount, bool loop, float depthBias)
{
    if (positionCount < 2)
        return;
    const int64_t e = loop ? int64_t(positionCount) + 2 : int64_t(positionCount);
    // One block for the five working arrays (16, 4, 4, 8 and 8 bytes a point) and the emitted
    // points' t, u and colour (4 each, rounded up to whole groups of four).
    const size_t groups = (size_t(e) + 3) / 4 * 4;
    const size_t bytes = LineBuildDataBytes(e) + groups * 12;
    uint8_t* block = static_cast<uint8_t*>(VX_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
    LineBuildData data;
    PlaceLineBuildData(data, block, e);
    float* ts = reinterpret_cast<float*>(block + LineBuildDataBytes(e));
    float* us = ts + groups;
    ColorRGBA32* colors = reinterpret_cast<ColorRGBA32*>(us + groups);
    data.numCornerVertices = parameters.numCornerVertices;
    data.numCapVertices = parameters.numCapVertices;
    data.count = e;
    data.facingTransform = parameters.alignment != LineParameters::FacingView ? 1 : 0;
    data.loop = loop;
    float total = 0.0f;
    PrepareLinePoints(data, total, toAlignment, positions, parameters.widthMultiplier);

    const bool perSegment = parameters.textureMode == LineParameters::UvPerSegmentSpread || parameters.textureMode == LineParameters::UvPerSegmentRepeat;
    const int64_t first = loop ? 1 : 0;
    const int64_t last = loop ? int64_t(positionCount) : int64_t(positionCount) - 1;
    // Texture parameter, t and u of every emitted point first, so that the colours are
    // evaluated four at a time.
    const int64_t emitted = last - first + 1;
    float accumulated = 0.0f;
    const float inverseTotal = 1.0f / total;
    for (int64_t k = first; k <= last; ++k)
    {
        float p;
        if (perSegment)
            p = float(k) / float(e - 1);
        else
        {
            accumulated += data.segmentLengths[k];
            p = accumulated * inverseTotal;
        }
        const size_t i = size_t(k - first);
        ts[i] = Clamp01(p);
        us[i] = parameters.textureMode == LineParameters::UvTile ? p * total : parameters.textureMode == LineParameters::UvPerSegmentRepeat ? p * float(e - 1)
                                                                                                                                            : p;
    }
    for (size_t i = size_t(emitted); i < groups; ++i)
        ts[i] = 1.0f;
    if (IsConstantGradient(parameters.colorGradient))
        std::fill(colors, colors + emitted, EvaluateGradientColor32(parameters.colorGradient, 0.0f));
    else
        for (size_t i = 0; i < size_t(emitted); i += 4)
            parameters.colorGradient.EvaluateColor32x4(ts + i, colors + i);

    EmittedPoints points{ts, us, colors, first, last, widthFactors, depthBias};
    if (parameters.generateLightingData)
        EmitStrip<true>(cursor, fromAlignment, parameters, data, points);
    else
        EmitStrip<false>(cursor, fromAlignment, parameters, data, points);
    VX_FREE(kMemTempAlloc, block);
}

ColorRGBA32 EvaluateGradientColor32(const Gradient& gradient, float t)
{
    const ColorRGBAf c = gradient.Evaluate(t);
    auto channel = [](float value) { return uint8_t(Clamp01(value) * 255.0f + 0.5f); };
    return ColorRGBA32(channel(c.r), channel(c.g), channel(c.b), channel(c.a));
}

int64_t CalculateLineVertexCount(int64_t workingPositions, int32_t cornerVertices, int32_t capVertices, bool loop)
{
    if (workingPositions < 2)
        return 0;
    const int64_t c = std::max(cornerVertices, 0);
    if (loop)
        return 2 * workingPositions + 2 * c * (workingPositions - 1);
    int64_t count = 2 * workingPositions + 2 * c * (workingPositions - 2);
    if (capVertices > 0)
        count += 4 * int64_t(capVertices) + 8;
    return count;
}

#pragma once
// What the tessellator's results are checked against, computed in the test: GLU's tessellator
// under the same winding rule, and Clipper's union with the matching fill type; and the
// helpers that run ours and measure what it gave.
#include <GL/glu.h>
#include <polyclipping/clipper.hpp>
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>
#include "Runtime/2D/Tessellation/Tessellator.h"

namespace tessoracle
{
struct Point
{
    float x, y;
};
typedef std::vector<Point> Contour;
typedef std::vector<Contour> ContourSet;

struct Result
{
    int ok = 0;
    std::vector<float> vertices; // two per vertex
    std::vector<int32_t> elements;
    int elementCount = 0;
    int polySize = 0;
};

inline Result RunOurs(const ContourSet& set, int rule, int polySize, int elementType = kTessPolygons, const TessAllocator* hooks = nullptr, bool refine = false)
{
    Result r;
    r.polySize = polySize;
    Tessellator* tess = Tessellator::Create(hooks);
    if (tess == nullptr)
        return r;
    tess->processCDT = refine;
    for (const Contour& c : set)
        tess->AddContour(2, c.data(), sizeof(Point), int(c.size()));
    r.ok = tess->Tessellate(rule, elementType, polySize, 2, nullptr);
    r.elementCount = tess->GetElementCount();
    if (r.ok)
    {
        r.vertices.assign(tess->GetVertices(), tess->GetVertices() + 2 * tess->GetVertexCount());
        const int width = elementType == kTessBoundaryContours ? 2 : polySize * (elementType == kTessConnectedPolygons ? 2 : 1);
        r.elements.assign(tess->GetElements(), tess->GetElements() + width * r.elementCount);
    }
    Tessellator::Destroy(tess);
    return r;
}

// The corners of polygon i, up to the first -1.
inline std::vector<Point> Polygon(const Result& r, int i)
{
    std::vector<Point> out;
    const int width = r.polySize;
    for (int k = 0; k < width; ++k)
    {
        const int32_t index = r.elements[size_t(i) * width + k];
        if (index < 0)
            break;
        out.push_back({r.vertices[2 * size_t(index)], r.vertices[2 * size_t(index) + 1]});
    }
    return out;
}

inline double SignedArea(const std::vector<Point>& p)
{
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i)
    {
        const Point& u = p[i];
        const Point& v = p[(i + 1) % p.size()];
        a += double(u.x) * v.y - double(v.x) * u.y;
    }
    return a / 2;
}

inline double OutputArea(const Result& r)
{
    double a = 0;
    for (int i = 0; i < r.elementCount; ++i)
        a += SignedArea(Polygon(r, i));
    return a;
}

inline double InputSignedArea(const ContourSet& set)
{
    double a = 0;
    for (const Contour& c : set)
        a += SignedArea(c);
    return a;
}

// ---- GLU ----

struct GluCollector
{
    std::vector<std::array<double, 2>> pending;
    double area = 0;
    std::vector<double*> combined;
};

inline void GLAPIENTRY GluBegin(GLenum, void*) {}
inline void GLAPIENTRY GluEdgeFlag(GLboolean, void*) {} // registered so that only triangles come out
inline void GLAPIENTRY GluEnd(void*) {}
inline void GLAPIENTRY GluVertex(void* vertex, void* data)
{
    GluCollector* c = static_cast<GluCollector*>(data);
    const double* p = static_cast<const double*>(vertex);
    c->pending.push_back({p[0], p[1]});
    if (c->pending.size() == 3)
    {
        const auto& a = c->pending[0];
        const auto& b = c->pending[1];
        const auto& d = c->pending[2];
        c->area += std::fabs((b[0] - a[0]) * (d[1] - a[1]) - (d[0] - a[0]) * (b[1] - a[1])) / 2;
        c->pending.clear();
    }
}
inline void GLAPIENTRY GluCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* data)
{
    GluCollector* c = static_cast<GluCollector*>(data);
    double* p = new double[3]{coords[0], coords[1], coords[2]};
    c->combined.push_back(p);
    *out = p;
}

inline GLenum GluRule(int rule)
{
    static const GLenum rules[] = {GLU_TESS_WINDING_ODD, GLU_TESS_WINDING_NONZERO, GLU_TESS_WINDING_POSITIVE, GLU_TESS_WINDING_NEGATIVE,
                                   GLU_TESS_WINDING_ABS_GEQ_TWO};
    return rules[rule];
}

// The area GLU's tessellator covers under the rule; no GL context needed.
inline double GluArea(const ContourSet& set, int rule)
{
    GLUtesselator* t = gluNewTess();
    GluCollector collector;
    gluTessCallback(t, GLU_TESS_BEGIN_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&GluBegin));
    gluTessCallback(t, GLU_TESS_VERTEX_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&GluVertex));
    gluTessCallback(t, GLU_TESS_END_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&GluEnd));
    gluTessCallback(t, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&GluEdgeFlag));
    gluTessCallback(t, GLU_TESS_COMBINE_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&GluCombine));
    gluTessProperty(t, GLU_TESS_WINDING_RULE, GluRule(rule));
    std::vector<std::vector<double>> coords;
    for (const Contour& c : set)
        for (const Point& p : c)
            coords.push_back({double(p.x), double(p.y), 0.0});
    gluTessBeginPolygon(t, &collector);
    size_t k = 0;
    for (const Contour& c : set)
    {
        gluTessBeginContour(t);
        for (size_t i = 0; i < c.size(); ++i, ++k)
            gluTessVertex(t, coords[k].data(), coords[k].data());
        gluTessEndContour(t);
    }
    gluTessEndPolygon(t);
    gluDeleteTess(t);
    for (double* p : collector.combined)
        delete[] p;
    return collector.area;
}

// ---- Clipper ----

constexpr double kClipperScale = 1 << 16;

inline ClipperLib::Paths ToPaths(const std::vector<std::vector<Point>>& polygons)
{
    ClipperLib::Paths paths;
    for (const auto& poly : polygons)
    {
        ClipperLib::Path path;
        for (const Point& p : poly)
            path.push_back(ClipperLib::IntPoint(ClipperLib::cInt(std::llround(p.x * kClipperScale)), ClipperLib::cInt(std::llround(p.y * kClipperScale))));
        paths.push_back(path);
    }
    return paths;
}

inline double PathsArea(const ClipperLib::Paths& paths)
{
    double a = 0;
    for (const auto& p : paths)
        a += ClipperLib::Area(p);
    return a / (kClipperScale * kClipperScale);
}

// Clipper's fill type for the rule (none for "absolute value at least two"). The tessellator
// makes the total signed area non-negative, so positive and negative swap for input that is
// mostly clockwise.
inline bool ClipperFill(int rule, double inputArea, ClipperLib::PolyFillType& fill)
{
    switch (rule)
    {
        case kTessWindingOdd: fill = ClipperLib::pftEvenOdd; return true;
        case kTessWindingNonZero: fill = ClipperLib::pftNonZero; return true;
        case kTessWindingPositive: fill = inputArea < 0 ? ClipperLib::pftNegative : ClipperLib::pftPositive; return true;
        case kTessWindingNegative: fill = inputArea < 0 ? ClipperLib::pftPositive : ClipperLib::pftNegative; return true;
        default: return false;
    }
}

inline ClipperLib::Paths ClipperUnion(const ClipperLib::Paths& subject, ClipperLib::PolyFillType fill)
{
    ClipperLib::Clipper clipper;
    clipper.AddPaths(subject, ClipperLib::ptSubject, true);
    ClipperLib::Paths solution;
    clipper.Execute(ClipperLib::ctUnion, solution, fill, fill);
    return solution;
}

// Area of the symmetric difference between our polygons and Clipper's union of the input.
inline double DifferenceFromClipper(const ContourSet& set, const Result& r, ClipperLib::PolyFillType fill)
{
    std::vector<std::vector<Point>> ours;
    for (int i = 0; i < r.elementCount; ++i)
        ours.push_back(Polygon(r, i));
    const ClipperLib::Paths expected = ClipperUnion(ToPaths(std::vector<std::vector<Point>>(set.begin(), set.end())), fill);
    const ClipperLib::Paths got = ClipperUnion(ToPaths(ours), ClipperLib::pftNonZero);
    ClipperLib::Clipper clipper;
    clipper.AddPaths(got, ClipperLib::ptSubject, true);
    clipper.AddPaths(expected, ClipperLib::ptClip, true);
    ClipperLib::Paths difference;
    clipper.Execute(ClipperLib::ctXor, difference, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return std::fabs(PathsArea(difference));
}

// ---- element checks ----

// Every element one convex polygon of 3 to polySize corners, padded with -1, indices in range,
// counter-clockwise in the sweep's plane: in (x, y) when the input's total signed area is
// non-negative (orientation +1), else clockwise there (-1), since the sweep then runs on -y.
// `extent` floors the scale of the turn tolerance (a sliver near the origin has none of its own).
inline void ExpectWellFormedElements(const Result& r, const char* what, int orientation = 1, double extent = 0)
{
    const int vertexCount = int(r.vertices.size() / 2);
    for (int i = 0; i < r.elementCount; ++i)
    {
        int corners = 0;
        for (int k = 0; k < r.polySize; ++k)
        {
            const int32_t index = r.elements[size_t(i) * r.polySize + k];
            if (index < 0)
            {
                EXPECT_EQ(index, -1) << what << " element " << i;
                for (int rest = k; rest < r.polySize; ++rest)
                    EXPECT_EQ(r.elements[size_t(i) * r.polySize + rest], -1) << what << " element " << i << " padding";
                break;
            }
            EXPECT_LT(index, vertexCount) << what << " element " << i;
            ++corners;
        }
        EXPECT_GE(corners, 3) << what << " element " << i;
        const std::vector<Point> p = Polygon(r, i);
        double scale = extent;
        for (const Point& q : p)
            scale = std::max(scale, double(std::fabs(q.x)) + std::fabs(q.y));
        const double tolerance = 1e-5 * scale * scale;
        for (size_t k = 0; k < p.size(); ++k)
        {
            const Point& a = p[k];
            const Point& b = p[(k + 1) % p.size()];
            const Point& c = p[(k + 2) % p.size()];
            const double turn = orientation * ((double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y));
            EXPECT_GE(turn, -tolerance) << what << " element " << i << " corner " << k << " turns clockwise";
        }
    }
}
} // namespace tessoracle

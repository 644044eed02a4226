#include "Modules/Physics2D/Public/CompositePaths2D.h"
#include <polyclipping/clipper.hpp>

namespace
{
ClipperLib::Path ToClipper(const IntPath& path)
{
    ClipperLib::Path out;
    out.reserve(path.size());
    for (const IntPoint& p : path)
        out.emplace_back(p.X, p.Y);
    return out;
}

void FromClipper(const ClipperLib::Paths& paths, IntPaths& out)
{
    out.clear();
    out.resize_initialized(paths.size(), IntPath(out.get_memory_label()));
    for (size_t i = 0; i < paths.size(); ++i)
    {
        out[i].reserve(paths[i].size());
        for (const ClipperLib::IntPoint& p : paths[i])
            out[i].push_back(IntPoint{p.X, p.Y});
    }
}
} // namespace

void ToIntPaths(const Polygon2D& polygon, IntPaths& out, const Matrix4x4f& m, const Vector2f& offset)
{
    out.clear();
    out.resize_initialized(polygon.GetPathCount(), IntPath(out.get_memory_label()));
    for (size_t i = 0; i < polygon.GetPathCount(); ++i)
    {
        const Polygon2D::Path& path = polygon.GetPath(i);
        out[i].reserve(path.size());
        for (const Vector2f& p : path)
        {
            const Vector3f q = m.MultiplyPoint3(Vector3f(p.x + offset.x, p.y + offset.y, 0.0f));
            out[i].push_back(IntPoint{int64_t(double(q.x) * kCompositeScale), int64_t(double(q.y) * kCompositeScale)});
        }
    }
}

void UniteClosedPaths(const IntPaths& in, IntPaths& out, ClipFill fill, bool asClip)
{
    ClipperLib::Clipper clipper;
    for (const IntPath& path : in)
        clipper.AddPath(ToClipper(path), asClip ? ClipperLib::ptClip : ClipperLib::ptSubject, true);
    const ClipperLib::PolyFillType rule = fill == ClipFill::kNonZero ? ClipperLib::pftNonZero : ClipperLib::pftEvenOdd;
    ClipperLib::Paths result;
    clipper.Execute(ClipperLib::ctUnion, result, rule, rule);
    FromClipper(result, out);
}

void UnionPaths(const IntPaths& in, IntPaths& out)
{
    ClipperLib::Clipper clipper;
    for (const IntPath& path : in)
        clipper.AddPath(ToClipper(path), ClipperLib::ptSubject, true);
    ClipperLib::Paths result;
    clipper.Execute(ClipperLib::ctUnion, result, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    ClipperLib::CleanPolygons(result, 1.415);
    FromClipper(result, out);
}

void FromIntPaths(const IntPaths& paths, Polygon2D& out, float scale)
{
    out.Clear();
    out.SetPathCount(paths.size());
    dynamic_array<Vector2f> points(kMemTempAlloc);
    for (size_t i = 0; i < paths.size(); ++i)
    {
        points.clear();
        for (const IntPoint& p : paths[i])
            points.push_back(Vector2f(float(p.X) * scale, float(p.Y) * scale));
        out.SetPath(int32_t(i), points.data(), points.size());
    }
}

#include "Runtime/UI/RectTransformUtil.h"
#include <emmintrin.h>
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/UI/Canvas.h"

namespace UI
{
namespace
{
struct Snapping
{
    Matrix4x4f toReference;   // element space to the reference canvas's space
    Matrix4x4f fromReference; // its inverse
    Vector2f origin;
    float scale;
};

// The reference canvas: the last one walking from the element's canvas towards the root while
// pixel perfect holds. False when nothing snaps.
bool FindSnapping(Transform& element, Canvas* canvas, Snapping& out)
{
    if (canvas == nullptr || canvas->GetRenderMode() == kRenderModeWorldSpace || canvas->GetScaleFactor() == 0.0f || !canvas->GetPixelPerfect())
        return false;
    Canvas* reference = canvas;
    while (reference->GetParentCanvas() != nullptr && reference->GetParentCanvas()->GetPixelPerfect())
        reference = reference->GetParentCanvas();
    RectTransform* rect = reference->GetGameObjectPtr() != nullptr ? reference->GetGameObject().QueryComponent<RectTransform>() : nullptr;
    if (rect == nullptr)
        return false;
    out.toReference = rect->GetWorldToLocalMatrix();
    out.toReference.MultiplyInPlace(element.GetLocalToWorldMatrix());
    // A singular space has no inverse to bring snapped points back: no snapping then.
    if (!InvertMatrixGeneral(out.toReference, out.fromReference))
        return false;
    const Rectf& r = rect->GetRect();
    out.origin = Vector2f(r.x, r.y);
    out.scale = canvas->GetScaleFactor();
    return true;
}

Vector3f PerspectiveMultiply(const Matrix4x4f& m, const Vector3f& p)
{
    const Vector3f q = m.MultiplyPoint3(p);
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    if (std::fabs(w) <= 0.0000001f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return Vector3f(q.x / w, q.y / w, q.z / w);
}

Vector2f Snap(const Snapping& s, const Vector2f& p)
{
    Vector3f q = PerspectiveMultiply(s.toReference, Vector3f(p.x, p.y, 0.0f));
    q.x = s.origin.x + std::floor(s.scale * (q.x - s.origin.x) + 0.5f) / s.scale;
    q.y = s.origin.y + std::floor(s.scale * (q.y - s.origin.y) + 0.5f) / s.scale;
    const Vector3f back = PerspectiveMultiply(s.fromReference, q);
    return Vector2f(back.x, back.y);
}

float SquaredDistanceToSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const Vector2f ab(b.x - a.x, b.y - a.y);
    const float length = ab.x * ab.x + ab.y * ab.y;
    float t = 0.0f;
    if (length > 0.0f)
        t = std::clamp(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / length, 0.0f, 1.0f);
    const float dx = p.x - (a.x + t * ab.x), dy = p.y - (a.y + t * ab.y);
    return dx * dx + dy * dy;
}
// Whether the point lies beyond all four corners on one side, by far more than the few units
// in the last place by which the crossing and edge tests below can stray past a corner: those
// tests would find it outside too. A corner that is not a number fails every comparison and so
// rejects nothing. The corners go on four lanes: a pointer over a crowded canvas asks this of
// every graphic, and one after another the maxima and comparisons form a long chain.
bool ClearlyOutside(const Vector2f& p, const Vector3f (&corners)[4])
{
    const __m128 xs = _mm_setr_ps(corners[0].x, corners[1].x, corners[2].x, corners[3].x);
    const __m128 ys = _mm_setr_ps(corners[0].y, corners[1].y, corners[2].y, corners[3].y);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128 scale = _mm_max_ps(_mm_and_ps(xs, magnitude), _mm_and_ps(ys, magnitude));
    scale = _mm_max_ps(scale, _mm_and_ps(_mm_setr_ps(p.x, p.y, p.x, p.y), magnitude));
    scale = _mm_max_ps(scale, _mm_movehl_ps(scale, scale));
    scale = _mm_max_ss(scale, _mm_shuffle_ps(scale, scale, 1));
    const float margin = _mm_cvtss_f32(scale) * 1e-5f + 1e-30f;
    const int right = _mm_movemask_ps(_mm_cmpgt_ps(xs, _mm_set1_ps(p.x + margin)));
    const int left = _mm_movemask_ps(_mm_cmplt_ps(xs, _mm_set1_ps(p.x - margin)));
    const int above = _mm_movemask_ps(_mm_cmpgt_ps(ys, _mm_set1_ps(p.y + margin)));
    const int below = _mm_movemask_ps(_mm_cmplt_ps(ys, _mm_set1_ps(p.y - margin)));
    return (right == 0xF) | (left == 0xF) | (above == 0xF) | (below == 0xF);
}
} // namespace

namespace RectTransformUtility
{
bool PointInRectangle(const Vector2f& screenPoint, RectTransform* rect, Camera* camera)
{
    if (rect == nullptr)
        return false;
    Vector3f corners[4];
    rect->GetWorldCorners(corners);
    if (camera != nullptr)
    {
        const Ray ray = camera->ScreenPointToRay(screenPoint, 2);
        return IntersectRayTriangle(ray, corners[0], corners[1], corners[2]) || IntersectRayTriangle(ray, corners[0], corners[2], corners[3]);
    }
    if (ClearlyOutside(screenPoint, corners))
        return false;
    bool inside = false;
    for (int i = 0, j = 3; i < 4; j = i++)
    {
        const Vector3f& a = corners[i];
        const Vector3f& b = corners[j];
        if ((a.y > screenPoint.y) != (b.y > screenPoint.y) && screenPoint.x < (b.x - a.x) * (screenPoint.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    if (inside)
        return true;
    // On an edge: a distance of 0, which its square tells as well without the root.
    for (int i = 0, j = 3; i < 4; j = i++)
        if (SquaredDistanceToSegment(screenPoint, Vector2f(corners[j].x, corners[j].y), Vector2f(corners[i].x, corners[i].y)) == 0.0f)
            return true;
    return false;
}

Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, Canvas* canvas)
{
    Snapping snapping;
    if (element == nullptr || !FindSnapping(*element, canvas, snapping))
        return point;
    return Snap(snapping, point);
}

Rectf PixelAdjustRect(RectTransform* rect, Canvas* canvas)
{
    if (rect == nullptr)
        return Rectf();
    const Rectf r = rect->GetRect();
    Snapping snapping;
    if (!FindSnapping(*rect, canvas, snapping))
        return r;
    const Vector2f l = Snap(snapping, Vector2f(r.x, r.y + r.height / 2.0f));
    const Vector2f b = Snap(snapping, Vector2f(r.x + r.width / 2.0f, r.y));
    const Vector2f rr = Snap(snapping, Vector2f(r.x + r.width, r.y + r.height / 2.0f));
    const Vector2f t = Snap(snapping, Vector2f(r.x + r.width / 2.0f, r.y + r.height));
    return Rectf{l.x, b.y, rr.x - l.x, t.y - b.y};
}
} // namespace RectTransformUtility

// The profiler entry points record nothing in this player.
namespace SystemProfilerApi
{
void BeginSample(int32_t) {}
void EndSample(int32_t) {}
void AddMarker(const char*, Object*) {}
} // namespace SystemProfilerApi
} // namespace UI

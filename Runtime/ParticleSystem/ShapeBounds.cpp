// Where the shape can put a new particle, swept along the directions it can give it over the
// distance a particle travels: the shape's part of a procedural system's predicted bounds.
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/ParticleSystem/ParticleSpaceConversion.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"

namespace
{
constexpr float kDegreesToRadiansBounds = 0.017453292f;
} // namespace

void ShapeModule::CalculateShapeBounds(Vector3f& lo, Vector3f& hi, const Vector3f& emitterScale, float distances[2]) const
{
    const float r = radius.value, d = donutRadius, L = length, alpha = angle * kDegreesToRadiansBounds;
    switch (type)
    {
        case kShapeSphere: lo = Vector3f(-r, -r, -r), hi = Vector3f(r, r, r); break;
        case kShapeHemisphere: lo = Vector3f(-r, -r, 0), hi = Vector3f(r, r, r); break;
        case kShapeCone: lo = Vector3f(-r, -r, -0.0f), hi = Vector3f(r, r, 0); break;
        case kShapeBox:
        case kShapeBoxShell:
        case kShapeBoxEdge: lo = Vector3f(-0.5f, -0.5f, -0.5f), hi = Vector3f(0.5f, 0.5f, 0.5f); break;
        case kShapeMesh:
        case kShapeMeshRenderer:
        case kShapeSkinnedMeshRenderer:
        case kShapeSprite:
        case kShapeSpriteRenderer: lo = meshBoundsCenter - meshBoundsExtents, hi = meshBoundsCenter + meshBoundsExtents; break;
        case kShapeConeVolume:
        {
            const float R = r + L * std::sin(alpha);
            lo = Vector3f(-R, -R, -0.0f), hi = Vector3f(R, R, L * std::cos(alpha));
            break;
        }
        case kShapeCircle: lo = Vector3f(-r, -r, -0.1f), hi = Vector3f(r, r, 0.1f); break;
        case kShapeEdge: lo = Vector3f(-r, -0.1f, -0.1f), hi = Vector3f(r, 0.1f, 0.1f); break;
        case kShapeDonut: lo = Vector3f(-(r + d), -(r + d), -d), hi = Vector3f(r + d, r + d, d); break;
        case kShapeRectangle: lo = Vector3f(-0.5f, -0.5f, -0.0f), hi = Vector3f(0.5f, 0.5f, 0); break;
        default: break; // retired types keep the box passed in
    }

    Quaternionf rotation = GetShapeRotation();
    const float length2 = Dot(rotation, rotation);
    rotation = length2 > 1e-30f ? rotation / std::sqrt(length2) : Quaternionf(0, 0, 0, 1);
    Matrix4x4f local;
    local.MakeTranslationRotationScale(m_Position, rotation, m_Scale);
    TransformBoxCorners(lo, hi, local);
    lo = Scale(lo, emitterScale);
    hi = Scale(hi, emitterScale);

    const float inf = std::numeric_limits<float>::infinity();
    Vector3f dmin(inf, inf, inf), dmax(-inf, -inf, -inf);
    const float sa = std::sin(alpha);
    auto set = [&](const Vector3f& a, const Vector3f& b) { dmin = a, dmax = b; };
    if (randomDirectionAmount > 0.0f)
    {
        if (type == kShapeCone)
            set(Vector3f(-sa, -sa, 0), Vector3f(sa, sa, 1));
        else if (type != kShapeConeShell)
        {
            set(Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
            distances[0] = std::fabs(distances[0]);
            distances[1] = std::fabs(distances[1]);
        }
    }
    else
        switch (type)
        {
            case kShapeSphere:
            case kShapeMesh:
            case kShapeCircle:
            case kShapeMeshRenderer:
            case kShapeSkinnedMeshRenderer:
            case kShapeDonut: set(Vector3f(-1, -1, -1), Vector3f(1, 1, 1)); break;
            case kShapeHemisphere: set(Vector3f(-1, -1, 0), Vector3f(1, 1, 1)); break;
            case kShapeCone:
            case kShapeConeVolume: set(Vector3f(-sa, -sa, 0), Vector3f(sa, sa, 1)); break;
            case kShapeBox:
            case kShapeBoxShell:
            case kShapeBoxEdge:
            case kShapeRectangle:
            case kShapeSprite:
            case kShapeSpriteRenderer: set(Vector3f(0, 0, 0), Vector3f(0, 0, 1)); break;
            case kShapeEdge: set(Vector3f(0, 0, 0), Vector3f(0, 1, 0)); break;
            default: break;
        }
    // An empty direction box stays empty: nothing to rotate or sweep along.
    if (dmin.x > dmax.x)
        return;
    Matrix4x4f turn;
    turn.MakeTranslationRotationScale(Vector3f(0, 0, 0), rotation, Vector3f(1, 1, 1));
    TransformBoxCorners(dmin, dmax, turn);
    const float near = distances[0], far = distances[1];
    for (int a = 0; a < 3; ++a)
    {
        lo[a] = std::min(lo[a], lo[a] + far * dmin[a]);
        hi[a] = std::max(hi[a], hi[a] + far * dmax[a]);
        lo[a] = std::min({lo[a], near * dmin[a], near * dmax[a]});
        hi[a] = std::max({hi[a], near * dmin[a], near * dmax[a]});
    }
}

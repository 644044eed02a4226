#include "Runtime/Math/EulerAngles.h"
#include <cmath>
#include "Runtime/Math/Rotation.h"

const float kRotationOrderSigns[kRotationOrderCount][2][4] = {
    {{1, 1, 1, 1}, {-1, 1, -1, 1}},
    {{1, 1, 1, 1}, {1, 1, -1, -1}},
    {{1, -1, 1, 1}, {-1, 1, 1, 1}},
    {{1, 1, 1, 1}, {-1, 1, 1, -1}},
    {{1, -1, 1, 1}, {1, 1, -1, 1}},
    {{1, -1, 1, 1}, {1, 1, 1, -1}},
};

namespace
{
// Per order: the axis applied first, the middle (arcsine) axis and its sign, the axis applied last.
struct OrderInfo
{
    int first, middle, last;
    float middleSign;
};
const OrderInfo kOrders[kRotationOrderCount] = {
    {0, 1, 2, -1.0f}, // XYZ
    {0, 2, 1, 1.0f},  // XZY
    {1, 2, 0, -1.0f}, // YZX
    {1, 0, 2, 1.0f},  // YXZ
    {2, 0, 1, -1.0f}, // ZXY
    {2, 1, 0, 1.0f},  // ZYX
};

// The critical term d and, for each non-middle axis, the arctangent's numerator and denominator.
struct EulerTerms
{
    float d;
    float numerator[3];
    float denominator[3];
};

EulerTerms ComputeTerms(float x, float y, float z, float w, int order)
{
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    EulerTerms t = {};
    switch (order)
    {
        case kOrderXYZ:
            t.d = x * z - y * w;
            t.numerator[0] = 2.0f * (y * z + x * w);
            t.denominator[0] = ww - xx - yy + zz;
            t.numerator[2] = 2.0f * (x * y + z * w);
            t.denominator[2] = ww + xx - yy - zz;
            break;
        case kOrderXZY:
            t.d = x * y + z * w;
            t.numerator[0] = 2.0f * (x * w - y * z);
            t.denominator[0] = ww - xx + yy - zz;
            t.numerator[1] = 2.0f * (y * w - x * z);
            t.denominator[1] = ww + xx - yy - zz;
            break;
        case kOrderYZX:
            t.d = x * y - z * w;
            t.numerator[0] = 2.0f * (y * z + x * w);
            t.denominator[0] = ww - xx + yy - zz;
            t.numerator[1] = 2.0f * (y * w + x * z);
            t.denominator[1] = ww + xx - yy - zz;
            break;
        case kOrderYXZ:
            t.d = y * z + x * w;
            t.numerator[1] = 2.0f * (y * w - x * z);
            t.denominator[1] = ww - xx - yy + zz;
            t.numerator[2] = 2.0f * (z * w - x * y);
            t.denominator[2] = ww - xx + yy - zz;
            break;
        case kOrderZXY:
            t.d = y * z - x * w;
            t.numerator[1] = 2.0f * (y * w + x * z);
            t.denominator[1] = ww - xx - yy + zz;
            t.numerator[2] = 2.0f * (z * w + x * y);
            t.denominator[2] = ww - xx + yy - zz;
            break;
        default: // kOrderZYX
            t.d = x * z + y * w;
            t.numerator[0] = 2.0f * (x * w - y * z);
            t.denominator[0] = ww - xx - yy + zz;
            t.numerator[2] = 2.0f * (z * w - x * y);
            t.denominator[2] = ww + xx - yy - zz;
            break;
    }
    return t;
}

// Gimbal-lock angle of the axis with quaternion component qa: the two other vector components
// vanish from the rotation's other angle, so only their combined weight s remains.
void GimbalTerms(const float* q, int axis, float& numerator, float& denominator)
{
    const float qa = q[axis];
    const float s = q[(axis + 1) % 3] * q[(axis + 1) % 3] + q[(axis + 2) % 3] * q[(axis + 2) % 3];
    numerator = 2.0f * qa * q[3] * s;
    denominator = s * (q[3] * q[3] - qa * qa);
}

// Polynomial arctangent of the vector form, for |v| <= 1.
float AtanPolynomial(float v)
{
    const float v2 = v * v;
    float p = 0.0078625083f;
    p = p * v2 - 0.037013143f;
    p = p * v2 + 0.083871357f;
    p = p * v2 - 0.13487266f;
    p = p * v2 + 0.19881524f;
    p = p * v2 - 0.33326459f;
    p = p * v2 + 0.99999946f;
    return v * p;
}

float AtanOfAbsRatio(float u)
{
    return u > 1.0f ? 1.5707964f - AtanPolynomial(1.0f / u) : AtanPolynomial(u);
}

float AtanVector(float t)
{
    return std::copysign(AtanOfAbsRatio(std::fabs(t)), t);
}

float Atan2Vector(float n, float m)
{
    float a = AtanOfAbsRatio(std::fabs(n / m));
    if (std::signbit(m))
        a = 3.1415927f - a;
    return std::copysign(a, n);
}
} // namespace

Quaternionf EulerToQuaternion(const Vector3f& angles, RotationOrder order)
{
    float sx, cx, sy, cy, sz, cz;
    ::sincosf(angles.x * 0.5f, &sx, &cx);
    ::sincosf(angles.y * 0.5f, &sy, &cy);
    ::sincosf(angles.z * 0.5f, &sz, &cz);
    const Quaternionf qx(sx, 0.0f, 0.0f, cx);
    const Quaternionf qy(0.0f, sy, 0.0f, cy);
    const Quaternionf qz(0.0f, 0.0f, sz, cz);
    Quaternionf out(0.0f, 0.0f, 0.0f, 0.0f);
    switch (order)
    {
        case kOrderXYZ: QuaternionMultiply3(qz, qy, qx, out); break;
        case kOrderXZY: QuaternionMultiply3(qy, qz, qx, out); break;
        case kOrderYZX: QuaternionMultiply3(qx, qz, qy, out); break;
        case kOrderYXZ: QuaternionMultiply3(qz, qx, qy, out); break;
        case kOrderZXY: QuaternionMultiply3(qy, qx, qz, out); break;
        case kOrderZYX: QuaternionMultiply3(qx, qy, qz, out); break;
        default: break;
    }
    return out;
}

Vector3f QuaternionToEulerByOrder(const Quaternionf& quat, RotationOrder order)
{
    if (static_cast<unsigned>(order) >= kRotationOrderCount)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const OrderInfo& info = kOrders[order];
    const float q[4] = {quat.x, quat.y, quat.z, quat.w};
    EulerTerms t = ComputeTerms(q[0], q[1], q[2], q[3], order);

    float angles[3];
    double twoD = 2.0 * static_cast<double>(t.d);
    twoD = twoD < -1.0 ? -1.0 : (twoD > 1.0 ? 1.0 : twoD);
    angles[info.middle] = static_cast<float>(static_cast<double>(info.middleSign) * std::asin(twoD));

    if (std::fabs(t.d) < 0.499999f)
    {
        angles[info.first] = std::atan2(t.numerator[info.first], t.denominator[info.first]);
        angles[info.last] = std::atan2(t.numerator[info.last], t.denominator[info.last]);
    }
    else // gimbal lock, NaN included
    {
        float n, m;
        GimbalTerms(q, info.last, n, m);
        angles[info.first] = 0.0f;
        angles[info.last] = std::atan2(n, m);
    }
    return Vector3f(angles[0], angles[1], angles[2]);
}

Vector4f QuaternionToEulerByOrderSimd(const Vector4f& quat, RotationOrder order)
{
    if (static_cast<unsigned>(order) >= kRotationOrderCount)
        return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    const OrderInfo& info = kOrders[order];
    const float q[4] = {quat.x, quat.y, quat.z, quat.w};
    EulerTerms t = ComputeTerms(q[0], q[1], q[2], q[3], order);

    float angles[3];
    float s = 2.0f * t.d;
    if (s * s < 0.99999595f)
    {
        angles[info.middle] = info.middleSign * AtanVector(s / std::sqrt(1.0f - s * s));
        angles[info.first] = Atan2Vector(t.numerator[info.first], t.denominator[info.first]);
        angles[info.last] = Atan2Vector(t.numerator[info.last], t.denominator[info.last]);
    }
    else
    {
        s = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
        // At |s| = 1 the ratio is infinite and the arcsine exactly +-pi/2.
        angles[info.middle] = info.middleSign * AtanVector(s / std::sqrt(1.0f - s * s));
        float n, m;
        GimbalTerms(q, info.first, n, m);
        angles[info.first] = Atan2Vector(n, m);
        angles[info.last] = 0.0f;
    }
    return Vector4f(angles[0], angles[1], angles[2], 0.0f);
}

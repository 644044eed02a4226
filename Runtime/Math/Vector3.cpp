#include "Runtime/Math/Vector3.h"

Vector3f NormalizeRobust(const Vector3f& v, float& scaledInverseLength, float& largestComponent, float epsilon)
{
    float c[3] = {v.x, v.y, v.z};
    float a[3];
    for (int i = 0; i < 3; ++i)
    {
        if (std::fabs(c[i]) <= epsilon)
            c[i] = 0.0f;
        a[i] = std::fabs(c[i]);
    }

    int pivot;
    if (a[1] > a[0] && a[1] >= a[2])
        pivot = 1;
    else if (a[0] >= a[2])
        pivot = 0;
    else
        pivot = 2;

    if (a[pivot] == 0.0f)
    {
        scaledInverseLength = 0.0f;
        largestComponent = 1.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }

    // Dividing by the largest component keeps the squares below 3, so nothing overflows.
    const int i1 = (pivot + 1) % 3;
    const int i2 = (pivot + 2) % 3;
    const float largest = a[pivot];
    const float r1 = c[i1] / largest;
    const float r2 = c[i2] / largest;
    const double d1 = r1, d2 = r2;
    const float k = static_cast<float>(1.0 / std::sqrt(1.0 + d1 * d1 + d2 * d2));

    float out[3];
    out[i1] = r1 * k;
    out[i2] = r2 * k;
    out[pivot] = c[pivot] < 0.0f ? -k : k;
    scaledInverseLength = k;
    largestComponent = largest;
    return Vector3f(out[0], out[1], out[2]);
}

Vector3f NormalizeRobustWithInverseLength(const Vector3f& v, float& inverseLength, float epsilon)
{
    float scaledInverseLength, largestComponent;
    Vector3f result = NormalizeRobust(v, scaledInverseLength, largestComponent, epsilon);
    inverseLength = scaledInverseLength / largestComponent;
    return result;
}

#include "Managed/Engine/Mathf.h"
#include <atomic>
#include <mutex>
#include "Host/ManagedRuntime/CoreLib/Math.h"
#include "Managed/Engine/Time.h"

namespace VexalEngine
{
void MathfInternal::StaticCtor()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    FloatMinNormal = 1.17549435E-38f;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    FloatMinDenormal = 1.40129846E-45f;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    IsFlushToZeroEnabled = true;
}

void MathfInternal::EnsureInitialized()
{
    static std::once_flag once;
    std::call_once(once, &MathfInternal::StaticCtor);
}

void Mathf::StaticCtor()
{
    MathfInternal::EnsureInitialized();
    Epsilon = MathfInternal::IsFlushToZeroEnabled ? MathfInternal::FloatMinNormal : MathfInternal::FloatMinDenormal;
}

float Mathf::Log(float f, float p) { return float(vexrt::Math::Log(double(f), double(p))); }

double Mathf::RoundHalfToEven(double x)
{
    double i;
    double r = std::modf(x, &i);
    if (x >= 0.0)
    {
        if (r == 0.5)
            return (int64_t(i) & 1) == 0 ? i : i + 1.0;
        return std::floor(x + 0.5);
    }
    if (r == -0.5)
        return (int64_t(i) & 1) == 0 ? i : i - 1.0;
    return std::ceil(x - 0.5);
}

float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime)
{
    return SmoothDamp(current, target, currentVelocity, smoothTime, INFINITY, Time::get_deltaTime());
}

float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed, float deltaTime)
{
    smoothTime = Max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    float e = 1.0f / (((1.0f + x) + x * (x * 0.48f)) + x * (x * (x * 0.235f)));
    float change = current - target;
    float originalTarget = target;
    float maxChange = maxSpeed * smoothTime;
    change = Clamp(change, -maxChange, maxChange);
    target = current - change;
    float temp = (currentVelocity + omega * change) * deltaTime;
    currentVelocity = (currentVelocity - omega * temp) * e;
    float output = target + (change + temp) * e;
    if ((originalTarget - current > 0.0f) == (output > originalTarget))
    {
        output = originalTarget;
        currentVelocity = (output - originalTarget) / deltaTime;
    }
    return output;
}
} // namespace VexalEngine

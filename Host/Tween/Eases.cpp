#include <cmath>
#include <numbers>
#include "Host/Tween/TweenKit.h"

namespace host::tween
{
namespace
{
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kHalfPi = kPi / 2.0f;

float OutBounce(float t)
{
    if (t < 1.0f / 2.75f)
        return 7.5625f * t * t;
    if (t < 2.0f / 2.75f)
    {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f)
    {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}

float InBounce(float t) { return 1.0f - OutBounce(1.0f - t); }

// The standard elastic equations with amplitude 1: the phase shift is then period / 4.
float InElastic(float t, float period)
{
    if (t == 0.0f || t == 1.0f)
        return t;
    const float s = period / 4.0f;
    t -= 1.0f;
    return -(kElasticAmplitude * std::pow(2.0f, 10.0f * t) * std::sin((t - s) * (2.0f * kPi) / period));
}

float OutElastic(float t)
{
    if (t == 0.0f || t == 1.0f)
        return t;
    const float s = kElasticPeriod / 4.0f;
    return kElasticAmplitude * std::pow(2.0f, -10.0f * t) * std::sin((t - s) * (2.0f * kPi) / kElasticPeriod) + 1.0f;
}

float InOutElastic(float t)
{
    if (t == 0.0f || t == 1.0f)
        return t;
    const float period = kElasticPeriod * 1.5f;
    const float s = period / 4.0f;
    t = t * 2.0f - 1.0f;
    const float wave = std::sin((t - s) * (2.0f * kPi) / period);
    if (t < 0.0f)
        return -0.5f * (kElasticAmplitude * std::pow(2.0f, 10.0f * t) * wave);
    return kElasticAmplitude * std::pow(2.0f, -10.0f * t) * wave * 0.5f + 1.0f;
}

float InOutQuad(float t)
{
    t *= 2.0f;
    if (t < 1.0f)
        return 0.5f * t * t;
    t -= 1.0f;
    return -0.5f * (t * (t - 2.0f) - 1.0f);
}

float OutQuad(float t) { return -t * (t - 2.0f); }

float FlashWave(float t) { return 0.5f + 0.5f * std::cos(2.0f * kPi * float(kFlashes) * t); }
} // namespace

float Ease(int32_t number, float t)
{
    switch (EaseNumber(number))
    {
        case EaseNumber::Linear: return t;
        case EaseNumber::InSine: return 1.0f - std::cos(t * kHalfPi);
        case EaseNumber::OutSine: return std::sin(t * kHalfPi);
        case EaseNumber::InOutSine: return -0.5f * (std::cos(kPi * t) - 1.0f);
        case EaseNumber::InQuad: return t * t;
        case EaseNumber::OutQuad: return OutQuad(t);
        case EaseNumber::InOutQuad: return InOutQuad(t);
        case EaseNumber::InCubic: return t * t * t;
        case EaseNumber::OutCubic: t -= 1.0f; return t * t * t + 1.0f;
        case EaseNumber::InOutCubic:
            t *= 2.0f;
            if (t < 1.0f)
                return 0.5f * t * t * t;
            t -= 2.0f;
            return 0.5f * (t * t * t + 2.0f);
        case EaseNumber::InQuart: return t * t * t * t;
        case EaseNumber::OutQuart: t -= 1.0f; return -(t * t * t * t - 1.0f);
        case EaseNumber::InOutQuart:
            t *= 2.0f;
            if (t < 1.0f)
                return 0.5f * t * t * t * t;
            t -= 2.0f;
            return -0.5f * (t * t * t * t - 2.0f);
        case EaseNumber::InQuint: return t * t * t * t * t;
        case EaseNumber::OutQuint: t -= 1.0f; return t * t * t * t * t + 1.0f;
        case EaseNumber::InOutQuint:
            t *= 2.0f;
            if (t < 1.0f)
                return 0.5f * t * t * t * t * t;
            t -= 2.0f;
            return 0.5f * (t * t * t * t * t + 2.0f);
        case EaseNumber::InExpo: return t == 0.0f ? 0.0f : std::pow(2.0f, 10.0f * (t - 1.0f));
        case EaseNumber::OutExpo: return t == 1.0f ? 1.0f : 1.0f - std::pow(2.0f, -10.0f * t);
        case EaseNumber::InOutExpo:
            if (t == 0.0f || t == 1.0f)
                return t;
            t *= 2.0f;
            if (t < 1.0f)
                return 0.5f * std::pow(2.0f, 10.0f * (t - 1.0f));
            return 0.5f * (2.0f - std::pow(2.0f, -10.0f * (t - 1.0f)));
        case EaseNumber::InCirc: return -(std::sqrt(1.0f - t * t) - 1.0f);
        case EaseNumber::OutCirc: t -= 1.0f; return std::sqrt(1.0f - t * t);
        case EaseNumber::InOutCirc:
            t *= 2.0f;
            if (t < 1.0f)
                return -0.5f * (std::sqrt(1.0f - t * t) - 1.0f);
            t -= 2.0f;
            return 0.5f * (std::sqrt(1.0f - t * t) + 1.0f);
        case EaseNumber::InElastic: return InElastic(t, kElasticPeriod);
        case EaseNumber::OutElastic: return OutElastic(t);
        case EaseNumber::InOutElastic: return InOutElastic(t);
        case EaseNumber::InBack: return t * t * ((kBackOvershoot + 1.0f) * t - kBackOvershoot);
        case EaseNumber::OutBack: t -= 1.0f; return t * t * ((kBackOvershoot + 1.0f) * t + kBackOvershoot) + 1.0f;
        case EaseNumber::InOutBack:
        {
            const float s = kBackOvershoot * 1.525f;
            t *= 2.0f;
            if (t < 1.0f)
                return 0.5f * (t * t * ((s + 1.0f) * t - s));
            t -= 2.0f;
            return 0.5f * (t * t * ((s + 1.0f) * t + s) + 2.0f);
        }
        case EaseNumber::InBounce: return InBounce(t);
        case EaseNumber::OutBounce: return OutBounce(t);
        case EaseNumber::InOutBounce: return t < 0.5f ? InBounce(t * 2.0f) * 0.5f : OutBounce(t * 2.0f - 1.0f) * 0.5f + 0.5f;
        case EaseNumber::Flash: return t * FlashWave(t);
        case EaseNumber::InFlash: return t * t * FlashWave(t);
        case EaseNumber::OutFlash: return OutQuad(t) * FlashWave(t);
        case EaseNumber::InOutFlash: return InOutQuad(t) * FlashWave(t);
        case EaseNumber::Default:
        default: return OutQuad(t);
    }
}
} // namespace host::tween

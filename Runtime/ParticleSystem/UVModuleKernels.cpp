// Texture sheet animation: the sprite frame records of sprite mode, and each particle's place in
// the sequence of frames.
#include <algorithm>
#include <cstdint>
#include "Runtime/Graphics/SpriteFrame/Sprite.h"
#include "Runtime/ParticleSystem/ParticleCurveKernels.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"

namespace
{
constexpr uint32_t kStartFrameOffset = 1454627760u;
constexpr uint32_t kFrameOverTimeOffset = 326370691u;
constexpr uint32_t kRandomRowOffset = 2941263940u;
// The largest float below 1: a sheet value never reaches the frame count once multiplied.
constexpr float kBelowOne = 0x1.fffffep-1f;
constexpr float kSpeedScale = 0.999999f;

enum class SheetTarget
{
    kFrames, // whole sheet and sprite list: the value itself
    kSingleRow,
};

// floor(v) without leaving floating point: at 2^23 and beyond every float is whole already, and
// below it the truncation fits 32 bits.
inline __m128 Floor4(__m128 v)
{
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
    const __m128 whole = _mm_cmpge_ps(magnitude, _mm_set1_ps(8388608.0f));
    const __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(v));
    const __m128 down = _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, v), _mm_set1_ps(1.0f)));
    return particle_simd::Select(whole, v, down);
}

// v - floor(v), kept below 1 where a tiny negative v rounds up to exactly 1.
inline __m128 Wrap4(__m128 v) { return _mm_min_ps(_mm_sub_ps(v, Floor4(v)), _mm_set1_ps(kBelowOne)); }

struct SheetSetup
{
    float rate;
    ScaleOffset speed;
    float rowHeight;
    float fixedRowStart;
    float fixedRowWidth;
    float tilesY;
    bool randomRow;
};

template <int kTimeMode, SheetTarget kTarget, CurveEvalKind KStart, CurveEvalKind KOver>
void UpdateFrames(const UVModule& m, const ParticleCurveInputs& in, size_t count, const SheetSetup& s, float* out)
{
    const CurveValueX4<KStart> start(m.startFrame);
    const CurveValueX4<KOver> over(m.frameOverTime);
    const __m128 zero = _mm_setzero_ps();
    const __m128 rate = _mm_set1_ps(s.rate);
    const __m128 speedRate = _mm_set1_ps(s.rate * kSpeedScale);
    const SpeedFractionTime speedFraction{s.speed.scale, s.speed.offset};
    const __m128 rowHeight = _mm_set1_ps(s.rowHeight), tilesY = _mm_set1_ps(s.tilesY), lastRow = _mm_set1_ps(s.tilesY - 1.0f);
    const __m128 fixedStart = _mm_set1_ps(s.fixedRowStart), fixedWidth = _mm_set1_ps(s.fixedRowWidth);
    for (size_t i = 0; i < count; i += 4)
    {
        const __m128 startRandom = CurveValueX4<KStart>::kUsesRandom ? ParticleRandomValue4(in.randomSeed + i, kStartFrameOffset) : zero;
        const __m128 startValue = start(zero, startRandom);
        __m128 t;
        if constexpr (kTimeMode == kUVTimeLifetime)
        {
            const __m128 age = CurveValueX4<KOver>::kUsesTime ? NormalizedAgeTime{}(in, i) : zero;
            const __m128 r = CurveValueX4<KOver>::kUsesRandom ? ParticleRandomValue4(in.randomSeed + i, kFrameOverTimeOffset) : zero;
            t = _mm_mul_ps(rate, over(age, r));
        }
        else if constexpr (kTimeMode == kUVTimeSpeed)
            t = _mm_mul_ps(speedRate, speedFraction(in, i));
        else
            t = _mm_mul_ps(rate, AgeInSecondsTime{}(in, i));
        const __m128 u = Wrap4(_mm_add_ps(startValue, t));
        if constexpr (kTarget == SheetTarget::kFrames)
            _mm_storeu_ps(out + i, u);
        else
        {
            __m128 rowStart = fixedStart, rowWidth = fixedWidth;
            if (s.randomRow)
            {
                const __m128 r = ParticleRandomValue4(in.randomSeed + i, kRandomRowOffset);
                const __m128 row = _mm_min_ps(Floor4(_mm_mul_ps(tilesY, r)), lastRow);
                rowStart = _mm_mul_ps(row, rowHeight);
                rowWidth = _mm_sub_ps(_mm_add_ps(rowHeight, rowStart), rowStart);
            }
            _mm_storeu_ps(out + i, _mm_add_ps(rowStart, _mm_mul_ps(u, rowWidth)));
        }
    }
}

template <SheetTarget kTarget>
void DispatchTimeMode(const UVModule& m, const ParticleCurveInputs& in, size_t count, const SheetSetup& s, float* out)
{
    WithCurveKind(CurveKindOf(m.startFrame.GetStateWord()), [&](auto ks) {
        constexpr CurveEvalKind KStart = decltype(ks)::value;
        if (m.timeMode == kUVTimeSpeed)
            UpdateFrames<kUVTimeSpeed, kTarget, KStart, CurveEvalKind::kConstant>(m, in, count, s, out);
        else if (m.timeMode == kUVTimeFramesPerSecond)
            UpdateFrames<kUVTimeFramesPerSecond, kTarget, KStart, CurveEvalKind::kConstant>(m, in, count, s, out);
        else
            WithCurveKind(CurveKindOf(m.frameOverTime.GetStateWord()), [&](auto ko) {
                UpdateFrames<kUVTimeLifetime, kTarget, KStart, decltype(ko)::value>(m, in, count, s, out);
            });
    });
}
} // namespace

void UVModule::Update(const ParticleBuffer& particles, float* frameValues) const
{
    const size_t count = particles.GetParticleCount();
    if (count == 0)
        return;
    SheetSetup s{};
    // In 64 bits: the product of two large tile counts overflows 32.
    const float tiles = float(int64_t(tilesX) * int64_t(tilesY));
    s.rate = timeMode == kUVTimeFramesPerSecond ? fps / tiles : cycles;
    s.speed = InverseLerpScaleOffset(speedRange.x, speedRange.y);
    s.tilesY = float(tilesY);
    s.rowHeight = (1.0f / (float(tilesX) * float(tilesY))) * float(tilesX);
    s.randomRow = randomRow;
    const float row = float(std::clamp(rowIndex, 0, std::max(tilesY - 1, 0)));
    s.fixedRowStart = row * s.rowHeight;
    s.fixedRowWidth = (s.rowHeight + s.fixedRowStart) - s.fixedRowStart;
    const ParticleCurveInputs in = particles.GetCurveInputs();
    if (mode != 1 && animationType == 1)
        DispatchTimeMode<SheetTarget::kSingleRow>(*this, in, count, s, frameValues);
    else
        DispatchTimeMode<SheetTarget::kFrames>(*this, in, count, s, frameValues);
}

void UVModule::PrepareSpriteFrames(uint32_t& spriteTextureID)
{
    spriteTextureID = 0;
    if (!enabled || mode != 1)
        return;
    const size_t n = sprites.size();
    spriteFrames.resize_uninitialized(n);
    size_t k = 0;
    const SpriteRenderData* firstData = nullptr;
    const Texture2D* firstTexture = nullptr;
    float referenceWidth = -1.0f;
    bool oneTexture = true;
    for (size_t i = 0; i < n; ++i)
    {
        Object* object = sprites[i].sprite.Dereference();
        if (object == nullptr || !object->GetRuntimeType()->IsDerivedFrom(Sprite::GetTypeStatic()))
            continue;
        const Sprite& sprite = static_cast<const Sprite&>(*object);
        const SpriteRenderData& data = sprite.GetRenderData();
        if (firstData == nullptr)
            firstData = &data;
        const Texture2D* texture = data.texture.Get();
        if (texture == nullptr)
        {
            oneTexture = false;
            continue;
        }
        const float scale = data.downscaleMultiplier;
        const float x = data.textureRect.x * scale, y = data.textureRect.y * scale;
        const float width = data.textureRect.width * scale, height = data.textureRect.height * scale;
        oneTexture = oneTexture && (referenceWidth < 0.0f || texture == firstTexture);
        if (referenceWidth < 0.0f)
        {
            firstTexture = texture;
            referenceWidth = width;
        }
        const float textureWidth = float(texture->GetDataWidth()), textureHeight = float(texture->GetDataHeight());
        const Vector2f& pivot = sprite.GetPivot();
        spriteFrames[k++] = {x / textureWidth, y / textureHeight, (x + width) / textureWidth, (y + height) / textureHeight,
                             0.5f - pivot.x, 0.5f - pivot.y, width / referenceWidth, height / referenceWidth};
    }
    if (k == 0)
    {
        // No usable sprite: one frame of nothing, and the first render data has no texture.
        spriteFrames.resize_uninitialized(1);
        spriteFrames[0] = kDefaultSpriteFrame;
        return;
    }
    spriteFrames.resize_uninitialized(k);
    if (k >= 2 && !oneTexture)
        std::fill(spriteFrames.begin() + 1, spriteFrames.end(), spriteFrames[0]);
    const Texture2D* texture = firstData->texture.Get();
    if (texture != nullptr)
        spriteTextureID = uint32_t(texture->GetTextureID().m_ID);
}

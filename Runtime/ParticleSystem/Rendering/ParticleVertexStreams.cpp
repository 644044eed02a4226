#include "Runtime/ParticleSystem/Rendering/ParticleVertexStreams.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/ParticleBuffer.h"
#include "Runtime/ParticleSystem/Rendering/ParticleRenderData.h"
#include "Runtime/Utilities/XXHash.h"
#include "Runtime/Utilities/Word.h"

namespace
{
typedef ParticleSystemVertexStream S;

// Float components of streams 0..44.
constexpr uint8_t kComponents[kMaxParticleVertexStreams] = {3, 3, 4, 1, 2, 2, 2, 2, 1, 1, 3, 1, 1, 2, 3, 1, 3, 1, 3, 3, 1, 1, 1,
                                                            1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 1, 2, 3};
constexpr uint32_t kLayoutHashSeed = 0x8F37154B;
constexpr uint32_t kRandomStreamOffset = 1068538453u;

bool IsTexCoord(uint8_t s) { return s >= uint8_t(S::TexCoord0) && s <= uint8_t(S::TexCoord3); }

void LogUnexpected(uint8_t value, int32_t context) { ErrorStringObject(Format(kUnexpectedStreamMessage, int(value)).c_str(), context); }

float SizeOf(const ParticleBuffer& p, int axis, size_t i)
{
    const int a = p.hasSize3D ? axis : 0;
    return p.hasCurrentSize ? p.currentSize[a][i] : p.size[a][i];
}
} // namespace

int ParticleStreamComponents(uint8_t stream) { return stream < kMaxParticleVertexStreams ? kComponents[stream] : 0; }

uint32_t ParticleStreamBlockBytes(uint8_t stream, bool perVertexTexCoords)
{
    if (stream <= uint8_t(S::Color) || stream >= kMaxParticleVertexStreams)
        return 0;
    if (IsTexCoord(stream))
        return perVertexTexCoords ? 0 : 8;
    return 4u * kComponents[stream];
}

size_t ParticleStreamListLength(const uint8_t* list)
{
    size_t n = 0;
    while (n < size_t(kMaxParticleVertexStreams) && list[n] != kParticleStreamEnd)
        ++n;
    return n;
}

bool ParticleStreamListHas(const uint8_t* list, ParticleSystemVertexStream stream)
{
    const size_t n = ParticleStreamListLength(list);
    return std::find(list, list + n, uint8_t(stream)) != list + n;
}

float ParticleRandom01(uint32_t s)
{
    const uint32_t w = s * 1790253981u + 1900727103u;
    const uint32_t t = s ^ (s << 11);
    const uint32_t r = w ^ (w >> 19) ^ t ^ (t >> 8);
    return float(r & 0x7FFFFFu) * 1.1920930e-7f;
}

uint32_t HashActiveStreams(const uint8_t* list) { return ComputeXXHash32(list, kParticleStreamListBytes, kLayoutHashSeed); }

void ComputeParticleVertexLayout(const uint8_t* list, bool customStreams, bool instancing, uint16_t startStride, int32_t context,
                                 ParticleVertexLayout& out)
{
    out = ParticleVertexLayout();
    uint32_t stride = startStride;
    int k = 0, g = 0;
    auto channel = [&](int c, uint16_t code) {
        out.channelCodes[c] = code;
        out.channelMask |= 1u << c;
    };
    auto close = [&] {
        channel(4 + std::min(k, 7), !customStreams && k != 1 ? 0x0200 : 0x0400);
        ++k;
        g -= 4;
    };
    const size_t n = ParticleStreamListLength(list);
    if (std::find(list, list + n, uint8_t(S::Position)) == list + n)
    {
        stride += 12;
        channel(0, 0x0300);
    }
    for (size_t i = 0; i < n; ++i)
    {
        const uint8_t s = list[i];
        if (s >= kMaxParticleVertexStreams)
        {
            LogUnexpected(s, context);
            continue;
        }
        if (s >= uint8_t(S::NoiseSumX) && s <= uint8_t(S::NoiseSumXYZ))
            out.needsNoiseSum = true;
        if (s >= uint8_t(S::NoiseSampleX))
            out.needsNoiseSample = true;
        switch (S(s))
        {
            case S::Position:
            case S::Normal:
                stride += 12;
                channel(s, 0x0300);
                break;
            case S::Tangent:
                stride += 16;
                channel(2, 0x0400);
                break;
            case S::Color:
                stride += 4;
                channel(3, 0x0402);
                break;
            case S::TexCoord0:
            case S::TexCoord1:
            case S::TexCoord2:
            case S::TexCoord3:
                g += customStreams ? 2 : 4;
                out.customBlockSize += 8;
                if (g > 3)
                    close();
                ++out.texCoordCount;
                break;
            default:
                if (instancing)
                    break;
                out.customBlockSize += uint16_t(4 * kComponents[s]);
                if (customStreams && kComponents[s] == 4)
                {
                    g += 4;
                    close();
                }
                else
                {
                    g += customStreams ? kComponents[s] : 4;
                    if (g > 3)
                        close();
                }
                break;
        }
    }
    if (g > 0)
        channel(4 + std::min(k, 7), uint16_t(g << 8));
    out.stride = uint16_t(stride + out.customBlockSize);
}

void FillParticleStreamBlock(const uint8_t* list, uint8_t* block, uint32_t stride, bool threeAngles, const ParticleRenderData& frame,
                             const ParticleBuffer& p, const ParticleRenderScratch& scratch, StreamWriteTable& table, bool perVertexTexCoords)
{
    std::memset(&table, 0, sizeof(table));
    const size_t count = p.GetParticleCount();
    uint32_t offset = 0;
    for (int e = 0; e < kMaxParticleVertexStreams && list[e] != kParticleStreamEnd; ++e)
    {
        const uint8_t s = list[e];
        if (s >= kMaxParticleVertexStreams)
        {
            LogUnexpected(s, 0);
            continue;
        }
        uint8_t* base = block + offset;
        auto each = [&](auto value) {
            for (size_t i = 0; i < count; ++i)
                value(reinterpret_cast<float*>(base + i * stride), i);
        };
        const float frames = frame.frameCount;
        switch (S(s))
        {
            case S::Position:
            case S::Normal:
            case S::Tangent:
            case S::Color:
                table.destination[s] = block;
                break;
            case S::TexCoord0:
            case S::TexCoord1:
            case S::TexCoord2:
            case S::TexCoord3:
            case S::Center:
            case S::VertexIndex:
            case S::Velocity:
            case S::Speed:
                table.destination[s] = IsTexCoord(s) && perVertexTexCoords ? block : base;
                break;
            case S::FrameBlend:
            case S::FrameIndex:
                each([&](float* o, size_t i) {
                    const float g = (scratch.sheetFrames != nullptr ? scratch.sheetFrames[i] : 0.0f) * frames;
                    o[0] = s == uint8_t(S::FrameIndex) ? g : g - std::floor(g);
                });
                break;
            case S::SizeX:
            case S::SizeXY:
            case S::SizeXYZ:
                each([&](float* o, size_t i) {
                    for (int c = 0; c < kComponents[s]; ++c)
                        o[c] = SizeOf(p, c, i);
                });
                break;
            case S::Rotation:
                each([&](float* o, size_t i) { o[0] = p.rotation[2][i]; });
                break;
            case S::Rotation3D:
            case S::RotationSpeed3D:
            {
                const ParticleFloats* source = s == uint8_t(S::Rotation3D) ? p.rotation : p.angularVelocity;
                const bool present = s == uint8_t(S::Rotation3D) || p.hasAngularVelocity;
                each([&](float* o, size_t i) {
                    for (int c = 0; c < 3; ++c)
                        o[c] = present && (threeAngles || c == 2) ? source[c][i] : 0.0f;
                });
                break;
            }
            case S::RotationSpeed:
                each([&](float* o, size_t i) { o[0] = p.hasAngularVelocity ? p.angularVelocity[2][i] : 0.0f; });
                break;
            case S::NormalizedAge:
                each([&](float* o, size_t i) { o[0] = p.agePercent[i] * 0.01f; });
                break;
            case S::InverseStartLifetime:
                each([&](float* o, size_t i) { o[0] = p.invStartLifetime[i]; });
                break;
            case S::FixedRandomX:
            case S::FixedRandomXY:
            case S::FixedRandomXYZ:
            case S::FixedRandomXYZW:
            case S::AgedRandomX:
            case S::AgedRandomXY:
            case S::AgedRandomXYZ:
            case S::AgedRandomXYZW:
            {
                const bool aged = s >= uint8_t(S::AgedRandomX);
                each([&](float* o, size_t i) {
                    const uint32_t seed = p.randomSeed[i] + (aged ? uint32_t(p.agePercent[i] * 100000.0f) : 0u) + kRandomStreamOffset;
                    for (int c = 0; c < kComponents[s]; ++c)
                        o[c] = ParticleRandom01(seed + uint32_t(c));
                });
                break;
            }
            case S::CustomData1X:
            case S::CustomData1XY:
            case S::CustomData1XYZ:
            case S::CustomData1XYZW:
            case S::CustomData2X:
            case S::CustomData2XY:
            case S::CustomData2XYZ:
            case S::CustomData2XYZW:
            {
                const int set = s >= uint8_t(S::CustomData2X) ? 1 : 0;
                const bool present = set == 0 ? p.hasCustomData1 : p.hasCustomData2;
                each([&](float* o, size_t i) {
                    for (int c = 0; c < kComponents[s]; ++c)
                        o[c] = present ? p.customData[set][c][i] : 0.0f;
                });
                break;
            }
            default: // noise sums and samples
            {
                const bool sum = s <= uint8_t(S::NoiseSumXYZ);
                const ParticleFloats* source = sum ? p.noiseSum : p.noiseImpulse;
                const bool present = sum ? p.hasNoiseSum : p.hasNoiseImpulse;
                each([&](float* o, size_t i) {
                    for (int c = 0; c < kComponents[s]; ++c)
                        o[c] = present ? source[c][i] : 0.0f;
                });
                break;
            }
        }
        offset += ParticleStreamBlockBytes(s, perVertexTexCoords);
    }
}

#pragma once
// The particle vertex stream kinds, the bytes each takes, the vertex layout a stream list gives
// and the per-particle stream block the quad writers append to every vertex.
#include <cstddef>
#include <cstdint>

class ParticleBuffer;
struct ParticleRenderData;
struct ParticleRenderScratch;

enum class ParticleSystemVertexStream : uint8_t
{
    Position,
    Normal,
    Tangent,
    Color,
    TexCoord0,
    TexCoord1,
    TexCoord2,
    TexCoord3,
    FrameBlend,
    FrameIndex,
    Center,
    VertexIndex,
    SizeX,
    SizeXY,
    SizeXYZ,
    Rotation,
    Rotation3D,
    RotationSpeed,
    RotationSpeed3D,
    Velocity,
    Speed,
    NormalizedAge,
    InverseStartLifetime,
    FixedRandomX,
    FixedRandomXY,
    FixedRandomXYZ,
    FixedRandomXYZW,
    AgedRandomX,
    AgedRandomXY,
    AgedRandomXYZ,
    AgedRandomXYZW,
    CustomData1X,
    CustomData1XY,
    CustomData1XYZ,
    CustomData1XYZW,
    CustomData2X,
    CustomData2XY,
    CustomData2XYZ,
    CustomData2XYZW,
    NoiseSumX,
    NoiseSumXY,
    NoiseSumXYZ,
    NoiseSampleX,
    NoiseSampleXY,
    NoiseSampleXYZ,
    End
};
inline constexpr uint8_t kParticleStreamEnd = 45;
// Stream lists stop at End or after this many entries; stored lists take one byte more.
inline constexpr int kMaxParticleVertexStreams = 45;
inline constexpr int kParticleStreamListBytes = 46;
inline constexpr const char* kUnexpectedStreamMessage = "Unexpected Particle System vertex stream (%d)";

// Float components of a stream (colour: 1 packed word); 0 for End and unknown values.
int ParticleStreamComponents(uint8_t stream);
// Bytes a stream takes in the particle block; texture coordinates take none per-vertex.
uint32_t ParticleStreamBlockBytes(uint8_t stream, bool perVertexTexCoords);
// The entries before End, at most 45.
size_t ParticleStreamListLength(const uint8_t* list);
bool ParticleStreamListHas(const uint8_t* list, ParticleSystemVertexStream stream);

// A value in [0, 1] from one xorshift128 step seeded by s (its other words by the seeding sums).
float ParticleRandom01(uint32_t s);

// What a stream list gives the vertex format: channel codes (dimension << 8 | format), the
// channels present, the stride and the per-particle block.
struct ParticleVertexLayout
{
    uint16_t channelCodes[14] = {};
    uint32_t channelMask = 0;
    uint16_t stride = 0;
    uint16_t customBlockSize = 0;
    uint16_t texCoordCount = 0;
    bool needsNoiseSum = false;
    bool needsNoiseSample = false;
};
// `startStride` is the extra head a mesh layout starts from; unknown values are logged
// against `context`. Every writer writes a position first, so the layout always counts one.
void ComputeParticleVertexLayout(const uint8_t* list, bool customStreams, bool instancing, uint16_t startStride, int32_t context,
                                 ParticleVertexLayout& out);
uint32_t HashActiveStreams(const uint8_t* list);

// Where the writer puts per-vertex values: the block base for head streams (only marking them
// present), the value's place in particle 0's record for the others.
struct StreamWriteTable
{
    uint8_t* destination[kMaxParticleVertexStreams];
};

// Fills every particle's record with the streams that are constant over a particle and
// reserves room for those the writer fills per vertex.
void FillParticleStreamBlock(const uint8_t* list, uint8_t* block, uint32_t stride, bool threeAngles, const ParticleRenderData& frame,
                             const ParticleBuffer& particles, const ParticleRenderScratch& scratch, StreamWriteTable& table,
                             bool perVertexTexCoords);

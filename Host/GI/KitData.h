#pragma once
// The kit's precomputed structures as the GI data files carry them, their readers and
// writers, the RGBX texture, and the working buffers built from them.
//
// Envelope of a block file: signature 0xAD105174, version, the fixed header, then data blocks
// of (u16 kit value, u16 platform, i32 length, bytes). Inner layouts, all little-endian:
// - InputWorkspace: header = the system's GeoGuid; main block = u32 cluster count, then one
//   16-byte record per cluster; sections 2, 8 and 16 are opaque.
// - RadSystemCore: header = GeoGuid, i32 output width, i32 output height, 24 zero bytes;
//   main block and sections 8, 4 and 1 are opaque.
// - RadProbeSetCore: header = GeoGuid, i32 probe count, 172 zero bytes; sections opaque.
// - ClusterAlbedoWorkspaceMaterialData: header = GeoGuid; block 0 = u32 cluster count,
//   block 1 opaque.
// The dynamic material workspace and the albedo and emissive buffers are a 16-byte head
// (u32 cluster count, 12 zero bytes) and one RGBA float quadruple per cluster.
#include <cstdint>
#include "Host/GI/GeoCore.h"

namespace host::gi
{
namespace Enlighten
{
inline constexpr uint32_t kBlockFileSignature = 0xAD105174u;
inline constexpr uint32_t kInputWorkspaceVersion = 17;
inline constexpr uint32_t kClusterAlbedoVersion = 12;
inline constexpr uint32_t kRadSystemCoreVersion = 37;
inline constexpr uint32_t kRadProbeSetCoreVersion = 40;
inline constexpr uint32_t kAllSections = 0xFFFFFFFFu;

struct DataBlock
{
    uint16_t m_KitValue = 0;
    uint16_t m_Platform = 0;
    int32_t m_Length = 0;
    void* m_DataStart = nullptr;
};

struct InputWorkspace
{
    uint8_t m_Header[16] = {};
    DataBlock m_Main;
    DataBlock m_Sections[3]; // flags 2, 8, 16
};

struct RadSystemCore
{
    uint8_t m_Header[48] = {};
    DataBlock m_Main;
    DataBlock m_Sections[3]; // flags 8, 4, 1
};

struct alignas(16) RadProbeSetCore
{
    uint8_t m_Header[192] = {};
    DataBlock m_Sections[5]; // flags 1, 8, 2, 4, 16
};

struct ClusterAlbedoWorkspaceMaterialData
{
    uint8_t m_Header[16] = {};
    DataBlock m_Blocks[2];
};

inline constexpr uint32_t kInputWorkspaceSectionFlags[3] = {2, 8, 16};
inline constexpr uint32_t kRadSystemCoreSectionFlags[3] = {8, 4, 1};
inline constexpr uint32_t kRadProbeSetCoreSectionFlags[5] = {1, 8, 2, 4, 16};

// Each answers null on a bad signature (with its "invalid data format" message), a bad
// version, a damaged length, or a stream that failed (its "corrupt data" message).
InputWorkspace* ReadInputWorkspace(Geo::IGeoInputStream& stream, uint32_t sectionMask);
RadSystemCore* ReadRadSystemCore(Geo::IGeoInputStream& stream, uint32_t sectionMask);
RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoInputStream& stream, uint32_t sectionMask);
// No check of the stream at the end: a short file keeps the bytes that arrived.
ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoInputStream& stream);
// An i32 length, then that many bytes, into a block of exactly that size (at least one byte).
void* ReadVisibilityData(Geo::IGeoInputStream& stream, int32_t* length = nullptr);

bool WriteInputWorkspace(Geo::IGeoStream& stream, const InputWorkspace& workspace);
bool WriteRadSystemCore(Geo::IGeoStream& stream, const RadSystemCore& core);
bool WriteRadProbeSetCore(Geo::IGeoStream& stream, const RadProbeSetCore& core);
bool WriteClusterAlbedoWorkspaceMaterialData(Geo::IGeoStream& stream, const ClusterAlbedoWorkspaceMaterialData& data);

// Frees each block's bytes and empties it; the structure itself is the caller's.
void FreeDataBlocks(DataBlock* blocks, int count);

// The core's output size shifted right by `shift`; -1 and false when the core's size is not
// within 1..8192.
bool GetTextureSize(const RadSystemCore* core, int shift, int32_t& width, int32_t& height);
Geo::GeoGuid GetGuid(const void* coreHeader);
int32_t GetProbeCount(const RadProbeSetCore& core);

int32_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* data);
void* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* data, void* memory);
uint32_t CalcAlbedoBufferSize(const InputWorkspace* workspace);
void* CreateAlbedoBuffer(const InputWorkspace* workspace, void* memory);
uint32_t CalcEmissiveBufferSize(const InputWorkspace* workspace);
void* CreateEmissiveBuffer(const InputWorkspace* workspace, void* memory);

// The input points of a workspace, for inspection: position (zero when the workspace carries
// none) and normal.
struct InputWorkspaceDebugPoint
{
    float m_Position[3];
    float m_Normal[3];
};
struct InputWorkspaceLitDebugPoint
{
    InputWorkspaceDebugPoint m_Point;
    float m_Value[3];
};
int32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace);
// False for an index outside the workspace's points.
bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, int32_t index, InputWorkspaceDebugPoint& out);
// The point with its lighting from an input lighting buffer (a u32 point count, then RGBA floats
// per point from byte 16, as CopyInputLightingBuffer makes it); a point the buffer does not hold
// is black.
bool GetInputWorkspaceLitDebugPoint(const InputWorkspace* workspace, int32_t index, const void* lightingBuffer, InputWorkspaceLitDebugPoint& out);
} // namespace Enlighten

namespace Geo
{
// A chunked "FORM"/"RTEX" container: "VERS" (u32 version 1), "BODY" (u32 width, height and
// two further words, then width x height u32 texels).
class GeoRGBXTexture : public IGeoReleasable
{
public:
    GeoRGBXTexture() = default;
    static GeoRGBXTexture* Create();
    void Release() override;

    bool Load(IGeoInputStream& stream, int platform);
    bool Save(IGeoStream& stream) const;
    // Replaces the texels with width x height zeros.
    bool Resize(int32_t width, int32_t height);

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    uint32_t* GetTexels() const { return m_Texels; }
    uint32_t m_Words[2] = {0, 0};

private:
    ~GeoRGBXTexture() override;
    void FreeTexels();
    // Resize's allocation without the clearing, for texels about to be read over.
    bool Reallocate(int32_t width, int32_t height);
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    uint32_t* m_Texels = nullptr;
};
} // namespace Geo
} // namespace host::gi

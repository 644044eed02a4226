#include "Host/GI/KitData.h"
#include <cstring>
#include <new>

namespace host::gi
{
namespace
{
const char kTag[] = "Enlighten data";

bool ReadValue(Geo::IGeoInputStream& stream, void* value, size_t size) { return stream.Read(value, size, 1) == 1; }

template <class T>
bool WriteValue(Geo::IGeoStream& stream, const T& value)
{
    return stream.Write(&value, sizeof(T), 1) == 1;
}

// One envelope as the readers see it: which blocks are sections with flags, which are read.
struct BlockFileShape
{
    const char* readerName;
    uint32_t version;
    uint8_t* header;
    size_t headerSize;
    Enlighten::DataBlock* blocks;
    int blockCount;
    const uint32_t* flags; // null: every block is always read
    int firstFlagged;      // blocks before it are main blocks, always read
    bool checkStream;      // whether a failed stream refuses the structure
};

enum class BlockRead
{
    kOk,
    kBadSignature,
    kBadVersion,
    kCorrupt,
};

BlockRead ReadBlockFile(Geo::IGeoInputStream& stream, const BlockFileShape& shape, uint32_t sectionMask)
{
    uint32_t signature = 0, version = 0;
    if (!ReadValue(stream, &signature, 4) || !ReadValue(stream, &version, 4))
        return shape.checkStream ? BlockRead::kCorrupt : BlockRead::kBadVersion;
    if (signature != Enlighten::kBlockFileSignature)
        return BlockRead::kBadSignature;
    if (version != shape.version)
        return BlockRead::kBadVersion;
    stream.Read(shape.header, shape.headerSize, 1);
    for (int i = 0; i < shape.blockCount; ++i)
    {
        Enlighten::DataBlock& block = shape.blocks[i];
        uint16_t kitValue = 0, platform = 0;
        int32_t length = 0;
        stream.Read(&kitValue, 2, 1);
        stream.Read(&platform, 2, 1);
        stream.Read(&length, 4, 1);
        // A damaged length must not size an allocation or move the stream backwards.
        if (length < 0 || !Geo::StreamHolds(stream, uint64_t(length)))
            return BlockRead::kCorrupt;
        const bool read = shape.flags == nullptr || i < shape.firstFlagged || (shape.flags[i - shape.firstFlagged] & sectionMask) != 0;
        if (!read)
        {
            stream.Seek(stream.Tell() + uint64_t(length));
            continue;
        }
        block.m_KitValue = kitValue;
        block.m_Platform = platform;
        block.m_Length = length;
        if (length < 1)
            continue;
        block.m_DataStart = Geo::Allocate(size_t(length), 16, kTag);
        if (block.m_DataStart == nullptr)
            return BlockRead::kCorrupt;
        stream.Read(block.m_DataStart, size_t(length), 1);
    }
    if (shape.checkStream && !stream.IsOk())
        return BlockRead::kCorrupt;
    return BlockRead::kOk;
}

template <class T>
T* ReadStructure(Geo::IGeoInputStream& stream, const char* name, uint32_t version, uint32_t mask, const uint32_t* flags, int firstFlagged, bool checkStream,
                 Enlighten::DataBlock* (*blocksOf)(T&), int blockCount)
{
    T* structure = Geo::New<T>(kTag, __FILE__, __LINE__);
    if (structure == nullptr)
        return nullptr;
    const BlockFileShape shape{name, version, structure->m_Header, sizeof(structure->m_Header), blocksOf(*structure), blockCount, flags, firstFlagged, checkStream};
    const BlockRead result = ReadBlockFile(stream, shape, mask);
    if (result == BlockRead::kOk)
        return structure;
    if (result == BlockRead::kBadSignature)
        Geo::Log(2, "%s failed : invalid data format", name);
    else if (result == BlockRead::kCorrupt && checkStream)
        Geo::Log(2, "%s failed : corrupt data", name);
    Enlighten::FreeDataBlocks(shape.blocks, blockCount);
    Geo::Delete(structure, kTag);
    return nullptr;
}

bool WriteBlockFile(Geo::IGeoStream& stream, uint32_t version, const uint8_t* header, size_t headerSize, const Enlighten::DataBlock* blocks, int count)
{
    bool ok = WriteValue(stream, Enlighten::kBlockFileSignature) && WriteValue(stream, version) && stream.Write(header, headerSize, 1) == 1;
    for (int i = 0; ok && i < count; ++i)
    {
        const Enlighten::DataBlock& block = blocks[i];
        const int32_t length = block.m_DataStart != nullptr ? block.m_Length : 0;
        ok = WriteValue(stream, block.m_KitValue) && WriteValue(stream, block.m_Platform) && WriteValue(stream, length);
        if (ok && length > 0)
            ok = stream.Write(block.m_DataStart, size_t(length), 1) == 1;
    }
    return ok;
}

Enlighten::DataBlock* WorkspaceBlocks(Enlighten::InputWorkspace& w) { return &w.m_Main; }
Enlighten::DataBlock* CoreBlocks(Enlighten::RadSystemCore& c) { return &c.m_Main; }
Enlighten::DataBlock* ProbeSetBlocks(Enlighten::RadProbeSetCore& c) { return c.m_Sections; }
Enlighten::DataBlock* AlbedoBlocks(Enlighten::ClusterAlbedoWorkspaceMaterialData& d) { return d.m_Blocks; }

// The u32 cluster count at the start of a block, bounded by what the block holds.
uint32_t ClusterCount(const Enlighten::DataBlock& block)
{
    if (block.m_DataStart == nullptr || block.m_Length < 4)
        return 0;
    uint32_t count = 0;
    std::memcpy(&count, block.m_DataStart, 4);
    const uint32_t room = uint32_t(block.m_Length - 4) / 16;
    return count < room ? count : room;
}

void* FillClusterBuffer(uint32_t clusters, void* memory)
{
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, 16 + size_t(clusters) * 16);
    std::memcpy(memory, &clusters, 4);
    return memory;
}

constexpr uint32_t Tag(char a, char b, char c, char d) { return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24; }
constexpr uint32_t kFormTag = Tag('F', 'O', 'R', 'M');
constexpr uint32_t kTextureForm = Tag('R', 'T', 'E', 'X');
constexpr uint32_t kVersionTag = Tag('V', 'E', 'R', 'S');
constexpr uint32_t kBodyTag = Tag('B', 'O', 'D', 'Y');
} // namespace

namespace Enlighten
{
static_assert(sizeof(DataBlock) == 16);
static_assert(sizeof(InputWorkspace) == 16 + 4 * 16);
static_assert(sizeof(RadSystemCore) == 48 + 4 * 16);
static_assert(sizeof(RadProbeSetCore) == 192 + 5 * 16);

InputWorkspace* ReadInputWorkspace(Geo::IGeoInputStream& stream, uint32_t sectionMask)
{
    return ReadStructure<InputWorkspace>(stream, "ReadInputWorkspace", kInputWorkspaceVersion, sectionMask, kInputWorkspaceSectionFlags, 1, true, &WorkspaceBlocks, 4);
}

RadSystemCore* ReadRadSystemCore(Geo::IGeoInputStream& stream, uint32_t sectionMask)
{
    return ReadStructure<RadSystemCore>(stream, "ReadRadSystemCore", kRadSystemCoreVersion, sectionMask, kRadSystemCoreSectionFlags, 1, true, &CoreBlocks, 4);
}

RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoInputStream& stream, uint32_t sectionMask)
{
    return ReadStructure<RadProbeSetCore>(stream, "ReadRadProbeSetCore", kRadProbeSetCoreVersion, sectionMask, kRadProbeSetCoreSectionFlags, 0, true, &ProbeSetBlocks, 5);
}

ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoInputStream& stream)
{
    return ReadStructure<ClusterAlbedoWorkspaceMaterialData>(stream, "ReadClusterAlbedoWorkspaceMaterialData", kClusterAlbedoVersion, 0, nullptr, 0, false,
                                                             &AlbedoBlocks, 2);
}

void* ReadVisibilityData(Geo::IGeoInputStream& stream, int32_t* lengthOut)
{
    int32_t length = 0;
    if (!ReadValue(stream, &length, 4) || length < 0 || !Geo::StreamHolds(stream, uint64_t(length)))
        return nullptr;
    void* data = Geo::Allocate(length > 0 ? size_t(length) : 1, 16, kTag);
    if (data == nullptr)
        return nullptr;
    if (length > 0)
        stream.Read(data, size_t(length), 1);
    if (!stream.IsOk())
    {
        Geo::Free(data, kTag);
        return nullptr;
    }
    if (lengthOut != nullptr)
        *lengthOut = length;
    return data;
}

bool WriteInputWorkspace(Geo::IGeoStream& stream, const InputWorkspace& w) { return WriteBlockFile(stream, kInputWorkspaceVersion, w.m_Header, sizeof(w.m_Header), &w.m_Main, 4); }
bool WriteRadSystemCore(Geo::IGeoStream& stream, const RadSystemCore& c) { return WriteBlockFile(stream, kRadSystemCoreVersion, c.m_Header, sizeof(c.m_Header), &c.m_Main, 4); }
bool WriteRadProbeSetCore(Geo::IGeoStream& stream, const RadProbeSetCore& c) { return WriteBlockFile(stream, kRadProbeSetCoreVersion, c.m_Header, sizeof(c.m_Header), c.m_Sections, 5); }
bool WriteClusterAlbedoWorkspaceMaterialData(Geo::IGeoStream& stream, const ClusterAlbedoWorkspaceMaterialData& d)
{
    return WriteBlockFile(stream, kClusterAlbedoVersion, d.m_Header, sizeof(d.m_Header), d.m_Blocks, 2);
}

void FreeDataBlocks(DataBlock* blocks, int count)
{
    for (int i = 0; i < count; ++i)
    {
        Geo::Free(blocks[i].m_DataStart, kTag);
        blocks[i] = DataBlock();
    }
}

bool GetTextureSize(const RadSystemCore* core, int shift, int32_t& width, int32_t& height)
{
    width = height = -1;
    if (core == nullptr)
        return false;
    int32_t w = 0, h = 0;
    std::memcpy(&w, core->m_Header + 16, 4);
    std::memcpy(&h, core->m_Header + 20, 4);
    if (w < 1 || h < 1 || w > 8192 || h > 8192)
        return false;
    width = w >> shift;
    height = h >> shift;
    return true;
}

Geo::GeoGuid GetGuid(const void* coreHeader)
{
    Geo::GeoGuid guid;
    std::memcpy(&guid, coreHeader, sizeof(guid));
    return guid;
}

int32_t GetProbeCount(const RadProbeSetCore& core)
{
    int32_t count = 0;
    std::memcpy(&count, core.m_Header + 16, 4);
    return count;
}

int32_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* data) { return data != nullptr ? int32_t(16 + ClusterCount(data->m_Blocks[0]) * 16) : 0; }
void* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* data, void* memory) { return data != nullptr ? FillClusterBuffer(ClusterCount(data->m_Blocks[0]), memory) : nullptr; }
uint32_t CalcAlbedoBufferSize(const InputWorkspace* workspace) { return workspace != nullptr ? 16 + ClusterCount(workspace->m_Main) * 16 : 0; }
void* CreateAlbedoBuffer(const InputWorkspace* workspace, void* memory) { return workspace != nullptr ? FillClusterBuffer(ClusterCount(workspace->m_Main), memory) : nullptr; }
uint32_t CalcEmissiveBufferSize(const InputWorkspace* workspace) { return CalcAlbedoBufferSize(workspace); }
void* CreateEmissiveBuffer(const InputWorkspace* workspace, void* memory) { return CreateAlbedoBuffer(workspace, memory); }

int32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace) { return workspace != nullptr ? int32_t(ClusterCount(workspace->m_Main)) : 0; }

bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, int32_t index, InputWorkspaceDebugPoint& out)
{
    if (index < 0 || index >= GetNumberOfPointsInInputWorkspace(workspace))
        return false;
    // Records of 16 bytes after the count; positions lie in the section with flag 2 as the
    // normals lie in the main block.
    auto read = [index](const DataBlock& block, float xyz[3]) {
        const bool held = ClusterCount(block) > uint32_t(index);
        for (int c = 0; c < 3; ++c)
        {
            xyz[c] = 0.0f;
            if (held)
                std::memcpy(&xyz[c], static_cast<const uint8_t*>(block.m_DataStart) + 4 + size_t(index) * 16 + size_t(c) * 4, 4);
        }
    };
    read(workspace->m_Main, out.m_Normal);
    read(workspace->m_Sections[0], out.m_Position);
    return true;
}

bool GetInputWorkspaceLitDebugPoint(const InputWorkspace* workspace, int32_t index, const void* lightingBuffer, InputWorkspaceLitDebugPoint& out)
{
    if (!GetInputWorkspaceDebugPoint(workspace, index, out.m_Point))
        return false;
    uint32_t held = 0;
    if (lightingBuffer != nullptr)
        std::memcpy(&held, lightingBuffer, 4);
    for (int c = 0; c < 3; ++c)
    {
        out.m_Value[c] = 0.0f;
        if (uint32_t(index) < held)
            std::memcpy(&out.m_Value[c], static_cast<const uint8_t*>(lightingBuffer) + 16 + size_t(index) * 16 + size_t(c) * 4, 4);
    }
    return true;
}
} // namespace Enlighten

namespace Geo
{
GeoRGBXTexture* GeoRGBXTexture::Create() { return New<GeoRGBXTexture>("GeoRGBXTexture", __FILE__, __LINE__); }

void GeoRGBXTexture::Release()
{
    this->~GeoRGBXTexture();
    Free(this, "GeoRGBXTexture");
}

GeoRGBXTexture::~GeoRGBXTexture() { FreeTexels(); }

void GeoRGBXTexture::FreeTexels()
{
    Free(m_Texels, "GeoRGBXTexture");
    m_Texels = nullptr;
    m_Width = m_Height = 0;
}

bool GeoRGBXTexture::Reallocate(int32_t width, int32_t height)
{
    FreeTexels();
    if (width < 0 || height < 0)
        return false;
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    if (bytes > 0)
    {
        m_Texels = static_cast<uint32_t*>(Allocate(size_t(bytes), 16, "GeoRGBXTexture"));
        if (m_Texels == nullptr)
            return false;
    }
    m_Width = width;
    m_Height = height;
    return true;
}

bool GeoRGBXTexture::Resize(int32_t width, int32_t height)
{
    if (!Reallocate(width, height))
        return false;
    if (m_Texels != nullptr)
        std::memset(m_Texels, 0, size_t(width) * size_t(height) * 4);
    return true;
}

bool GeoRGBXTexture::Load(IGeoInputStream& stream, int)
{
    uint32_t tag = 0, size = 0, form = 0;
    if (!ReadValue(stream, &tag, 4) || !ReadValue(stream, &size, 4) || !ReadValue(stream, &form, 4) || tag != kFormTag || form != kTextureForm || size < 4)
    {
        Log(2, "Stream is not a GeoRGBXTexture object");
        return false;
    }
    uint64_t remaining = size - 4;
    bool haveBody = false;
    while (remaining >= 8)
    {
        uint32_t chunk = 0, chunkSize = 0;
        if (!ReadValue(stream, &chunk, 4) || !ReadValue(stream, &chunkSize, 4))
            return false;
        remaining -= 8;
        if (chunkSize > remaining || !StreamHolds(stream, chunkSize))
            return false;
        remaining -= chunkSize;
        const uint64_t end = stream.Tell() + chunkSize;
        if (chunk == kVersionTag && chunkSize >= 4)
        {
            uint32_t version = 0;
            if (!ReadValue(stream, &version, 4) || version != 1)
                return false;
        }
        else if (chunk == kBodyTag && chunkSize >= 16)
        {
            int32_t w = 0, h = 0;
            if (!ReadValue(stream, &w, 4) || !ReadValue(stream, &h, 4) || !ReadValue(stream, m_Words, 8))
                return false;
            if (w < 0 || h < 0 || uint64_t(w) * uint64_t(h) * 4 > chunkSize - 16 || !Reallocate(w, h))
                return false;
            // Texels a failed read left half written read as zeros, as after Resize.
            if (m_Texels != nullptr && stream.Read(m_Texels, size_t(w) * size_t(h) * 4, 1) != 1)
            {
                std::memset(m_Texels, 0, size_t(w) * size_t(h) * 4);
                return false;
            }
            haveBody = true;
        }
        else if (chunk != kVersionTag && chunk != kBodyTag)
            Log(0, "Unknown block : %c%c%c%c\n", char(chunk), char(chunk >> 8), char(chunk >> 16), char(chunk >> 24));
        stream.Seek(end);
    }
    return haveBody && stream.IsOk();
}

bool GeoRGBXTexture::Save(IGeoStream& stream) const
{
    const uint32_t texelBytes = uint32_t(m_Width) * uint32_t(m_Height) * 4;
    const uint32_t bodySize = 16 + texelBytes;
    const uint32_t formSize = 4 + 8 + 4 + 8 + bodySize;
    const int32_t size[2] = {m_Width, m_Height};
    return WriteValue(stream, kFormTag) && WriteValue(stream, formSize) && WriteValue(stream, kTextureForm) && WriteValue(stream, kVersionTag) &&
           WriteValue(stream, uint32_t(4)) && WriteValue(stream, uint32_t(1)) && WriteValue(stream, kBodyTag) && WriteValue(stream, bodySize) &&
           stream.Write(size, 4, 2) == 2 && stream.Write(m_Words, 4, 2) == 2 && (texelBytes == 0 || stream.Write(m_Texels, texelBytes, 1) == 1);
}
} // namespace Geo
} // namespace host::gi

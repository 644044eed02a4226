#pragma once
// The Crunch decoder kit over "VXCR", a container of our own: a 32-byte little-endian header,
// a table of (offset, stored size) per level and face, and each entry that level's blocks in
// the unpacked format, deflated with zlib. A level is checked against the header before it is
// inflated, and inflating never writes past the destination.
#include <cstdint>

namespace texcodecs
{
inline constexpr char kCrunchMagic[4] = {'V', 'X', 'C', 'R'};
inline constexpr uint16_t kCrunchHeaderSize = 32;
inline constexpr uint16_t kCrunchVersion = 1;
inline constexpr uint32_t kCrunchTableEntrySize = 8;

// Header field offsets.
enum CrunchHeaderField : uint32_t
{
    kCrunchFieldMagic = 0,
    kCrunchFieldHeaderSize = 4,
    kCrunchFieldVersion = 6,
    kCrunchFieldUserValue = 8,
    kCrunchFieldFormat = 12,
    kCrunchFieldLevels = 13,
    kCrunchFieldFaces = 14,
    kCrunchFieldWidth = 16,
    kCrunchFieldHeight = 18,
    kCrunchFieldFileSize = 20,
    kCrunchFieldTableOffset = 24,
};

// Format codes: 0 DXT1, 1 DXT3, 2 DXT5, 10 ETC RGB, 12 ETC2 RGBA8.
bool IsCrunchFormatCode(uint32_t code);
// Bytes per 4x4 block of codes 0 to 12; 0 above.
uint32_t CrunchBytesPerBlock(uint32_t code);

// Callers set structSize to sizeof (40) before asking.
struct CrunchTextureInfo
{
    uint32_t structSize = 0;
    uint32_t width = 0, height = 0;
    uint32_t levels = 0, faces = 0;
    uint32_t bytesPerBlock = 0;
    uint32_t userData0 = 0, userData1 = 0;
    uint32_t format = 0;
    uint32_t reserved = 0;
};
static_assert(sizeof(CrunchTextureInfo) == 40);

struct CrunchContext;

// Null when the file is not a well-formed container.
CrunchContext* CrunchUnpackBegin(const void* file, uint32_t size);
bool CrunchGetTextureInfo(const void* file, uint32_t size, CrunchTextureInfo* info);
// Inflates one level of every face to faces[f]; refused when the face count, the level, the
// row pitch or the stored size disagrees with the header, or a face does not fit in
// destinationSize bytes.
bool CrunchUnpackLevel(CrunchContext* context, void* const* faces, uint32_t faceCount, uint32_t destinationSize, uint32_t rowPitch,
                       uint32_t level);
// Frees the context; false for a null one.
bool CrunchUnpackEnd(CrunchContext* context);

// Contexts begun and not yet ended, so callers' tests can see that nothing stays allocated.
int CrunchLiveContextCount();
} // namespace texcodecs

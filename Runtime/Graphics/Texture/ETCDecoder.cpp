#include "Runtime/Graphics/Texture/ETCDecoder.h"
#include <algorithm>
#include <bit>
#include <cstring>

namespace
{
const int kModifiers[8][4] = {
    {2, 8, -2, -8},
    {5, 17, -5, -17},
    {9, 29, -9, -29},
    {13, 42, -13, -42},
    {18, 60, -18, -60},
    {24, 80, -24, -80},
    {33, 106, -33, -106},
    {47, 183, -47, -183},
};
const int kDistances[8] = {3, 6, 11, 16, 23, 32, 41, 64};
const int kEACModifiers[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14},
    {-3, -7, -10, -13, 2, 6, 9, 12},
    {-2, -5, -8, -13, 1, 4, 7, 12},
    {-2, -4, -6, -13, 1, 3, 5, 12},
    {-3, -6, -8, -12, 2, 5, 7, 11},
    {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10},
    {-3, -5, -8, -11, 2, 4, 7, 10},
    {-2, -6, -8, -10, 1, 5, 7, 9},
    {-2, -5, -8, -10, 1, 4, 7, 9},
    {-2, -4, -8, -10, 1, 3, 7, 9},
    {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},
    {-1, -2, -3, -10, 0, 1, 2, 9},
    {-4, -6, -8, -9, 3, 5, 7, 8},
    {-3, -5, -7, -9, 2, 4, 6, 8},
};

inline uint32_t Bits(uint64_t w, int high, int low) { return uint32_t((w >> low) & ((uint64_t(1) << (high - low + 1)) - 1)); }
inline uint8_t Clamp255(int v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }
inline int Expand4(uint32_t v) { return int(v * 17); }
inline int Expand5(uint32_t v) { return int((v << 3) | (v >> 2)); }
inline int Expand6(uint32_t v) { return int((v << 2) | (v >> 4)); }
inline int Expand7(uint32_t v) { return int((v << 1) | (v >> 6)); }
inline int SignExtend3(uint32_t v) { return int(v << 29) >> 29; }

inline uint32_t Pack(int r, int g, int b, int a)
{
    return uint32_t(Clamp255(r)) | uint32_t(Clamp255(g)) << 8 | uint32_t(Clamp255(b)) << 16 | uint32_t(a) << 24;
}

// Fills the tile from a palette of four colours per sub-block, picked by each pixel's index.
template <bool Flip>
inline void PaintTileOriented(uint64_t w, const uint32_t palette[2][4], ETCTile& tile)
{
    // Index bits run down the columns: bit 4x + y.
    uint32_t low = uint32_t(w) & 0xFFFF, high = uint32_t(w >> 16) & 0xFFFF;
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y, low >>= 1, high >>= 1)
            tile.rgba[y * 4 + x] = palette[Flip ? (y >> 1) : (x >> 1)][(low & 1) | ((high & 1) << 1)];
}

void PaintTile(uint64_t w, const uint32_t palette[2][4], bool flip, ETCTile& tile)
{
    if (flip)
        PaintTileOriented<true>(w, palette, tile);
    else
        PaintTileOriented<false>(w, palette, tile);
}

void DecodeSubBlocks(uint64_t w, const int base[2][3], bool punchThrough, bool opaque, ETCTile& tile)
{
    const int* table[2] = {kModifiers[Bits(w, 39, 37)], kModifiers[Bits(w, 36, 34)]};
    uint32_t palette[2][4];
    for (int sub = 0; sub < 2; ++sub)
        for (int index = 0; index < 4; ++index)
        {
            const int m = table[sub][index];
            palette[sub][index] = Pack(base[sub][0] + m, base[sub][1] + m, base[sub][2] + m, 255);
        }
    if (punchThrough && !opaque)
        for (int sub = 0; sub < 2; ++sub)
        {
            // Without the opaque flag index 2 is transparent and index 0 carries no modifier.
            palette[sub][0] = Pack(base[sub][0], base[sub][1], base[sub][2], 255);
            palette[sub][2] = 0;
        }
    PaintTile(w, palette, (w >> 32) & 1, tile);
}

void DecodePaintColors(uint64_t w, const int paint[4][3], bool punchThrough, bool opaque, ETCTile& tile)
{
    uint32_t palette[2][4];
    for (int index = 0; index < 4; ++index)
        palette[0][index] = palette[1][index] =
            (punchThrough && !opaque && index == 2) ? 0u : Pack(paint[index][0], paint[index][1], paint[index][2], 255);
    PaintTile(w, palette, false, tile);
}

void MakePaint(const int base[3], int d, int sign, int out[3])
{
    for (int c = 0; c < 3; ++c)
        out[c] = std::clamp(base[c] + sign * d, 0, 255);
}

void DecodeTMode(uint64_t w, bool punchThrough, bool opaque, ETCTile& tile)
{
    const int b1[3] = {Expand4((Bits(w, 60, 59) << 2) | Bits(w, 57, 56)), Expand4(Bits(w, 55, 52)), Expand4(Bits(w, 51, 48))};
    const int b2[3] = {Expand4(Bits(w, 47, 44)), Expand4(Bits(w, 43, 40)), Expand4(Bits(w, 39, 36))};
    const int d = kDistances[(Bits(w, 35, 34) << 1) | Bits(w, 32, 32)];
    int paint[4][3];
    MakePaint(b1, 0, 0, paint[0]);
    MakePaint(b2, d, 1, paint[1]);
    MakePaint(b2, 0, 0, paint[2]);
    MakePaint(b2, d, -1, paint[3]);
    DecodePaintColors(w, paint, punchThrough, opaque, tile);
}

void DecodeHMode(uint64_t w, bool punchThrough, bool opaque, ETCTile& tile)
{
    const uint32_t r1 = Bits(w, 62, 59), g1 = (Bits(w, 58, 56) << 1) | Bits(w, 52, 52), bl1 = (Bits(w, 51, 51) << 3) | Bits(w, 49, 47);
    const uint32_t r2 = Bits(w, 46, 43), g2 = Bits(w, 42, 39), bl2 = Bits(w, 38, 35);
    const int b1[3] = {Expand4(r1), Expand4(g1), Expand4(bl1)};
    const int b2[3] = {Expand4(r2), Expand4(g2), Expand4(bl2)};
    const uint32_t v1 = uint32_t(b1[0]) << 16 | uint32_t(b1[1]) << 8 | uint32_t(b1[2]);
    const uint32_t v2 = uint32_t(b2[0]) << 16 | uint32_t(b2[1]) << 8 | uint32_t(b2[2]);
    const int d = kDistances[(Bits(w, 34, 34) << 2) | (Bits(w, 32, 32) << 1) | (v1 >= v2 ? 1u : 0u)];
    int paint[4][3];
    MakePaint(b1, d, 1, paint[0]);
    MakePaint(b1, d, -1, paint[1]);
    MakePaint(b2, d, 1, paint[2]);
    MakePaint(b2, d, -1, paint[3]);
    DecodePaintColors(w, paint, punchThrough, opaque, tile);
}

void DecodePlanar(uint64_t w, ETCTile& tile)
{
    const int o[3] = {Expand6(Bits(w, 62, 57)), Expand7((Bits(w, 56, 56) << 6) | Bits(w, 54, 49)),
                      Expand6((Bits(w, 48, 48) << 5) | (Bits(w, 44, 43) << 3) | Bits(w, 41, 39))};
    const int h[3] = {Expand6((Bits(w, 38, 34) << 1) | Bits(w, 32, 32)), Expand7(Bits(w, 31, 25)), Expand6(Bits(w, 24, 19))};
    const int v[3] = {Expand6(Bits(w, 18, 13)), Expand7(Bits(w, 12, 6)), Expand6(Bits(w, 5, 0))};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            int c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = (4 * o[k] + x * (h[k] - o[k]) + y * (v[k] - o[k]) + 2) >> 2;
            tile.rgba[y * 4 + x] = Pack(c[0], c[1], c[2], 255);
        }
}
} // namespace

void DecodeETC2ColorTile(uint64_t w, bool punchThrough, ETCTile& tile)
{
    const bool bit33 = (w >> 33) & 1;
    // Punch-through blocks reuse bit 33 as the opaque flag and are never in individual mode.
    const bool differential = punchThrough || bit33;
    const bool opaque = !punchThrough || bit33;
    if (!differential)
    {
        const int base[2][3] = {{Expand4(Bits(w, 63, 60)), Expand4(Bits(w, 55, 52)), Expand4(Bits(w, 47, 44))},
                                {Expand4(Bits(w, 59, 56)), Expand4(Bits(w, 51, 48)), Expand4(Bits(w, 43, 40))}};
        DecodeSubBlocks(w, base, false, true, tile);
        return;
    }
    const int r = int(Bits(w, 63, 59)), g = int(Bits(w, 55, 51)), b = int(Bits(w, 47, 43));
    const int r2 = r + SignExtend3(Bits(w, 58, 56)), g2 = g + SignExtend3(Bits(w, 50, 48)), b2 = b + SignExtend3(Bits(w, 42, 40));
    if (r2 < 0 || r2 > 31)
        DecodeTMode(w, punchThrough, opaque, tile);
    else if (g2 < 0 || g2 > 31)
        DecodeHMode(w, punchThrough, opaque, tile);
    else if (b2 < 0 || b2 > 31)
        DecodePlanar(w, tile);
    else
    {
        const int base[2][3] = {{Expand5(uint32_t(r)), Expand5(uint32_t(g)), Expand5(uint32_t(b))},
                                {Expand5(uint32_t(r2)), Expand5(uint32_t(g2)), Expand5(uint32_t(b2))}};
        DecodeSubBlocks(w, base, punchThrough, opaque, tile);
    }
}

void DecodeEACTile(uint64_t w, uint8_t values[16])
{
    const int base = int(Bits(w, 63, 56)), multiplier = int(Bits(w, 55, 52));
    const int* table = kEACModifiers[Bits(w, 51, 48)];
    uint8_t palette[8];
    for (int index = 0; index < 8; ++index)
        palette[index] = Clamp255(base + table[index] * multiplier);
    uint64_t indices = w << 16; // pixel 4x + y in the top three bits, then the next
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y, indices <<= 3)
            values[y * 4 + x] = palette[indices >> 61];
}

namespace
{
// Block readers: the word of block i of an image with 8- or 16-byte blocks.
inline uint64_t LoadBigEndian(const uint8_t* p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    return __builtin_bswap64(w);
}
uint64_t ReadWholeBlock(const uint8_t* s, size_t i) { return LoadBigEndian(s + i * 8); }
uint64_t ReadFirstHalf(const uint8_t* s, size_t i) { return LoadBigEndian(s + i * 16); }
uint64_t ReadSecondHalf(const uint8_t* s, size_t i) { return LoadBigEndian(s + i * 16 + 8); }
uint64_t ReadNone(const uint8_t*, size_t) { return 0; }

typedef uint64_t BlockReader(const uint8_t* source, size_t blockIndex);
// A per-block decoder: block word, the block's top-left destination pixel, row stride in
// bytes, tile size, columns and rows to store, bytes per pixel.
typedef void BlockDecoder(uint64_t word, uint8_t* topLeft, int stride, int tileWidth, int tileHeight, int columns, int rows,
                          int bytesPerPixel);

void DecodeNothing(uint64_t, uint8_t*, int, int, int, int, int, int) {}

inline void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline uint16_t Load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Stores the tile's first columns and rows; whole tiles take the unrolled path.
template <class Value, class Store>
inline void StoreTile(const Value* tile, uint8_t* topLeft, int stride, int columns, int rows, int bpp, Store store)
{
    if (columns == 4 && rows == 4)
    {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                store(topLeft + y * stride + x * bpp, tile[y * 4 + x]);
        return;
    }
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            store(topLeft + y * stride + x * bpp, tile[y * 4 + x]);
}

template <class Store>
inline void StoreColorTile(uint64_t word, bool punchThrough, uint8_t* topLeft, int stride, int columns, int rows, int bpp, Store store)
{
    ETCTile tile;
    DecodeETC2ColorTile(word, punchThrough, tile);
    StoreTile(tile.rgba, topLeft, stride, columns, rows, bpp, store);
}

// Pixels are packed red in the low byte, which is memory order on this little-endian target.
static_assert(std::endian::native == std::endian::little);
inline uint8_t Channel(uint32_t c, int k) { return uint8_t(c >> (8 * k)); }
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

template <class Store>
inline void StoreEACTile(uint64_t word, uint8_t* topLeft, int stride, int columns, int rows, int bpp, Store store)
{
    uint8_t values[16];
    DecodeEACTile(word, values);
    StoreTile(values, topLeft, stride, columns, rows, bpp, store);
}

uint16_t Pack565(uint32_t c) { return uint16_t((Channel(c, 0) >> 3) << 11 | (Channel(c, 1) >> 2) << 5 | (Channel(c, 2) >> 3)); }
uint16_t Pack4444(uint32_t c)
{
    return uint16_t((Channel(c, 0) >> 4) << 12 | (Channel(c, 1) >> 4) << 8 | (Channel(c, 2) >> 4) << 4 | (Channel(c, 3) >> 4));
}

void ColorTo565(uint64_t w, uint8_t* p, int stride, int, int, int columns, int rows, int bpp)
{
    StoreColorTile(w, false, p, stride, columns, rows, bpp, [](uint8_t* d, uint32_t c) { Store16(d, Pack565(c)); });
}
void ColorToRGBA32(uint64_t w, uint8_t* p, int stride, int, int, int columns, int rows, int bpp)
{
    StoreColorTile(w, false, p, stride, columns, rows, bpp, [](uint8_t* d, uint32_t c) { Store32(d, c); });
}
// The colour half of an RGBA8 block leaves the alpha already stored.
void ColorToRGB32(uint64_t w, uint8_t* p, int stride, int, int, int columns, int rows, int bpp)
{
    StoreColorTile(w, false, p, stride, columns, rows, bpp, [](uint8_t* d, uint32_t c) { Store32(d, (c & 0xFFFFFFu) | (Load32(d) & 0xFF000000u)); });
}
void ColorTo4444KeepAlpha(uint64_t w, uint8_t* p, int stride, int, int, int columns, int rows, int bpp)
{
    StoreColorTile(w, false, p, stride, columns, rows, bpp,
                   [](uint8_t* d, uint32_t c) { Store16(d, uint16_t((Load16(d) & 0xF) | (Pack4444(c) & 0xFFF0))); });
}
void PunchThroughTo4444(uint64_t w, uint8_t* p, int stride, int, int, int columns, int rows, int bpp)
{
    StoreColorTile(w, true, p, stride, columns, rows, bpp, [](uint8_t* d, uint32_t c) { Store16(d, Pack4444(c)); });
}
void PunchThroughToRGBA32(uint64_t w, uint8_t* p, int stride, int, int, int columns, int rows, int bpp)
{
    StoreColorTile(w, true, p, stride, columns, rows, bpp, [](uint8_t* d, uint32_t c) { Store32(d, c); });
}
void AlphaTo4444(uint64_t w, uint8_t* p, int stride, int, int, int columns, int rows, int bpp)
{
    StoreEACTile(w, p, stride, columns, rows, bpp, [](uint8_t* d, uint8_t a) { Store16(d, uint16_t(a >> 4)); });
}
template <int Byte>
void EACToByte(uint64_t w, uint8_t* p, int stride, int, int, int columns, int rows, int bpp)
{
    StoreEACTile(w, p, stride, columns, rows, bpp, [](uint8_t* d, uint8_t v) { d[Byte] = v; });
}
void EACToOpaqueRed(uint64_t w, uint8_t* p, int stride, int, int, int columns, int rows, int bpp)
{
    StoreEACTile(w, p, stride, columns, rows, bpp, [](uint8_t* d, uint8_t v) { Store32(d, 0xFF000000u | v); });
}

// The block walk; each block stores the part of its tile that lies inside the destination.
template <BlockReader* ReadFirst, BlockDecoder* DecodeFirst, BlockReader* ReadSecond, BlockDecoder* DecodeSecond, int BytesPerPixel>
void DecompressBlocks(void* destination, const void* source, int width, int height, int pitch, int rows)
{
    const uint8_t* src = static_cast<const uint8_t*>(source);
    uint8_t* dst = static_cast<uint8_t*>(destination);
    const int across = (width + 3) / 4, down = (height + 3) / 4;
    const int stride = pitch * BytesPerPixel;
    for (int by = 0; by < down; ++by)
    {
        const int storeRows = std::min(4, rows - 4 * by);
        for (int bx = 0; bx < across; ++bx)
        {
            const size_t index = size_t(by) * size_t(across) + size_t(bx);
            const int storeColumns = std::min(4, pitch - 4 * bx);
            if (storeRows <= 0 || storeColumns <= 0)
                continue;
            uint8_t* topLeft = dst + (size_t(by) * 4 * size_t(stride)) + size_t(bx) * 4 * BytesPerPixel;
            DecodeFirst(ReadFirst(src, index), topLeft, stride, 4, 4, storeColumns, storeRows, BytesPerPixel);
            DecodeSecond(ReadSecond(src, index), topLeft, stride, 4, 4, storeColumns, storeRows, BytesPerPixel);
        }
    }
}

template <BlockReader* ReadFirst, BlockDecoder* DecodeFirst, BlockReader* ReadSecond = &ReadNone, BlockDecoder* DecodeSecond = &DecodeNothing>
void DecompressBlocksTo16Bit(VX_ETC_DECODER_ARGS)
{
    DecompressBlocks<ReadFirst, DecodeFirst, ReadSecond, DecodeSecond, 2>(destination, source, width, height, pitch, rows);
}

template <BlockReader* ReadFirst, BlockDecoder* DecodeFirst, BlockReader* ReadSecond = &ReadNone, BlockDecoder* DecodeSecond = &DecodeNothing>
void DecompressBlocksTo32Bit(VX_ETC_DECODER_ARGS)
{
    DecompressBlocks<ReadFirst, DecodeFirst, ReadSecond, DecodeSecond, 4>(destination, source, width, height, pitch, rows);
}
} // namespace

void DecompressETCToRGB565(VX_ETC_DECODER_ARGS)
{
    DecompressBlocksTo16Bit<&ReadWholeBlock, &ColorTo565>(destination, source, width, height, pitch, rows);
}
void DecompressETCToRGBA32(VX_ETC_DECODER_ARGS)
{
    DecompressBlocksTo32Bit<&ReadWholeBlock, &ColorToRGBA32>(destination, source, width, height, pitch, rows);
}
void DecompressETC2PunchThroughToRGBA4444(VX_ETC_DECODER_ARGS)
{
    DecompressBlocksTo16Bit<&ReadWholeBlock, &PunchThroughTo4444>(destination, source, width, height, pitch, rows);
}
void DecompressETC2PunchThroughToRGBA32(VX_ETC_DECODER_ARGS)
{
    DecompressBlocksTo32Bit<&ReadWholeBlock, &PunchThroughToRGBA32>(destination, source, width, height, pitch, rows);
}
void DecompressETC2RGBA8ToRGBA4444(VX_ETC_DECODER_ARGS)
{
    DecompressBlocksTo16Bit<&ReadFirstHalf, &AlphaTo4444, &ReadSecondHalf, &ColorTo4444KeepAlpha>(destination, source, width, height,
                                                                                                  pitch, rows);
}
void DecompressETC2RGBA8ToRGBA32(VX_ETC_DECODER_ARGS)
{
    DecompressBlocksTo32Bit<&ReadFirstHalf, &EACToByte<3>, &ReadSecondHalf, &ColorToRGB32>(destination, source, width, height, pitch,
                                                                                           rows);
}
void DecompressEACRToRGBA32(VX_ETC_DECODER_ARGS)
{
    DecompressBlocksTo32Bit<&ReadWholeBlock, &EACToOpaqueRed>(destination, source, width, height, pitch, rows);
}
void DecompressEACRGToRGBA32(VX_ETC_DECODER_ARGS)
{
    DecompressBlocksTo32Bit<&ReadFirstHalf, &EACToOpaqueRed, &ReadSecondHalf, &EACToByte<1>>(destination, source, width, height, pitch,
                                                                                             rows);
}
void DecompressEACRToR8(VX_ETC_DECODER_ARGS)
{
    DecompressBlocks<&ReadWholeBlock, &EACToByte<0>, &ReadNone, &DecodeNothing, 1>(destination, source, width, height, pitch, rows);
}
void DecompressEACRGToRG16(VX_ETC_DECODER_ARGS)
{
    DecompressBlocksTo16Bit<&ReadFirstHalf, &EACToByte<0>, &ReadSecondHalf, &EACToByte<1>>(destination, source, width, height, pitch,
                                                                                           rows);
}

namespace
{
constexpr int kRGBA32 = 4, kRGB565 = 7, kRGBA4444 = 13;
}

bool DecompressETCRGB(int destinationFormat, VX_ETC_DECODER_ARGS)
{
    if (destinationFormat == kRGB565)
        DecompressETCToRGB565(destination, source, width, height, pitch, rows);
    else if (destinationFormat == kRGBA32)
        DecompressETCToRGBA32(destination, source, width, height, pitch, rows);
    else
        return false;
    return true;
}

bool DecompressETC2PunchThrough(int destinationFormat, VX_ETC_DECODER_ARGS)
{
    if (destinationFormat == kRGBA4444)
        DecompressETC2PunchThroughToRGBA4444(destination, source, width, height, pitch, rows);
    else if (destinationFormat == kRGBA32)
        DecompressETC2PunchThroughToRGBA32(destination, source, width, height, pitch, rows);
    else
        return false;
    return true;
}

bool DecompressETC2RGBA8(int destinationFormat, VX_ETC_DECODER_ARGS)
{
    if (destinationFormat == kRGBA4444)
        DecompressETC2RGBA8ToRGBA4444(destination, source, width, height, pitch, rows);
    else if (destinationFormat == kRGBA32)
        DecompressETC2RGBA8ToRGBA32(destination, source, width, height, pitch, rows);
    else
        return false;
    return true;
}

// The dynamic font texture: character requests, glyph packing in tiles, growth and rebuild,
// and the uploads of glyph images.
#include <algorithm>
#include <cmath>
#include "Modules/TextRendering/CachedTextMesh.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/TextRenderingServices.h"
#include "Modules/TextRendering/RichText.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/IntegerConversion.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"

namespace TextRendering
{
namespace
{
Texture2D* FontTexture2D(const Font& font) { return PPtr<Texture2D>(font.GetTexture()).Get(); }

uint32_t NextPowerOfTwo(uint64_t v)
{
    uint64_t p = 1;
    while (p < v)
        p <<= 1;
    return uint32_t(std::min<uint64_t>(p, 0x80000000u));
}

bool ImageUpdates() { return GetGraphicsCaps().disallowsPartialTextureUpdates; }

// Writes glyph pixels (rows of `stride` bytes) into the texture at (x, y).
void UploadGlyph(Texture2D& texture, const uint8_t* pixels, int32_t stride, int32_t width, int32_t height, int32_t x, int32_t y)
{
    if (ImageUpdates())
    {
        ImageReference image;
        if (!texture.GetWritableImageReference(image, 0, 0))
            return;
        ImageReference target = image.ClipImage(x, y, width, height);
        ImageReference source(width, height, stride, kTexFormatAlpha8, const_cast<uint8_t*>(pixels));
        target.BlitImage(source, 0);
        return;
    }
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    GfxTextureUpload upload;
    upload.data = pixels;
    upload.size = uint64_t(stride) * uint64_t(height);
    upload.width = stride;
    upload.height = height;
    upload.format = GetGraphicsFormat(kTexFormatAlpha8, false);
    upload.mip = 0;
    device->UploadTextureSubData2D(texture.GetTextureID(), upload, RectInt{x, y, stride, height});
}

CharacterInfo RequestKey(uint32_t index, int32_t size, int32_t style, float scale)
{
    CharacterInfo key;
    key.index = index;
    key.size = size;
    key.style = style;
    key.scale = scale;
    return key;
}

// Inserts the key unless present; true when it is new.
bool InsertKey(dynamic_array<CharacterInfo>& keys, const CharacterInfo& key)
{
    CharacterInfo* it = std::lower_bound(keys.begin(), keys.end(), key, GlyphKeyLess);
    if (it != keys.end() && SameGlyphKey(*it, key))
        return false;
    keys.insert(it, key);
    return true;
}
} // namespace

bool FontImpl::IsRectFree(const RectInt& r) const
{
    if (r.x < 0 || r.y < 0 || int64_t(r.x) + r.width > int64_t(m_TileSide) || int64_t(r.y) + r.height > int64_t(m_TileSide))
        return false;
    m_PlacedGrid.Sync(m_PlacedRects, m_TileSide);
    return !m_PlacedGrid.Overlaps(m_PlacedRects, r);
}

namespace
{
bool RectsOverlap(const RectInt& a, const RectInt& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}
} // namespace

// A rectangle is filed under the cells of the pixels it covers; an empty one under the cell of
// its corner, which is where anything strictly containing it covers a pixel too.
uint32_t PlacedRectGrid::Cell(int64_t v) const
{
    return uint32_t(std::clamp<int64_t>(v, 0, int64_t(m_Side) - 1)) >> m_Shift;
}

void PlacedRectGrid::Sync(const dynamic_array<RectInt>& placed, uint32_t tileSide)
{
    if (tileSide != m_Side || placed.size() < m_Indexed || placed.data() != m_Data)
    {
        m_Side = std::max(tileSide, 1u);
        m_Shift = 5; // at most 64 x 64 cells of at least 32 pixels
        while ((m_Side >> m_Shift) > 64)
            ++m_Shift;
        m_Columns = ((m_Side - 1) >> m_Shift) + 1;
        m_Cells.resize(size_t(m_Columns) * m_Columns);
        for (auto& cell : m_Cells)
            cell.clear();
        m_Indexed = 0;
    }
    m_Data = placed.data();
    for (; m_Indexed < placed.size(); ++m_Indexed)
    {
        const RectInt& r = placed[m_Indexed];
        const uint32_t x1 = Cell(int64_t(r.x) + std::max(r.width, 1) - 1), y1 = Cell(int64_t(r.y) + std::max(r.height, 1) - 1);
        for (uint32_t y = Cell(r.y); y <= y1; ++y)
            for (uint32_t x = Cell(r.x); x <= x1; ++x)
                m_Cells[size_t(y) * m_Columns + x].push_back(uint32_t(m_Indexed));
    }
}

bool PlacedRectGrid::Overlaps(const dynamic_array<RectInt>& placed, const RectInt& r) const
{
    if (r.width <= 0 || r.height <= 0)
    {
        for (const RectInt& p : placed)
            if (RectsOverlap(r, p))
                return true;
        return false;
    }
    const uint32_t x1 = Cell(int64_t(r.x) + r.width - 1), y1 = Cell(int64_t(r.y) + r.height - 1);
    for (uint32_t y = Cell(r.y); y <= y1; ++y)
        for (uint32_t x = Cell(r.x); x <= x1; ++x)
            for (uint32_t i : At(x, y))
                if (RectsOverlap(r, placed[i]))
                    return true;
    return false;
}

// Columns are walked from the rectangle leftwards: a rectangle not met yet lies wholly left of
// the current column, so once the stop reaches that column nothing further left can raise it.
int32_t PlacedRectGrid::LeftStop(const dynamic_array<RectInt>& placed, const RectInt& r) const
{
    int32_t stop = 0;
    const uint32_t y0 = Cell(r.y), y1 = Cell(int64_t(r.y) + r.height - 1);
    for (int64_t x = Cell(r.x); x >= 0 && stop < (int32_t(x) << m_Shift) + (1 << m_Shift); --x)
        for (uint32_t y = y0; y <= y1; ++y)
            for (uint32_t i : At(uint32_t(x), y))
            {
                const RectInt& p = placed[i];
                if (p.y < r.y + r.height && r.y < p.y + p.height && p.x + p.width <= r.x)
                    stop = std::max(stop, p.x + p.width);
            }
    return stop;
}

int32_t PlacedRectGrid::DownStop(const dynamic_array<RectInt>& placed, const RectInt& r) const
{
    int32_t stop = 0;
    const uint32_t x0 = Cell(r.x), x1 = Cell(int64_t(r.x) + r.width - 1);
    for (int64_t y = Cell(r.y); y >= 0 && stop < (int32_t(y) << m_Shift) + (1 << m_Shift); --y)
        for (uint32_t x = x0; x <= x1; ++x)
            for (uint32_t i : At(x, uint32_t(y)))
            {
                const RectInt& p = placed[i];
                if (p.x < r.x + r.width && r.x < p.x + p.width && p.y + p.height <= r.y)
                    stop = std::max(stop, p.y + p.height);
            }
    return stop;
}

void PackingCorners::Reset()
{
    items.clear();
    items.push_back(RectInt{0, 0, 0, 0});
    nextFit = 0;
}

void PackingCorners::Insert(const RectInt& corner)
{
    auto before = [](const RectInt& a, const RectInt& b) { return a.x + a.y != b.x + b.y ? a.x + a.y < b.x + b.y : a.x < b.x; };
    auto at = std::lower_bound(items.begin(), items.end(), corner, before);
    if (at != items.end() && at->x == corner.x && at->y == corner.y)
        return;
    const size_t index = size_t(at - items.begin());
    items.insert(at, corner);
    if (index <= nextFit)
        ++nextFit;
}

void FontImpl::ResetPacking()
{
    m_PlacedRects.clear();
    m_Corners.Reset();
}

void FontImpl::GrowTexture(int32_t pixelSize)
{
    if (m_TextureWidth < m_TextureHeight)
        m_TextureWidth *= 2;
    else
        m_TextureHeight *= 2;
    const uint32_t q = NextPowerOfTwo(uint64_t(std::max(pixelSize, 0)) * 4);
    m_TileSide = std::min(m_TextureWidth, std::max(m_TileSide, q));
}

bool FontImpl::ResetCachedTexture()
{
    if (!IsDynamic())
        return true;
    const uint32_t maxSize = uint32_t(std::clamp(GetGraphicsCaps().maxTextureSize, 1, 4096));
    Texture2D* texture = FontTexture2D(m_Owner);
    if (m_TextureWidth > maxSize || m_TextureHeight > maxSize)
    {
        ErrorString(Format("Failed to update dynamic font (%s) texture; all the needed characters do not fit onto a single texture (max size %i). Try "
                           "using less text or a smaller font size.",
                           m_Owner.GetName(), int(maxSize))
                        .c_str());
        // The texture and its glyphs stay. Glyphs placed later go by the wanted size, so it is
        // the kept texture's own when that is smaller than the largest: they land inside it.
        const bool kept = texture != nullptr && texture->GetDataWidth() > 0 && texture->GetDataHeight() > 0;
        m_TextureWidth = kept ? std::min(uint32_t(texture->GetDataWidth()), maxSize) : maxSize;
        m_TextureHeight = kept ? std::min(uint32_t(texture->GetDataHeight()), maxSize) : maxSize;
        return false;
    }
    m_CharacterRects.clear_dealloc();
    m_GlyphLookup.clear();
    if (texture == nullptr)
        return false;
    if (ImageUpdates())
        texture->SetIsReadable(true);
    else
        texture->SetStreamingMipmaps(false);
    const int32_t renderer = GetUncheckedGfxDevice() != nullptr ? GetUncheckedGfxDevice()->GetRenderer() : 0;
    if (texture->GetDataWidth() != int32_t(m_TextureWidth) || texture->GetDataHeight() != int32_t(m_TextureHeight) || !texture->IsUploaded() ||
        renderer == 16 || renderer == 8 || renderer == 11 || renderer == 17)
    {
        if (!texture->InitTexture(int32_t(m_TextureWidth), int32_t(m_TextureHeight), kTexFormatAlpha8, 0, 1, -1, nullptr, 2))
            return false;
        texture->Apply(false, false);
    }
    const size_t bytes = size_t(m_TextureWidth) * m_TextureHeight;
    dynamic_array<uint8_t> zeros(bytes, uint8_t(0), kMemTempAlloc);
    if (ImageUpdates())
    {
        ImageReference image;
        if (texture->GetWritableImageReference(image, 0, 0))
            image.BlitImage(ImageReference(int32_t(m_TextureWidth), int32_t(m_TextureHeight), int32_t(m_TextureWidth), kTexFormatAlpha8, zeros.data()), 0);
        texture->Apply(false, false);
    }
    else
        UploadGlyph(*texture, zeros.data(), int32_t(m_TextureWidth), int32_t(m_TextureWidth), int32_t(m_TextureHeight), 0, 0);
    ResetPacking();
    m_TileIndex = 0;
    const uint32_t q = NextPowerOfTwo(uint64_t(std::max(m_Owner.m_FontSize, 0)) * 8);
    m_TileSide = std::min(m_TextureWidth, std::max(m_TileSide, q));
    return true;
}

void FontImpl::SlideLeftAndDown(RectInt& placed) const
{
    const int32_t w = placed.width, h = placed.height;
    if (w <= 0 || h <= 0)
    {
        // Empty rectangles overlap only what strictly contains them: step as the rule says.
        while (IsRectFree(RectInt{placed.x - 1, placed.y, w, h}))
            --placed.x;
        while (IsRectFree(RectInt{placed.x, placed.y - 1, w, h}))
            --placed.y;
        return;
    }
    // As far as unit steps would go: up to the nearest placed rectangle in the way, or the
    // tile's edge.
    m_PlacedGrid.Sync(m_PlacedRects, m_TileSide);
    placed.x = m_PlacedGrid.LeftStop(m_PlacedRects, placed);
    placed.y = m_PlacedGrid.DownStop(m_PlacedRects, placed);
}

bool FontImpl::AddCharacterToTexture(uint32_t code, int32_t size, uint32_t style, float scale)
{
    int32_t width = 0, rows = 0, pitch = 0;
    Rectf vert{0, 0, 0, 0};
    float advance = 0;
    const uint8_t* pixels = RenderGlyph(width, rows, pitch, vert, advance, code, size, scale, style | m_DefaultStyle);
    if (m_ShouldRoundAdvanceValue)
        advance = std::floor(advance + 0.5f);
    if (pixels == nullptr && width * rows != 0)
        width = rows = 0, advance = 0;
    if (pixels == nullptr)
        width = rows = 0;

    dynamic_array<uint8_t>& buffer = m_GlyphScratch;
    bool flipped = false;
    int32_t packedWidth = width, packedHeight = rows, stride = pitch;
    if (width > rows)
    {
        buffer.resize_uninitialized(size_t(width) * rows);
        for (int32_t r = 0; r < width; ++r)
            for (int32_t c = 0; c < rows; ++c)
                buffer[size_t(r) * rows + c] = pixels[size_t(rows - 1 - c) * pitch + (width - 1 - r)];
        flipped = true;
        packedWidth = rows;
        packedHeight = width;
        stride = packedWidth;
        pixels = buffer.data();
    }
    else if (pitch > width && pixels != nullptr)
    {
        buffer.resize_uninitialized(size_t(width) * rows);
        for (int32_t r = 0; r < rows; ++r)
            std::copy(pixels + size_t(r) * pitch, pixels + size_t(r) * pitch + width, buffer.data() + size_t(r) * width);
        stride = width;
        pixels = buffer.data();
    }
    const int32_t p = m_CharacterPadding;
    const float pad = float(p) / scale;
    vert = Rectf{vert.x - pad, vert.y + pad, vert.width + 2 * pad, vert.height - 2 * pad};
    const int32_t w = packedWidth + m_CharacterSpacing + 2 * p, h = packedHeight + m_CharacterSpacing + 2 * p;

    RectInt placed{0, 0, w, h};
    for (;;)
    {
        const bool fromStart = m_Corners.nextFit == 0;
        bool found = false;
        for (size_t i = m_Corners.nextFit; i < m_Corners.items.size(); ++i)
            if (IsRectFree(RectInt{m_Corners.items[i].x, m_Corners.items[i].y, w, h}))
            {
                placed.x = m_Corners.items[i].x;
                placed.y = m_Corners.items[i].y;
                m_Corners.nextFit = i;
                found = true;
                break;
            }
        if (found)
            break;
        if (!fromStart)
        {
            m_Corners.nextFit = 0;
            continue;
        }
        const uint64_t tiles = uint64_t(m_TextureHeight / m_TileSide) * uint64_t(m_TextureWidth / m_TileSide);
        if (uint64_t(m_TileIndex) + 1 >= tiles)
            return false;
        ++m_TileIndex;
        ResetPacking();
    }
    SlideLeftAndDown(placed);
    m_PlacedRects.push_back(placed);
    m_Corners.TakeNextFit();
    if (uint32_t(placed.x + w) < m_TileSide)
        m_Corners.Insert(RectInt{placed.x + w, placed.y, 0, 0});
    if (uint32_t(placed.y + h) < m_TileSide)
        m_Corners.Insert(RectInt{placed.x, placed.y + h, 0, 0});
    if (m_Corners.nextFit == m_Corners.items.size())
        m_Corners.nextFit = 0;

    const uint64_t tileOffset = uint64_t(m_TileSide) * m_TileIndex;
    const int32_t X = placed.x + int32_t(tileOffset % m_TextureWidth);
    const int32_t Y = placed.y + int32_t(uint64_t(m_TileSide) * (tileOffset / m_TextureWidth));
    if (pixels != nullptr && packedWidth * packedHeight != 0)
        if (Texture2D* texture = FontTexture2D(m_Owner))
            UploadGlyph(*texture, pixels, stride, packedWidth, packedHeight, X + p, Y + p);
    const float W = float(m_TextureWidth), H = float(m_TextureHeight);
    const Rectf uv{float(X) / W, float(Y + packedHeight + 2 * p) / H, float(packedWidth + 2 * p) / W, -float(packedHeight + 2 * p) / H};
    AddCharacterInfo(code, uv, vert, flipped, size, style, advance, scale);
    return true;
}

bool FontImpl::RequestCharacters(const uint16_t* units, int32_t count, int32_t size, uint32_t style, const dynamic_array<TagRecord>* tags, float scale)
{
    if (!IsDynamic())
        return true;
    if (FontTexture2D(m_Owner) == nullptr && !ResetCachedTexture())
        return false;

    dynamic_array<CharacterInfo> keys(kMemTempAlloc);
    dynamic_array<FormatState> formats(kMemTempAlloc);
    FormatState base;
    base.size = size;
    base.style = int32_t(style);
    formats.push_back(base);
    int32_t maxSize = 0;
    double sumSq = 0;
    size_t nextTag = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        while (tags != nullptr && nextTag < tags->size() && (*tags)[nextTag].start <= i)
        {
            const TagRecord& record = (*tags)[nextTag++];
            ApplyTagRecord(record, formats);
            i += record.length;
        }
        if (i >= count)
            break;
        const FormatState& top = formats.back();
        const int32_t keySize = std::min(top.size != 0 ? top.size : m_Owner.m_FontSize, kMaxGlyphSize);
        if (InsertKey(keys, RequestKey(uint32_t(ConvertCharacter(units[i])), keySize, top.style, scale)))
        {
            maxSize = std::max(maxSize, keySize);
            sumSq += double(keySize) * keySize;
        }
    }

    bool added = false, rebuilt = false, failedOnce = false;
    for (size_t k = 0; k < keys.size();)
    {
        const CharacterInfo key = keys[k];
        const uint32_t code = (key.index + uint32_t(m_AsciiStartOffset)) % 65536u;
        if (code < 32 || HasCharacterInTexture(code, key.size, uint32_t(key.style), nullptr, key.scale))
        {
            ++k;
            continue;
        }
        if (AddCharacterToTexture(code, key.size, uint32_t(key.style), key.scale))
        {
            added = true;
            ++k;
            continue;
        }
        auto growSize = [&] { return TruncateToInt32(std::floor(double(maxSize) * scale + 0.5)); };
        const uint32_t tileSide = m_TileSide;
        if (!failedOnce)
        {
            failedOnce = true;
            const int32_t frame = CurrentGlyphFrame();
            double total = 0;
            for (const CharacterInfo& cached : m_CharacterRects)
            {
                total += double(cached.size) * cached.size;
                if (cached.lastUsedFrame == frame && InsertKey(keys, RequestKey(cached.index, cached.size, cached.style, cached.scale)))
                {
                    maxSize = std::max(maxSize, cached.size);
                    sumSq += double(cached.size) * cached.size;
                }
            }
            const double density = total > 0 ? total / (double(m_TextureWidth) * m_TextureHeight) : 2.0;
            const uint64_t needed = uint64_t(std::min(sumSq / density * 1.1 + 0.5, 1e18));
            // In 64 bits and bounded by the largest texture, so the estimate always ends.
            const uint32_t maxSide = uint32_t(std::clamp(GetGraphicsCaps().maxTextureSize, 1, 4096));
            while (uint64_t(m_TextureWidth) * m_TextureHeight < needed && (m_TextureWidth <= maxSide && m_TextureHeight <= maxSide))
                GrowTexture(growSize());
        }
        else
            GrowTexture(growSize());
        if (!ResetCachedTexture())
        {
            // The kept glyphs were packed by the old tile side. An earlier rebuild of this call
            // moved every glyph: text laid out before it must not keep pointing into the old places.
            m_TileSide = tileSide;
            FinishRequest(added, rebuilt);
            return false;
        }
        rebuilt = true;
        k = 0;
    }
    FinishRequest(added, rebuilt);
    return true;
}

void FontImpl::FinishRequest(bool added, bool rebuilt)
{
    if (added && ImageUpdates())
        if (Texture2D* texture = FontTexture2D(m_Owner))
            texture->Apply(false, false);
    if (rebuilt)
    {
        ++m_RebuildNesting;
        RefreshTextMeshes();
        --m_RebuildNesting;
        if (m_RebuildNesting == 0)
            InvokeTextureRebuilt();
    }
}
} // namespace TextRendering

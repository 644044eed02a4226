#include "Tools/DataBuilder/Builder/TextureSources.h"
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <astcenc.h>
#include <stb/stb_dxt.h>
#include <stb/stb_image.h>
#include "Runtime/Graphics/Texture/MipMaps.h"
#include "Runtime/Graphics/TextureClasses/ArrayTextures.h"
#include "Runtime/Graphics/TextureClasses/Cubemap.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Graphics/TextureClasses/Texture3D.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Tools/DataBuilder/Builder/SourceFiles.h"
#include "Tools/DataBuilder/Writers/CrunchFileWriter.h"

namespace
{
struct FormatName
{
    const char* name;
    TextureFormat format;
};
const FormatName kFormats[] = {
    {"Alpha8", kTexFormatAlpha8}, {"RGB24", kTexFormatRGB24}, {"RGBA32", kTexFormatRGBA32}, {"ARGB32", kTexFormatARGB32}, {"R8", kTexFormatR8}, {"DXT1", kTexFormatDXT1}, {"DXT5", kTexFormatDXT5}, {"DXT1Crunched", kTexFormatDXT1Crunched}, {"DXT5Crunched", kTexFormatDXT5Crunched}, {"ASTC_RGB_4x4", kTexFormatASTC_RGB_4x4}, {"ASTC_RGB_6x6", kTexFormatASTC_RGB_6x6}, {"ASTC_RGB_8x8", kTexFormatASTC_RGB_8x8}, {"ASTC_RGBA_4x4", kTexFormatASTC_RGBA_4x4}, {"ASTC_RGBA_6x6", kTexFormatASTC_RGBA_6x6}, {"ASTC_RGBA_8x8", kTexFormatASTC_RGBA_8x8}};

int ASTCBlockEdge(TextureFormat format)
{
    static const int kEdges[6] = {4, 5, 6, 8, 10, 12};
    return kEdges[(format - kTexFormatASTC_RGB_4x4) % 6];
}

// One RGBA32 level as ASTC blocks through astcenc's compressor; false when it refuses.
bool CompressASTC(const uint8_t* rgba, int width, int height, TextureFormat format, uint8_t* out, size_t outSize)
{
    const unsigned edge = unsigned(ASTCBlockEdge(format));
    astcenc_config config;
    if (astcenc_config_init(ASTCENC_PRF_LDR, edge, edge, 1, ASTCENC_PRE_FAST, 0, &config) != ASTCENC_SUCCESS)
        return false;
    astcenc_context* context = nullptr;
    if (astcenc_context_alloc(&config, 1, &context) != ASTCENC_SUCCESS)
        return false;
    void* slices[1] = {const_cast<uint8_t*>(rgba)};
    astcenc_image image{unsigned(width), unsigned(height), 1, ASTCENC_TYPE_U8, slices};
    const bool rgbOnly = format < kTexFormatASTC_RGBA_4x4;
    const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, rgbOnly ? ASTCENC_SWZ_1 : ASTCENC_SWZ_A};
    const bool done = astcenc_compress_image(context, &image, &swizzle, out, outSize, 0) == ASTCENC_SUCCESS;
    astcenc_context_free(context);
    return done;
}

// One RGBA32 level converted into the stored format.
void ConvertLevel(const uint8_t* rgba, int width, int height, TextureFormat format, uint8_t* out)
{
    const size_t pixels = size_t(width) * height;
    switch (format)
    {
        case kTexFormatRGBA32:
            std::memcpy(out, rgba, pixels * 4);
            break;
        case kTexFormatARGB32:
            for (size_t i = 0; i < pixels; ++i)
            {
                out[i * 4] = rgba[i * 4 + 3];
                std::memcpy(out + i * 4 + 1, rgba + i * 4, 3);
            }
            break;
        case kTexFormatRGB24:
            for (size_t i = 0; i < pixels; ++i)
                std::memcpy(out + i * 3, rgba + i * 4, 3);
            break;
        case kTexFormatAlpha8:
            for (size_t i = 0; i < pixels; ++i)
                out[i] = rgba[i * 4 + 3];
            break;
        case kTexFormatR8:
            for (size_t i = 0; i < pixels; ++i)
                out[i] = rgba[i * 4];
            break;
        default: // DXT1 or DXT5: 4 x 4 blocks, edge texels repeated into partial blocks
        {
            const bool alpha = format == kTexFormatDXT5 || format == kTexFormatDXT5Crunched;
            for (int by = 0; by < (height + 3) / 4; ++by)
                for (int bx = 0; bx < (width + 3) / 4; ++bx)
                {
                    uint8_t block[64];
                    for (int y = 0; y < 4; ++y)
                        for (int x = 0; x < 4; ++x)
                        {
                            const int sx = std::min(bx * 4 + x, width - 1), sy = std::min(by * 4 + y, height - 1);
                            std::memcpy(block + (y * 4 + x) * 4, rgba + (size_t(sy) * width + sx) * 4, 4);
                        }
                    stb_compress_dxt_block(out, block, alpha ? 1 : 0, STB_DXT_HIGHQUAL);
                    out += alpha ? 16 : 8;
                }
        }
    }
}

int IntMember(const rapidjson::Value& fields, const char* name, int fallback)
{
    auto it = fields.FindMember(name);
    return it != fields.MemberEnd() && it->value.IsInt() ? it->value.GetInt() : fallback;
}
bool BoolMember(const rapidjson::Value& fields, const char* name, bool fallback)
{
    auto it = fields.FindMember(name);
    return it != fields.MemberEnd() && it->value.IsBool() ? it->value.GetBool() : fallback;
}

// A source image, decoded as RGBA32 with rows bottom first.
struct SourceImage
{
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
};

// `member` names the JSON value in the problem ("image", "faces[2]").
bool LoadSourceImage(const rapidjson::Value& value, const std::string& member, const std::string& sourceFolder, SourceImage& out, std::string& problem)
{
    if (!value.IsString())
        return problem = member + ": must be a path in the source folder", false;
    const std::string relative = value.GetString();
    if (relative.empty() || std::filesystem::path(relative).is_absolute() || relative.find("..") != std::string::npos)
        return problem = member + ": source paths stay inside the source folder", false;
    // The engine keeps rows bottom first.
    stbi_set_flip_vertically_on_load_thread(1);
    int channels = 0;
    std::string bytes;
    if (const BoundedReadResult read = ReadSourceFileBytes(std::filesystem::path(sourceFolder) / relative, bytes); read != BoundedReadResult::kRead)
        return problem = member + ": cannot decode " + DescribeSourceRead(read, "'" + relative + "'"), false;
    uint8_t* decoded = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()), &out.width, &out.height, &channels, 4);
    if (decoded == nullptr)
        return problem = member + ": cannot decode '" + relative + "': " + stbi_failure_reason(), false;
    out.rgba.assign(decoded, decoded + size_t(out.width) * out.height * 4);
    stbi_image_free(decoded);
    return true;
}

bool ReadFormat(const rapidjson::Value& fields, TextureFormat& format, std::string& problem)
{
    format = kTexFormatRGBA32;
    auto it = fields.FindMember("format");
    if (it == fields.MemberEnd())
        return true;
    for (const FormatName& f : kFormats)
        if (it->value.IsString() && std::strcmp(it->value.GetString(), f.name) == 0)
        {
            format = f.format;
            return true;
        }
    return problem = "format: one of Alpha8, RGB24, RGBA32, ARGB32, R8, DXT1, DXT5, DXT1Crunched, DXT5Crunched or ASTC_RGB(A)_4x4, 6x6, 8x8", false;
}

// One image's chain of `mips` levels in the stored (not crunched) format, filtered down from
// its RGBA32 level 0.
bool EncodeImageChain(const SourceImage& image, TextureFormat format, int mips, std::vector<uint8_t>& stored, std::string& problem)
{
    const int width = image.width, height = image.height;
    std::vector<uint8_t> chain(size_t(TextureChainSize(width, height, kTexFormatRGBA32, mips)));
    std::memcpy(chain.data(), image.rgba.data(), image.rgba.size());
    if (mips > 1)
        CreateMipMaps(chain.data(), width, height, 1, kTexFormatRGBA32);
    const bool astc = format >= kTexFormatASTC_RGB_4x4 && format <= kTexFormatASTC_RGBA_12x12;
    stored.assign(size_t(TextureChainSize(width, height, format, mips)), 0);
    for (int m = 0; m < mips; ++m)
    {
        const uint8_t* level = chain.data() + TextureChainSize(width, height, kTexFormatRGBA32, m);
        uint8_t* out = stored.data() + TextureChainSize(width, height, format, m);
        const int w = std::max(1, width >> m), h = std::max(1, height >> m);
        if (astc)
        {
            if (!CompressASTC(level, w, h, format, out, size_t(TextureChainSize(w, h, format, 1))))
                return problem = "format: the ASTC compressor refused the image", false;
        }
        else
            ConvertLevel(level, w, h, format, out);
    }
    return true;
}

void ReadSampling(Texture& texture, const rapidjson::Value& fields)
{
    GLTextureSettings& settings = texture.GetSettingsForWriting();
    settings.m_FilterMode = IntMember(fields, "filterMode", settings.m_FilterMode);
    settings.m_Aniso = IntMember(fields, "anisoLevel", settings.m_Aniso);
    settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = IntMember(fields, "wrapMode", settings.m_WrapU);
}

void ReadName(Texture& texture, const rapidjson::Value& fields)
{
    if (auto it = fields.FindMember("m_Name"); it != fields.MemberEnd() && it->value.IsString())
        texture.SetName(it->value.GetString());
}

// The CPU copy of a 2D texture or cubemap, or its side-file placement when streamed.
bool StoreTexture2DPixels(Texture2D& texture, const std::vector<uint8_t>& stored, const rapidjson::Value& fields, TextureSideFile sideFile,
                          std::string& problem)
{
    texture.SetIsReadable(BoolMember(fields, "readable", false));
    if (!BoolMember(fields, "streamed", false))
    {
        texture.SetStoredPixels(stored.data(), stored.size());
        return true;
    }
    if (texture.IsReadable())
        return problem = "streamed: a readable texture keeps its pixels in its own file", false;
    StreamingInfo& stream = texture.GetStreamDataForWriting();
    stream.offset = uint32_t(sideFile.bytes.size());
    stream.size = uint32_t(stored.size());
    stream.path = sideFile.name.c_str();
    sideFile.bytes.insert(sideFile.bytes.end(), stored.begin(), stored.end());
    // Aligned so the next texture's pixels start on a 16-byte boundary.
    sideFile.bytes.resize((sideFile.bytes.size() + 15) & ~size_t(15), 0);
    texture.KeepOnlyPixelShape();
    return true;
}

// The images of "faces" or "slices": at least one, all of the first one's size.
bool LoadImageList(const rapidjson::Value& fields, const char* member, const std::string& sourceFolder, std::vector<SourceImage>& images,
                   std::string& problem)
{
    const rapidjson::Value& list = fields[member];
    if (!list.IsArray() || list.Empty())
        return problem = std::string(member) + ": must list image paths in the source folder", false;
    images.resize(list.Size());
    for (rapidjson::SizeType i = 0; i < list.Size(); ++i)
    {
        const std::string name = std::string(member) + "[" + std::to_string(i) + "]";
        if (!LoadSourceImage(list[i], name, sourceFolder, images[i], problem))
            return false;
        if (images[i].width != images[0].width || images[i].height != images[0].height)
            return problem = name + ": " + std::to_string(images[i].width) + " x " + std::to_string(images[i].height) + ", unlike the first image's " +
                             std::to_string(images[0].width) + " x " + std::to_string(images[0].height),
                   false;
    }
    return true;
}

// Which member holds a kind's images.
const char* ImageListMember(const RuntimeTypeInfo* type)
{
    if (type->IsDerivedFrom(Cubemap::GetTypeStatic()) || type->IsDerivedFrom(CubemapArray::GetTypeStatic()))
        return "faces";
    if (type->IsDerivedFrom(Texture3D::GetTypeStatic()) || type->IsDerivedFrom(Texture2DArray::GetTypeStatic()))
        return "slices";
    return nullptr;
}

bool IsCrunched(TextureFormat format) { return format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched; }

bool FillCubemap(Cubemap& cube, const std::vector<SourceImage>& faces, TextureFormat format, const rapidjson::Value& fields, TextureSideFile sideFile,
                 std::string& problem)
{
    if (faces.size() != 6)
        return problem = "faces: a cubemap has six faces (+x, -x, +y, -y, +z, -z), " + std::to_string(faces.size()) + " given", false;
    const int size = faces[0].width;
    if (faces[0].height != size)
        return problem = "faces: cube faces are square", false;
    const bool mipmaps = BoolMember(fields, "mipmaps", false);
    if (!cube.InitTexture(size, size, format, (mipmaps ? uint32_t(kTextureCreateMipmaps) : 0u) | kTextureCreateNoFill, 6, -1, nullptr, 4))
        return problem = "faces: " + std::to_string(size) + " x " + std::to_string(size) + " is not a cubemap size", false;
    ReadName(cube, fields);
    std::vector<uint8_t> stored, face;
    for (const SourceImage& image : faces)
    {
        if (!EncodeImageChain(image, format, cube.GetMipmapCount(), face, problem))
            return false;
        stored.insert(stored.end(), face.begin(), face.end());
    }
    ReadSampling(cube, fields);
    return StoreTexture2DPixels(cube, stored, fields, sideFile, problem);
}

// A volume's levels: x fastest, then y, then slice; all three sizes halve.
bool FillTexture3D(Texture3D& volume, const std::vector<SourceImage>& slices, TextureFormat format, const rapidjson::Value& fields, std::string& problem)
{
    if (IsCompressedTextureFormat(format))
        return problem = "format: volume textures take Alpha8, RGB24, RGBA32, ARGB32 or R8", false;
    const int width = slices[0].width, height = slices[0].height, depth = int(slices.size());
    if (!volume.InitTexture(width, height, depth, format, BoolMember(fields, "mipmaps", false)))
        return problem = "slices: " + std::to_string(width) + " x " + std::to_string(height) + " x " + std::to_string(depth) + " is not a volume size", false;
    ReadName(volume, fields);
    const int mips = volume.GetMipmapCount();
    std::vector<uint8_t> chain(size_t(VolumeLevelsSize(width, height, depth, kTexFormatRGBA32, mips)));
    const size_t sliceBytes = size_t(width) * height * 4;
    for (int z = 0; z < depth; ++z)
        std::memcpy(chain.data() + z * sliceBytes, slices[z].rgba.data(), sliceBytes);
    if (mips > 1)
        CreateMipMaps(chain.data(), width, height, depth, kTexFormatRGBA32);
    uint8_t* out = volume.GetPixelData();
    for (int m = 0; m < mips; ++m)
    {
        const int w = std::max(1, width >> m), h = std::max(1, height >> m), d = std::max(1, depth >> m);
        ConvertLevel(chain.data() + VolumeLevelsSize(width, height, depth, kTexFormatRGBA32, m), w, h * d, format,
                     out + VolumeLevelsSize(width, height, depth, format, m));
    }
    ReadSampling(volume, fields);
    volume.SetIsReadable(BoolMember(fields, "readable", false));
    return true;
}

// The tool builds for any device: the array limits are the stored form's, not this machine's.
class ArrayCapsForBuilding
{
public:
    ArrayCapsForBuilding() : m_Saved(GetGraphicsCaps())
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.textureArraySupport = 3;
        caps.maxTextureSize = std::max(caps.maxTextureSize, 16384);
        caps.maxTextureArraySlices = std::max(caps.maxTextureArraySlices, 2048);
    }
    ~ArrayCapsForBuilding()
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.textureArraySupport = m_Saved.textureArraySupport;
        caps.maxTextureSize = m_Saved.maxTextureSize;
        caps.maxTextureArraySlices = m_Saved.maxTextureArraySlices;
    }

private:
    struct Limits
    {
        uint8_t textureArraySupport;
        int32_t maxTextureSize, maxTextureArraySlices;
        explicit Limits(const GraphicsCaps& caps)
            : textureArraySupport(caps.textureArraySupport), maxTextureSize(caps.maxTextureSize), maxTextureArraySlices(caps.maxTextureArraySlices)
        {
        }
    } m_Saved;
};

// Slices, or cubemap faces in groups of six; each element with its whole chain.
bool FillArrayTexture(ArrayTextureBase& array, bool cube, const std::vector<SourceImage>& images, TextureFormat format, const rapidjson::Value& fields,
                      std::string& problem)
{
    const int width = images[0].width, height = images[0].height, count = int(images.size());
    const bool mipmaps = BoolMember(fields, "mipmaps", false);
    if (cube && (count % 6 != 0 || height != width))
        return problem = "faces: a cubemap array takes square faces, six per cubemap", false;
    bool made;
    {
        ArrayCapsForBuilding caps;
        made = cube ? static_cast<CubemapArray&>(array).InitTexture(width, count / 6, format, mipmaps)
                    : static_cast<Texture2DArray&>(array).InitTexture(width, height, count, format, mipmaps);
    }
    if (!made)
        return problem = std::string(cube ? "faces" : "slices") + ": " + std::to_string(width) + " x " + std::to_string(height) + " x " +
                         std::to_string(count) + " is not an array size",
               false;
    ReadName(array, fields);
    std::vector<uint8_t> element;
    for (int i = 0; i < count; ++i)
    {
        if (!EncodeImageChain(images[i], format, array.GetMipmapCount(), element, problem))
            return false;
        if (element.size() != array.GetElementSize())
            return problem = "format: the element layout does not match the array's", false;
        std::memcpy(array.GetPixelData() + i * array.GetElementSize(), element.data(), element.size());
    }
    ReadSampling(array, fields);
    array.SetIsReadable(BoolMember(fields, "readable", false));
    return true;
}

bool FillMultiImageTexture(Object& object, const rapidjson::Value& fields, const std::string& sourceFolder, TextureSideFile sideFile, std::string& problem)
{
    const RuntimeTypeInfo* type = object.GetRuntimeType();
    const char* member = ImageListMember(type);
    TextureFormat format;
    if (!ReadFormat(fields, format, problem))
        return false;
    if (IsCrunched(format))
        return problem = "format: only a Texture2D is stored crunched", false;
    const bool cubemap = type->IsDerivedFrom(Cubemap::GetTypeStatic());
    if (!cubemap && BoolMember(fields, "streamed", false))
        return problem = "streamed: only a Texture2D or a Cubemap streams its pixels", false;
    std::vector<SourceImage> images;
    if (!LoadImageList(fields, member, sourceFolder, images, problem))
        return false;
    if (cubemap)
        return FillCubemap(static_cast<Cubemap&>(object), images, format, fields, sideFile, problem);
    if (type->IsDerivedFrom(Texture3D::GetTypeStatic()))
        return FillTexture3D(static_cast<Texture3D&>(object), images, format, fields, problem);
    return FillArrayTexture(static_cast<ArrayTextureBase&>(object), type->IsDerivedFrom(CubemapArray::GetTypeStatic()), images, format, fields, problem);
}
} // namespace

bool IsTextureSourceForm(const RuntimeTypeInfo* type, const rapidjson::Value& fields)
{
    if (!fields.IsObject())
        return false;
    if (const char* member = ImageListMember(type))
        return fields.HasMember(member);
    return type->IsDerivedFrom(Texture2D::GetTypeStatic()) && fields.HasMember("image");
}

bool FillTextureFromSource(Object& object, const rapidjson::Value& fields, const std::string& sourceFolder, TextureSideFile sideFile, std::string& problem)
{
    if (ImageListMember(object.GetRuntimeType()) != nullptr)
        return FillMultiImageTexture(object, fields, sourceFolder, sideFile, problem);
    Texture2D& texture = static_cast<Texture2D&>(object);
    TextureFormat format;
    SourceImage image;
    if (!LoadSourceImage(fields["image"], "image", sourceFolder, image, problem) || !ReadFormat(fields, format, problem))
        return false;
    const int width = image.width, height = image.height;
    const bool mipmaps = BoolMember(fields, "mipmaps", false);
    if (!texture.InitTexture(width, height, format, (mipmaps ? uint32_t(kTextureCreateMipmaps) : 0u) | kTextureCreateNoFill, 1, -1, nullptr, 2))
        return problem = "image: " + std::to_string(width) + " x " + std::to_string(height) + " is not a texture size", false;
    ReadName(texture, fields);

    const int mips = texture.GetMipmapCount();
    // Crunched textures are their DXT levels packed into the Crunch container.
    const TextureFormat levelFormat = format == kTexFormatDXT1Crunched ? kTexFormatDXT1 : format == kTexFormatDXT5Crunched ? kTexFormatDXT5
                                                                                                                           : format;
    std::vector<uint8_t> stored;
    if (!EncodeImageChain(image, levelFormat, mips, stored, problem))
        return false;
    if (IsCrunched(format))
    {
        CrunchFileLevels levels;
        levels.formatCode = levelFormat == kTexFormatDXT1 ? 0 : 2;
        levels.width = width;
        levels.height = height;
        for (int m = 0; m < mips; ++m)
        {
            const uint8_t* level = stored.data() + TextureChainSize(width, height, levelFormat, m);
            levels.blocks.push_back({std::vector<uint8_t>(level, level + TextureChainSize(std::max(1, width >> m), std::max(1, height >> m), levelFormat, 1))});
        }
        std::string crunchProblem;
        stored = WriteCrunchFile(levels, crunchProblem);
        if (!crunchProblem.empty())
            return problem = "format: " + crunchProblem, false;
    }
    ReadSampling(texture, fields);
    return StoreTexture2DPixels(texture, stored, fields, sideFile, problem);
}

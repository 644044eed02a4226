#include "Tools/DataBuilder/Builder/TextureSources.h"
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <astcenc.h>
#include <stb/stb_dxt.h>
#include <stb/stb_image.h>
#include "Runtime/Graphics/Texture/MipMaps.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Tools/DataBuilder/Writers/CrunchFileWriter.h"

namespace
{
struct FormatName
{
    const char* name;
    TextureFormat format;
};
const FormatName kFormats[] = {
    {"Alpha8", kTexFormatAlpha8},          {"RGB24", kTexFormatRGB24},          {"RGBA32", kTexFormatRGBA32},        {"ARGB32", kTexFormatARGB32},
    {"R8", kTexFormatR8},                  {"DXT1", kTexFormatDXT1},            {"DXT5", kTexFormatDXT5},            {"DXT1Crunched", kTexFormatDXT1Crunched},
    {"DXT5Crunched", kTexFormatDXT5Crunched}, {"ASTC_RGB_4x4", kTexFormatASTC_RGB_4x4}, {"ASTC_RGB_6x6", kTexFormatASTC_RGB_6x6},
    {"ASTC_RGB_8x8", kTexFormatASTC_RGB_8x8}, {"ASTC_RGBA_4x4", kTexFormatASTC_RGBA_4x4}, {"ASTC_RGBA_6x6", kTexFormatASTC_RGBA_6x6},
    {"ASTC_RGBA_8x8", kTexFormatASTC_RGBA_8x8}};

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
} // namespace

bool IsTextureSourceForm(const RuntimeTypeInfo* type, const rapidjson::Value& fields)
{
    return type->IsDerivedFrom(Texture2D::GetTypeStatic()) && fields.IsObject() && fields.HasMember("image");
}

bool FillTextureFromSource(Object& object, const rapidjson::Value& fields, const std::string& sourceFolder, TextureSideFile sideFile, std::string& problem)
{
    Texture2D& texture = static_cast<Texture2D&>(object);
    const rapidjson::Value& image = fields["image"];
    if (!image.IsString())
        return problem = "image: must be a path in the source folder", false;
    const std::string relative = image.GetString();
    if (relative.empty() || std::filesystem::path(relative).is_absolute() || relative.find("..") != std::string::npos)
        return problem = "image: source paths stay inside the source folder", false;
    TextureFormat format = kTexFormatRGBA32;
    if (auto it = fields.FindMember("format"); it != fields.MemberEnd())
    {
        const FormatName* found = nullptr;
        for (const FormatName& f : kFormats)
            if (it->value.IsString() && std::strcmp(it->value.GetString(), f.name) == 0)
                found = &f;
        if (found == nullptr)
            return problem = "format: one of Alpha8, RGB24, RGBA32, ARGB32, R8, DXT1, DXT5, DXT1Crunched, DXT5Crunched or ASTC_RGB(A)_4x4, 6x6, 8x8", false;
        format = found->format;
    }

    // The engine keeps rows bottom first.
    stbi_set_flip_vertically_on_load_thread(1);
    int width = 0, height = 0, channels = 0;
    const std::string path = (std::filesystem::path(sourceFolder) / relative).string();
    uint8_t* decoded = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (decoded == nullptr)
        return problem = std::string("image: cannot decode '") + relative + "': " + stbi_failure_reason(), false;
    std::vector<uint8_t> rgba(decoded, decoded + size_t(width) * height * 4);
    stbi_image_free(decoded);

    const bool mipmaps = BoolMember(fields, "mipmaps", false);
    if (!texture.InitTexture(width, height, format, (mipmaps ? kTextureCreateMipmaps : 0) | kTextureCreateNoFill, 1, -1, nullptr, 2))
        return problem = "image: " + std::to_string(width) + " x " + std::to_string(height) + " is not a texture size", false;
    if (auto it = fields.FindMember("m_Name"); it != fields.MemberEnd() && it->value.IsString())
        texture.SetName(it->value.GetString());

    // Levels come from an RGBA32 chain filtered down, then each is converted.
    const int mips = texture.GetMipmapCount();
    std::vector<uint8_t> chain(size_t(TextureChainSize(width, height, kTexFormatRGBA32, mips)));
    std::memcpy(chain.data(), rgba.data(), rgba.size());
    if (mips > 1)
        CreateMipMaps(chain.data(), width, height, 1, kTexFormatRGBA32);
    // Crunched textures are their DXT levels packed into the Crunch container.
    const bool crunched = format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched;
    const TextureFormat levelFormat = format == kTexFormatDXT1Crunched ? kTexFormatDXT1 : format == kTexFormatDXT5Crunched ? kTexFormatDXT5 : format;
    const bool astc = format >= kTexFormatASTC_RGB_4x4 && format <= kTexFormatASTC_RGBA_12x12;
    std::vector<uint8_t> stored(size_t(TextureChainSize(width, height, levelFormat, mips)));
    for (int m = 0; m < mips; ++m)
    {
        const uint8_t* level = chain.data() + TextureChainSize(width, height, kTexFormatRGBA32, m);
        uint8_t* out = stored.data() + TextureChainSize(width, height, levelFormat, m);
        const int w = std::max(1, width >> m), h = std::max(1, height >> m);
        if (astc)
        {
            if (!CompressASTC(level, w, h, levelFormat, out, size_t(TextureChainSize(w, h, levelFormat, 1))))
                return problem = "format: the ASTC compressor refused the image", false;
        }
        else
            ConvertLevel(level, w, h, levelFormat, out);
    }
    if (crunched)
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

    GLTextureSettings& settings = texture.GetSettingsForWriting();
    settings.m_FilterMode = IntMember(fields, "filterMode", settings.m_FilterMode);
    settings.m_Aniso = IntMember(fields, "anisoLevel", settings.m_Aniso);
    settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = IntMember(fields, "wrapMode", settings.m_WrapU);
    texture.SetIsReadable(BoolMember(fields, "readable", false));

    if (BoolMember(fields, "streamed", false))
    {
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
    }
    else
        texture.SetStoredPixels(stored.data(), stored.size());
    return true;
}

#include "Tools/DataBuilder/Builder/TextureSources.h"
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stb/stb_dxt.h>
#include <stb/stb_image.h>
#include "Runtime/Graphics/Texture/MipMaps.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"

namespace
{
struct FormatName
{
    const char* name;
    TextureFormat format;
};
const FormatName kFormats[] = {{"Alpha8", kTexFormatAlpha8}, {"RGB24", kTexFormatRGB24}, {"RGBA32", kTexFormatRGBA32}, {"ARGB32", kTexFormatARGB32},
                               {"R8", kTexFormatR8},         {"DXT1", kTexFormatDXT1},   {"DXT5", kTexFormatDXT5}};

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
            const bool alpha = format == kTexFormatDXT5;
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
            return problem = "format: one of Alpha8, RGB24, RGBA32, ARGB32, R8, DXT1, DXT5", false;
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
    std::vector<uint8_t> stored(size_t(TextureChainSize(width, height, format, mips)));
    for (int m = 0; m < mips; ++m)
        ConvertLevel(chain.data() + TextureChainSize(width, height, kTexFormatRGBA32, m), std::max(1, width >> m), std::max(1, height >> m), format,
                     stored.data() + TextureChainSize(width, height, format, m));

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
        std::memcpy(const_cast<TextureImageData*>(texture.GetImageData())->bytes.data(), stored.data(), stored.size());
    return true;
}

#include "Tools/DataBuilder/Builder/SpriteSources.h"
#include <cstring>
#include <vector>
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/2D/SpriteMask/SpriteMask.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRenderer.h"
#include "Runtime/Graphics/SpriteFrame/Sprite.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/SpookyHash.h"

namespace
{
typedef rapidjson::Value JsonValue;

struct SourceError
{
    std::string text;
};

const JsonValue* Find(const JsonValue& object, const char* name)
{
    auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// `count` numbers, or the fallback when the member is absent.
std::vector<float> Numbers(const JsonValue& object, const char* name, size_t count, std::vector<float> fallback)
{
    const JsonValue* v = Find(object, name);
    if (v == nullptr)
    {
        if (fallback.empty())
            throw SourceError{std::string(name) + ": is needed"};
        return fallback;
    }
    if (!v->IsArray() || v->Size() != count)
        throw SourceError{std::string(name) + ": must be an array of " + std::to_string(count) + " numbers"};
    std::vector<float> out;
    for (const JsonValue& n : v->GetArray())
    {
        if (!n.IsNumber())
            throw SourceError{std::string(name) + ": must be an array of " + std::to_string(count) + " numbers"};
        out.push_back(n.GetFloat());
    }
    return out;
}

template <class T>
T& Referenced(const JsonValue& object, const char* name, const SourceReferenceLookup& lookup, const char* what)
{
    const JsonValue* v = Find(object, name);
    if (v == nullptr)
        throw SourceError{std::string(name) + ": is needed"};
    std::string problem;
    Object* target = lookup(*v, problem);
    if (target == nullptr)
        throw SourceError{std::string(name) + ": " + problem};
    if (!target->GetRuntimeType()->IsDerivedFrom(T::GetTypeStatic()))
        throw SourceError{std::string(name) + ": must name " + what};
    return static_cast<T&>(*target);
}

void TakeName(Object& object, const JsonValue& fields)
{
    if (const JsonValue* name = Find(fields, "m_Name"); name && name->IsString())
        object.SetName(name->GetString());
}

// The quad over the whole rectangle, in units around the pivot, with its UVs over a texture
// of w x h pixels and 16-bit indices.
void MakeFullRectMesh(Sprite& sprite, float w, float h)
{
    SpriteRenderData& rd = sprite.GetRenderData();
    const Rectf& r = sprite.GetRect();
    const Vector2f& pivot = sprite.GetPivot();
    const float ppu = sprite.GetPixelsToUnits();
    const float x0 = -pivot.x * r.width / ppu, x1 = (1 - pivot.x) * r.width / ppu;
    const float y0 = -pivot.y * r.height / ppu, y1 = (1 - pivot.y) * r.height / ppu;
    const Vector3f positions[4] = {{x0, y0, 0}, {x1, y0, 0}, {x0, y1, 0}, {x1, y1, 0}};
    const Vector2f uvs[4] = {{r.x / w, r.y / h}, {(r.x + r.width) / w, r.y / h}, {r.x / w, (r.y + r.height) / h}, {(r.x + r.width) / w, (r.y + r.height) / h}};
    const uint16_t indices[6] = {0, 2, 1, 2, 3, 1};
    rd.ResizeVertices(4);
    rd.ResizeIndices(6);
    SharedMeshData* mesh = rd.AcquireUniqueMesh();
    StrideIterator<Vector3f> p = mesh->vertexData.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
    StrideIterator<Vector2f> t = mesh->vertexData.MakeStrideIterator<Vector2f>(kShaderChannelTexCoord0);
    for (int i = 0; i < 4; ++i)
    {
        p[i] = positions[i];
        t[i] = uvs[i];
    }
    std::memcpy(mesh->indexBuffer.data(), indices, sizeof(indices));
    mesh->subMeshes.clear();
    SubMesh& sub = mesh->subMeshes.emplace_back();
    sub.indexCount = 6;
    sub.vertexCount = 4;
    sub.localAABB = AABB(Vector3f((x0 + x1) * 0.5f, (y0 + y1) * 0.5f, 0), Vector3f((x1 - x0) * 0.5f, (y1 - y0) * 0.5f, 0));
    mesh->Release();
}

// The mapping of local positions to texture pixels for a sprite whose rectangle lies at `at`.
Vector4f UVTransformAt(const Sprite& sprite, const Vector2f& at)
{
    const Rectf& r = sprite.GetRect();
    const float ppu = sprite.GetPixelsToUnits();
    return Vector4f(ppu, at.x + sprite.GetPivot().x * r.width, ppu, at.y + sprite.GetPivot().y * r.height);
}
} // namespace

bool IsSpriteSourceForm(const rapidjson::Value& fields) { return fields.IsObject() && (fields.HasMember("rect") || fields.HasMember("texture")); }
bool IsSpriteAtlasSourceForm(const rapidjson::Value& fields) { return fields.IsObject() && (fields.HasMember("page") || fields.HasMember("sprites")); }

bool FillSpriteFromSource(Sprite& sprite, const rapidjson::Value& fields, const std::string& keySource, const SourceReferenceLookup& lookup,
                          std::string& problem)
{
    try
    {
        TakeName(sprite, fields);
        // A sprite that names its atlas may have no texture of its own: it draws from its atlas entry.
        Texture2D* texture = Find(fields, "texture") != nullptr || Find(fields, "atlas") == nullptr
                                 ? &Referenced<Texture2D>(fields, "texture", lookup, "a Texture2D")
                                 : nullptr;
        if (texture != nullptr && (texture->GetDataWidth() <= 0 || texture->GetDataHeight() <= 0))
            throw SourceError{"texture: must come before the sprite in the sources"};
        const std::vector<float> rect = Numbers(fields, "rect", 4, {});
        const std::vector<float> pivot = Numbers(fields, "pivot", 2, {0.5f, 0.5f});
        const std::vector<float> border = Numbers(fields, "border", 4, {0, 0, 0, 0});
        float ppu = 100.0f;
        if (const JsonValue* v = Find(fields, "pixelsPerUnit"))
        {
            if (!v->IsNumber() || !(v->GetFloat() > 0))
                throw SourceError{"pixelsPerUnit: must be a positive number"};
            ppu = v->GetFloat();
        }
        if (rect[2] <= 0 || rect[3] <= 0 || rect[0] < 0 || rect[1] < 0 ||
            (texture != nullptr && (rect[0] + rect[2] > float(texture->GetDataWidth()) || rect[1] + rect[3] > float(texture->GetDataHeight()))))
            throw SourceError{"rect: must lie inside the texture and have a size"};

        sprite.SetRect(Rectf{rect[0], rect[1], rect[2], rect[3]});
        sprite.SetPivot(Vector2f(pivot[0], pivot[1]));
        sprite.SetBorder(Vector4f(border[0], border[1], border[2], border[3]));
        sprite.SetPixelsToUnits(ppu);
        sprite.SetOffset(Vector2f((pivot[0] - 0.5f) * rect[2], (pivot[1] - 0.5f) * rect[3]));

        SpriteRenderData& rd = sprite.GetRenderData();
        rd.texture = texture;
        rd.textureRect = sprite.GetRect();
        rd.textureRectOffset = Vector2f(0, 0);
        rd.uvTransform = UVTransformAt(sprite, Vector2f(rect[0], rect[1]));
        if (texture != nullptr)
            MakeFullRectMesh(sprite, float(texture->GetDataWidth()), float(texture->GetDataHeight()));
        else
            MakeFullRectMesh(sprite, rect[0] + rect[2], rect[1] + rect[3]); // UVs follow once the atlas binds

        const Hash128 key = SpookyHash::Hash128Of(keySource.data(), keySource.size());
        SpriteRenderDataKey renderDataKey;
        std::memcpy(renderDataKey.first.data, key.hashData.bytes, sizeof(renderDataKey.first.data));
        sprite.SetRenderDataKey(renderDataKey);

        if (const JsonValue* tags = Find(fields, "atlasTags"))
        {
            if (!tags->IsArray())
                throw SourceError{"atlasTags: must be an array of strings"};
            for (const JsonValue& tag : tags->GetArray())
            {
                if (!tag.IsString())
                    throw SourceError{"atlasTags: must be an array of strings"};
                sprite.GetAtlasTags().push_back(core::string(tag.GetString()));
            }
        }
        if (Find(fields, "atlas") != nullptr)
            sprite.SetSpriteAtlasReference(Referenced<SpriteAtlas>(fields, "atlas", lookup, "a SpriteAtlas").GetInstanceID());
        return true;
    }
    catch (const SourceError& error)
    {
        problem = error.text;
        return false;
    }
}

bool FillSpriteAtlasFromSource(SpriteAtlas& atlas, const rapidjson::Value& fields, const SourceReferenceLookup& lookup, std::string& problem)
{
    try
    {
        TakeName(atlas, fields);
        Texture2D& page = Referenced<Texture2D>(fields, "page", lookup, "a Texture2D");
        if (const JsonValue* tag = Find(fields, "tag"))
        {
            if (!tag->IsString())
                throw SourceError{"tag: must be a string"};
            atlas.SetTag(core::string(tag->GetString()));
        }
        const JsonValue* sprites = Find(fields, "sprites");
        if (sprites == nullptr || !sprites->IsArray())
            throw SourceError{"sprites: must be an array of {\"sprite\": <reference>, \"position\": [x, y]}"};
        for (rapidjson::SizeType i = 0; i < sprites->Size(); ++i)
        {
            const JsonValue& placed = (*sprites)[i];
            const std::string where = "sprites[" + std::to_string(i) + "]";
            if (!placed.IsObject())
                throw SourceError{where + ": must be an object"};
            Sprite* sprite = nullptr;
            try
            {
                sprite = &Referenced<Sprite>(placed, "sprite", lookup, "a Sprite");
            }
            catch (const SourceError& error)
            {
                throw SourceError{where + "." + error.text};
            }
            // A sprite sits where its own rectangle is unless the source places it.
            const Rectf& r = sprite->GetRect();
            std::vector<float> at;
            try
            {
                at = Numbers(placed, "position", 2, {r.x, r.y});
            }
            catch (const SourceError& error)
            {
                throw SourceError{where + "." + error.text};
            }
            if (at[0] < 0 || at[1] < 0 || at[0] + r.width > float(page.GetDataWidth()) || at[1] + r.height > float(page.GetDataHeight()))
                throw SourceError{where + ".position: the sprite must lie inside the page"};
            SpriteAtlasData data;
            data.texture = &page;
            data.textureRect = Rectf{at[0], at[1], r.width, r.height};
            data.textureRectOffset = Vector2f(0, 0);
            data.atlasRectOffset = Vector2f(at[0], at[1]);
            data.uvTransform = UVTransformAt(*sprite, Vector2f(at[0], at[1]));
            data.downscaleMultiplier = 1.0f;
            data.settingsRaw = kSpriteSettingPacked;
            atlas.AddPackedSprite(*sprite, data);
        }
        return true;
    }
    catch (const SourceError& error)
    {
        problem = error.text;
        return false;
    }
}

void DefaultSpriteMaterials(Object& object, const std::function<int32_t(const char* shaderName)>& findMaterial)
{
    const bool renderer = object.GetRuntimeType()->IsDerivedFrom(SpriteRenderer::GetTypeStatic());
    if (!renderer && !object.GetRuntimeType()->IsDerivedFrom(SpriteMask::GetTypeStatic()))
        return;
    Renderer& drawn = static_cast<Renderer&>(object);
    if (drawn.GetMaterialCount() != 0)
        return;
    drawn.SetMaterialCount(1);
    drawn.SetMaterialInstanceID(findMaterial(renderer ? "Sprites/Default" : "Sprites/Mask"), 0);
}

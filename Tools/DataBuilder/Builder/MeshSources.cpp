#include "Tools/DataBuilder/Builder/MeshSources.h"
#include <vector>
#include "Runtime/Graphics/Mesh/Mesh.h"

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

// A flat array of one kind of number (`take` answers false for any other value).
template <class T, class Take>
std::vector<T> ArrayOf(const JsonValue& value, const std::string& name, const char* what, Take take)
{
    std::vector<T> out;
    T item;
    if (!value.IsArray())
        throw SourceError{name + ": must be an array of " + what};
    for (const JsonValue& v : value.GetArray())
    {
        if (!take(v, item))
            throw SourceError{name + ": must be an array of " + what};
        out.push_back(item);
    }
    return out;
}

// Numbers whose count is a multiple of `group`.
std::vector<float> Numbers(const JsonValue& value, const std::string& name, size_t group)
{
    std::vector<float> out = ArrayOf<float>(value, name, "numbers", [](const JsonValue& v, float& f) { return v.IsNumber() && ((f = v.GetFloat()), true); });
    if (out.size() % group != 0)
        throw SourceError{name + ": needs " + std::to_string(group) + " numbers per element"};
    return out;
}

std::vector<uint32_t> Indices(const JsonValue& value, const std::string& name)
{
    return ArrayOf<uint32_t>(value, name, "indices", [](const JsonValue& v, uint32_t& i) { return v.IsUint() && ((i = v.GetUint()), true); });
}

int Int(const JsonValue& object, const char* name, int fallback)
{
    const JsonValue* v = Find(object, name);
    if (v == nullptr)
        return fallback;
    if (!v->IsInt())
        throw SourceError{std::string(name) + ": must be an integer"};
    return v->GetInt();
}

bool Bool(const JsonValue& object, const char* name, bool fallback)
{
    const JsonValue* v = Find(object, name);
    if (v == nullptr)
        return fallback;
    if (!v->IsBool())
        throw SourceError{std::string(name) + ": must be true or false"};
    return v->GetBool();
}

Vector3f Vector(const JsonValue& object, const char* name, const std::string& path)
{
    const JsonValue* v = Find(object, name);
    if (v == nullptr)
        return Vector3f();
    const std::vector<float> n = Numbers(*v, path + "." + name, 3);
    if (n.size() != 3)
        throw SourceError{path + "." + name + ": needs 3 numbers"};
    return Vector3f(n[0], n[1], n[2]);
}

void FillChannels(Mesh& mesh, const JsonValue& fields, uint32_t vertexCount)
{
    auto sized = [&](const char* name, size_t group) {
        std::vector<float> values = Numbers(*Find(fields, name), name, group);
        if (values.size() / group != vertexCount)
            throw SourceError{std::string(name) + ": needs one element per vertex"};
        return values;
    };
    if (Find(fields, "normals"))
    {
        const std::vector<float> n = sized("normals", 3);
        mesh.SetNormals(reinterpret_cast<const Vector3f*>(n.data()), vertexCount);
    }
    if (Find(fields, "tangents"))
    {
        const std::vector<float> t = sized("tangents", 4);
        mesh.SetTangents(reinterpret_cast<const Vector4f*>(t.data()), vertexCount);
    }
    if (Find(fields, "colors"))
    {
        const std::vector<float> c = sized("colors", 4);
        std::vector<ColorRGBA32> bytes(vertexCount);
        for (uint32_t v = 0; v < vertexCount; ++v)
            bytes[v] = ColorRGBA32{uint8_t(c[v * 4] * 255 + 0.5f), uint8_t(c[v * 4 + 1] * 255 + 0.5f), uint8_t(c[v * 4 + 2] * 255 + 0.5f), uint8_t(c[v * 4 + 3] * 255 + 0.5f)};
        mesh.SetColors32(bytes.data(), vertexCount);
    }
    const JsonValue* dimensions = Find(fields, "uvDimensions");
    for (int set = 0; set < 8; ++set)
    {
        const char* name = GetShaderChannelDisplayName(kShaderChannelTexCoord0 + set);
        if (!Find(fields, name))
            continue;
        const int dimension = dimensions ? Int(*dimensions, name, 2) : 2;
        if (dimension < 1 || dimension > 4)
            throw SourceError{std::string("uvDimensions.") + name + ": must be 1 to 4"};
        const std::vector<float> uv = sized(name, size_t(dimension));
        mesh.SetUVs(set, uv.data(), dimension, vertexCount);
    }
}

void FillSkin(Mesh& mesh, const JsonValue& fields, uint32_t vertexCount)
{
    if (const JsonValue* poses = Find(fields, "bindPoses"))
    {
        const std::vector<float> m = Numbers(*poses, "bindPoses", 16);
        mesh.SetBindPoses(reinterpret_cast<const Matrix4x4f*>(m.data()), uint32_t(m.size() / 16));
    }
    const JsonValue* weights = Find(fields, "boneWeights");
    if (weights == nullptr)
        return;
    if (!weights->IsArray() || weights->Size() != vertexCount)
        throw SourceError{"boneWeights: needs one entry per vertex"};
    std::vector<BoneWeights4> records(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const std::string path = "boneWeights[" + std::to_string(v) + "]";
        const JsonValue& entry = (*weights)[v];
        const JsonValue* w = entry.IsObject() ? Find(entry, "weights") : nullptr;
        const JsonValue* b = entry.IsObject() ? Find(entry, "bones") : nullptr;
        if (w == nullptr || b == nullptr)
            throw SourceError{path + ": needs 'weights' and 'bones'"};
        const std::vector<float> wv = Numbers(*w, path + ".weights", 4);
        const std::vector<uint32_t> bv = Indices(*b, path + ".bones");
        if (wv.size() != 4 || bv.size() != 4)
            throw SourceError{path + ": needs four weights and four bones"};
        for (int k = 0; k < 4; ++k)
            records[v].weight[k] = wv[k], records[v].boneIndex[k] = int32_t(bv[k]);
    }
    mesh.SetBoneWeights(records.data(), vertexCount);
}

void FillBlendShapes(Mesh& mesh, const JsonValue& fields, uint32_t vertexCount)
{
    const JsonValue* shapes = Find(fields, "blendShapes");
    if (shapes == nullptr)
        return;
    if (!shapes->IsObject())
        throw SourceError{"blendShapes: must be an object"};
    BlendShapeData& data = mesh.GetBlendShapeData();
    if (const JsonValue* list = Find(*shapes, "vertices"); list && list->IsArray())
        for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
        {
            const std::string path = "blendShapes.vertices[" + std::to_string(i) + "]";
            BlendShapeVertex v;
            v.index = uint32_t(Int((*list)[i], "index", 0));
            if (v.index >= vertexCount)
                throw SourceError{path + ".index: past the vertices"};
            v.vertex = Vector((*list)[i], "vertex", path);
            v.normal = Vector((*list)[i], "normal", path);
            v.tangent = Vector((*list)[i], "tangent", path);
            data.vertices.push_back(v);
        }
    if (const JsonValue* list = Find(*shapes, "shapes"); list && list->IsArray())
        for (const JsonValue& s : list->GetArray())
        {
            MeshBlendShape shape;
            shape.firstVertex = uint32_t(Int(s, "firstVertex", 0));
            shape.vertexCount = uint32_t(Int(s, "vertexCount", 0));
            shape.hasNormals = Bool(s, "hasNormals", false);
            shape.hasTangents = Bool(s, "hasTangents", false);
            data.shapes.push_back(shape);
        }
    if (const JsonValue* list = Find(*shapes, "channels"); list && list->IsArray())
        for (const JsonValue& c : list->GetArray())
        {
            MeshBlendShapeChannel channel;
            if (const JsonValue* name = Find(c, "name"); name && name->IsString())
                channel.name = name->GetString();
            channel.nameHash = uint32_t(Int(c, "nameHash", 0));
            channel.frameIndex = Int(c, "frameIndex", 0);
            channel.frameCount = Int(c, "frameCount", 0);
            data.channels.push_back(channel);
        }
    if (const JsonValue* weights = Find(*shapes, "fullWeights"))
        for (float w : Numbers(*weights, "blendShapes.fullWeights", 1))
            data.fullWeights.push_back(w);
}

void FillSubMeshes(Mesh& mesh, const JsonValue& fields)
{
    const JsonValue* list = Find(fields, "subMeshes");
    if (list == nullptr)
        return;
    if (!list->IsArray() || list->Empty())
        throw SourceError{"subMeshes: must be a non-empty array"};
    mesh.SetSubMeshCount(list->Size(), false);
    for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
    {
        const std::string path = "subMeshes[" + std::to_string(i) + "]";
        const JsonValue& s = (*list)[i];
        const JsonValue* indices = s.IsObject() ? Find(s, "indices") : nullptr;
        if (indices == nullptr)
            throw SourceError{path + ": needs 'indices'"};
        const std::vector<uint32_t> values = Indices(*indices, path + ".indices");
        const int topology = Int(s, "topology", kPrimitiveTriangles);
        if (topology < kPrimitiveTriangles || topology > kPrimitivePoints)
            throw SourceError{path + ".topology: must be 0 to 5"};
        if (!mesh.SetIndices(values.data(), uint32_t(values.size()), i, topology, false, uint32_t(Int(s, "baseVertex", 0))))
            throw SourceError{path + ": the indices were refused (see the log)"};
    }
}
} // namespace

bool IsMeshSourceForm(const rapidjson::Value& fields) { return fields.IsObject() && fields.HasMember("vertices"); }

bool FillMeshFromSource(Mesh& mesh, const rapidjson::Value& fields, TextureSideFile sideFile, std::string& problem)
{
    try
    {
        const int indexFormat = Int(fields, "indexFormat", kIndexFormat16);
        if (indexFormat != kIndexFormat16 && indexFormat != kIndexFormat32)
            throw SourceError{"indexFormat: must be 0 (16-bit) or 1 (32-bit)"};
        mesh.SetIndexFormat(indexFormat);
        const std::vector<float> positions = Numbers(*Find(fields, "vertices"), "vertices", 3);
        const uint32_t vertexCount = uint32_t(positions.size() / 3);
        mesh.SetVertices(reinterpret_cast<const Vector3f*>(positions.data()), vertexCount);
        FillChannels(mesh, fields, vertexCount);
        FillSkin(mesh, fields, vertexCount);
        FillBlendShapes(mesh, fields, vertexCount);
        FillSubMeshes(mesh, fields);
        const int compression = Int(fields, "m_MeshCompression", 0);
        if (compression < 0 || compression > 3)
            throw SourceError{"m_MeshCompression: must be 0 to 3"};
        mesh.SetMeshCompression(uint8_t(compression));
        mesh.SetIsReadable(Bool(fields, "m_IsReadable", true));
        mesh.SetKeepVertices(Bool(fields, "m_KeepVertices", false));
        mesh.SetKeepIndices(Bool(fields, "m_KeepIndices", false));
        mesh.SetMeshUsageFlags(Int(fields, "m_MeshUsageFlags", 0));
        mesh.RecalculateBounds();
        if (Bool(fields, "streamed", false))
        {
            if (mesh.CanAccessFromScript())
                throw SourceError{"streamed: a readable mesh keeps its vertices in its own file"};
            if (mesh.GetMeshCompression() != 0)
                throw SourceError{"streamed: a compressed mesh keeps its vertices in its own file"};
            VertexData& data = mesh.GetVertexDataForWriting();
            StreamingInfo stream;
            stream.offset = uint32_t(sideFile.bytes.size());
            stream.size = uint32_t(data.GetDataSize());
            stream.path = sideFile.name.c_str();
            sideFile.bytes.insert(sideFile.bytes.end(), data.GetDataPtr(), data.GetDataPtr() + data.GetDataSize());
            // Aligned so the next streamed object starts on a 16-byte boundary.
            sideFile.bytes.resize((sideFile.bytes.size() + 15) & ~size_t(15), 0);
            mesh.SetStreamData(stream);
            data.ReleaseBlock();
        }
        return true;
    }
    catch (const SourceError& e)
    {
        problem = e.text;
        return false;
    }
}

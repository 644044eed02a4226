#include "Tools/GIBake/Baker/GIBake.h"
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <sys/stat.h>
#include <cmath>
#include <cstring>
#include "Host/GI/MaterialInputs.h"
#include "Runtime/Utilities/BoundedJson.h"

namespace gibake
{
namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr float kRayEpsilon = 1e-4f;
constexpr uint32_t kNoPoint = 0xFFFFFFFFu;
constexpr int32_t kMaxSize = 4096;

struct Vec
{
    float x, y, z;
};
Vec Load(const float* v) { return Vec{v[0], v[1], v[2]}; }
Vec operator+(Vec a, Vec b) { return Vec{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return Vec{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, float s) { return Vec{a.x * s, a.y * s, a.z * s}; }
float Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Cross(Vec a, Vec b) { return Vec{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Length(Vec a) { return std::sqrt(Dot(a, a)); }

bool ReadVec(const rapidjson::Value& object, const char* name, float out[3], std::string& problem)
{
    auto member = object.FindMember(name);
    if (member == object.MemberEnd() || !member->value.IsArray() || member->value.Size() != 3)
    {
        problem = std::string("\"") + name + "\" must be an array of three numbers";
        return false;
    }
    for (rapidjson::SizeType i = 0; i < 3; ++i)
    {
        if (!member->value[i].IsNumber())
        {
            problem = std::string("\"") + name + "\" must be an array of three numbers";
            return false;
        }
        out[i] = member->value[i].GetFloat();
    }
    return true;
}

bool ReadRect(const rapidjson::Value& value, const System& system, int32_t out[4], std::string& problem)
{
    if (!value.IsArray() || value.Size() != 4)
    {
        problem = "a chart must be [x, y, width, height]";
        return false;
    }
    for (rapidjson::SizeType i = 0; i < 4; ++i)
    {
        if (!value[i].IsInt())
        {
            problem = "a chart must be [x, y, width, height]";
            return false;
        }
        out[i] = value[i].GetInt();
    }
    if (out[0] < 0 || out[1] < 0 || out[2] < 1 || out[3] < 1 || out[0] > system.albedoWidth - out[2] || out[1] > system.albedoHeight - out[3])
    {
        problem = "a chart of \"" + system.name + "\" leaves its albedo space";
        return false;
    }
    return true;
}

// The six faces of a box, outward, in the order -x, +x, -y, +y, -z, +z.
void BoxFaces(const float centre[3], const float size[3], Quad faces[6])
{
    const Vec c = Load(centre), h = Vec{size[0] * 0.5f, size[1] * 0.5f, size[2] * 0.5f};
    const Vec lo = c - h;
    const Vec ex{size[0], 0, 0}, ey{0, size[1], 0}, ez{0, 0, size[2]};
    struct Face
    {
        Vec origin, u, v;
    } list[6] = {{lo, ez, ey}, {lo + ex, ey, ez}, {lo, ex, ez}, {lo + ey, ez, ex}, {lo, ey, ex}, {lo + ez, ex, ey}};
    for (int f = 0; f < 6; ++f)
    {
        const Vec values[3] = {list[f].origin, list[f].u, list[f].v};
        float* targets[3] = {faces[f].origin, faces[f].u, faces[f].v};
        for (int k = 0; k < 3; ++k)
        {
            targets[k][0] = values[k].x;
            targets[k][1] = values[k].y;
            targets[k][2] = values[k].z;
        }
    }
}

// Whether the open segment a..b crosses any quad of the scene.
bool Occluded(const Scene& scene, Vec a, Vec b)
{
    const Vec d = b - a;
    for (const System& system : scene.systems)
        for (const Quad& q : system.quads)
        {
            const Vec o = Load(q.origin), u = Load(q.u), v = Load(q.v);
            const Vec n = Cross(u, v);
            const float denominator = Dot(n, d);
            if (std::fabs(denominator) < 1e-12f)
                continue;
            const float t = Dot(n, o - a) / denominator;
            if (t <= kRayEpsilon || t >= 1.0f - kRayEpsilon)
                continue;
            const Vec p = a + d * t - o;
            const float uu = Dot(u, u), vv = Dot(v, v), uv = Dot(u, v);
            const float pu = Dot(p, u), pv = Dot(p, v);
            const float det = uu * vv - uv * uv;
            if (det <= 0.0f)
                continue;
            const float s = (pu * vv - pv * uv) / det, r = (pv * uu - pu * uv) / det;
            if (s >= 0.0f && s <= 1.0f && r >= 0.0f && r <= 1.0f)
                return true;
        }
    return false;
}

struct Point
{
    Vec position, normal;
    float area;
};

void Hash(const std::string& text, uint64_t seed, uint8_t out[8])
{
    uint64_t h = 1469598103934665603ull ^ seed;
    for (unsigned char c : text)
    {
        h ^= c;
        h *= 1099511628211ull;
    }
    std::memcpy(out, &h, 8);
}
} // namespace

void NameKey(const std::string& kind, const std::string& name, uint8_t out[16])
{
    Hash(kind + ":" + name, 0x9E3779B97F4A7C15ull, out);
    Hash(kind + ":" + name, 0xC2B2AE3D27D4EB4Full, out + 8);
}

void InstanceKey(const std::string& system, size_t quad, uint8_t out[16]) { NameKey("instance", system + "/" + std::to_string(quad), out); }

bool ParseScene(const std::string& text, Scene& scene, std::string& problem)
{
    rapidjson::Document document;
    const BoundedJsonResult parsed = ParseBoundedJson<rapidjson::kParseCommentsFlag | rapidjson::kParseTrailingCommasFlag>(document, text.data(), text.size());
    if (parsed.tooDeep)
    {
        problem = JsonNestingProblem();
        return false;
    }
    if (!parsed.Ok())
    {
        problem = std::string("not JSON: ") + rapidjson::GetParseError_En(parsed.parse.Code()) + " at " + std::to_string(parsed.parse.Offset());
        return false;
    }
    if (!document.IsObject())
    {
        problem = "the description must be an object";
        return false;
    }
    scene = Scene();
    // Read through a const view: its member iterators compare without C++20's reversed candidates.
    const rapidjson::Value& root = document;
    if (auto systems = root.FindMember("systems"); systems != root.MemberEnd())
    {
        if (!systems->value.IsArray())
        {
            problem = "\"systems\" must be an array";
            return false;
        }
        for (const rapidjson::Value& entry : systems->value.GetArray())
        {
            System system;
            auto name = entry.IsObject() ? entry.FindMember("name") : rapidjson::Value::ConstMemberIterator();
            auto size = entry.IsObject() ? entry.FindMember("albedoSize") : rapidjson::Value::ConstMemberIterator();
            if (!entry.IsObject() || name == entry.MemberEnd() || !name->value.IsString() || size == entry.MemberEnd() || !size->value.IsArray() ||
                size->value.Size() != 2 || !size->value[0].IsInt() || !size->value[1].IsInt())
            {
                problem = "a system needs \"name\" and \"albedoSize\": [w, h]";
                return false;
            }
            system.name = name->value.GetString();
            system.albedoWidth = size->value[0].GetInt();
            system.albedoHeight = size->value[1].GetInt();
            if (system.albedoWidth < 1 || system.albedoHeight < 1 || system.albedoWidth > kMaxSize || system.albedoHeight > kMaxSize)
            {
                problem = "the albedo size of \"" + system.name + "\" is out of 1.." + std::to_string(kMaxSize);
                return false;
            }
            if (auto quads = entry.FindMember("quads"); quads != entry.MemberEnd() && quads->value.IsArray())
                for (const rapidjson::Value& q : quads->value.GetArray())
                {
                    Quad quad;
                    auto chart = q.IsObject() ? q.FindMember("chart") : rapidjson::Value::ConstMemberIterator();
                    if (!q.IsObject() || !ReadVec(q, "origin", quad.origin, problem) || !ReadVec(q, "u", quad.u, problem) || !ReadVec(q, "v", quad.v, problem))
                        return problem.empty() ? (problem = "a quad must be an object", false) : false;
                    if (chart == q.MemberEnd() || !ReadRect(chart->value, system, quad.chart, problem))
                        return problem.empty() ? (problem = "a quad needs a \"chart\"", false) : false;
                    system.quads.push_back(quad);
                }
            if (auto boxes = entry.FindMember("boxes"); boxes != entry.MemberEnd() && boxes->value.IsArray())
                for (const rapidjson::Value& b : boxes->value.GetArray())
                {
                    float centre[3], extent[3];
                    auto charts = b.IsObject() ? b.FindMember("charts") : rapidjson::Value::ConstMemberIterator();
                    if (!b.IsObject() || !ReadVec(b, "center", centre, problem) || !ReadVec(b, "size", extent, problem))
                        return problem.empty() ? (problem = "a box must be an object", false) : false;
                    if (charts == b.MemberEnd() || !charts->value.IsArray() || charts->value.Size() != 6)
                    {
                        problem = "a box needs six \"charts\"";
                        return false;
                    }
                    Quad faces[6];
                    BoxFaces(centre, extent, faces);
                    for (rapidjson::SizeType f = 0; f < 6; ++f)
                    {
                        if (!ReadRect(charts->value[f], system, faces[f].chart, problem))
                            return false;
                        system.quads.push_back(faces[f]);
                    }
                }
            scene.systems.push_back(system);
        }
    }
    if (auto sets = root.FindMember("probeSets"); sets != root.MemberEnd() && sets->value.IsArray())
        for (const rapidjson::Value& entry : sets->value.GetArray())
        {
            ProbeSet set;
            auto name = entry.IsObject() ? entry.FindMember("name") : rapidjson::Value::ConstMemberIterator();
            auto positions = entry.IsObject() ? entry.FindMember("positions") : rapidjson::Value::ConstMemberIterator();
            if (!entry.IsObject() || name == entry.MemberEnd() || !name->value.IsString() || positions == entry.MemberEnd() || !positions->value.IsArray())
            {
                problem = "a probe set needs \"name\" and \"positions\"";
                return false;
            }
            set.name = name->value.GetString();
            for (const rapidjson::Value& p : positions->value.GetArray())
            {
                if (!p.IsArray() || p.Size() != 3 || !p[0].IsNumber() || !p[1].IsNumber() || !p[2].IsNumber())
                {
                    problem = "a probe position must be [x, y, z]";
                    return false;
                }
                for (rapidjson::SizeType i = 0; i < 3; ++i)
                    set.positions.push_back(p[i].GetFloat());
            }
            scene.probeSets.push_back(set);
        }
    return true;
}

GISystemFiles BakeSystem(const Scene& scene, size_t index)
{
    const System& system = scene.systems[index];
    GISystemFiles files;
    NameKey("system", system.name, files.key);
    NameKey("guid", system.name, files.guid);
    const int32_t w = system.albedoWidth, h = system.albedoHeight;
    files.outputWidth = w * 2;
    files.outputHeight = h * 2;
    files.rgbxWidth = files.outputWidth;
    files.rgbxHeight = files.outputHeight;
    files.ecmWidth = w * 2;
    files.ecmHeight = h * 2;
    files.ecm.assign(size_t(files.ecmWidth) * size_t(files.ecmHeight), 0);
    files.visibility = {1};

    // One point per albedo texel a chart covers, chart by chart; a later chart over an earlier
    // one's texels takes them.
    std::vector<uint32_t> texelPoint(size_t(w) * size_t(h), kNoPoint);
    std::vector<Point> points;
    std::vector<host::gi::Enlighten::MaterialInstanceRange> instances;
    for (size_t q = 0; q < system.quads.size(); ++q)
    {
        const Quad& quad = system.quads[q];
        const Vec o = Load(quad.origin), u = Load(quad.u), v = Load(quad.v);
        const Vec n = Cross(u, v);
        const float length = Length(n);
        const Vec normal = length > 0.0f ? n * (1.0f / length) : Vec{0, 0, 0};
        const int32_t cw = quad.chart[2], ch = quad.chart[3];
        host::gi::Enlighten::MaterialInstanceRange range;
        uint8_t instance[16];
        InstanceKey(system.name, q, instance);
        std::memcpy(&range.m_Instance, instance, 16);
        range.m_FirstPoint = uint32_t(points.size());
        for (int32_t t = 0; t < ch; ++t)
            for (int32_t s = 0; s < cw; ++s)
            {
                const float a = (float(s) + 0.5f) / float(cw), b = (float(t) + 0.5f) / float(ch);
                const int32_t x = quad.chart[0] + s, y = quad.chart[1] + t;
                texelPoint[size_t(y) * size_t(w) + size_t(x)] = uint32_t(points.size());
                points.push_back(Point{o + u * a + v * b, normal, length / float(cw * ch)});
                for (int32_t dy = 0; dy < 2; ++dy)
                    for (int32_t dx = 0; dx < 2; ++dx)
                        files.ecm[size_t(2 * y + dy) * size_t(files.ecmWidth) + size_t(2 * x + dx)] = uint32_t(q + 1);
            }
        range.m_PointCount = uint32_t(points.size()) - range.m_FirstPoint;
        instances.push_back(range);
    }
    files.clusterCount = uint32_t(points.size());
    for (const Point& p : points)
    {
        files.pointNormals.insert(files.pointNormals.end(), {p.normal.x, p.normal.y, p.normal.z});
        files.pointPositions.insert(files.pointPositions.end(), {p.position.x, p.position.y, p.position.z});
    }
    files.texelPoints.resize(size_t(files.outputWidth) * size_t(files.outputHeight));
    for (int32_t y = 0; y < files.outputHeight; ++y)
        for (int32_t x = 0; x < files.outputWidth; ++x)
            files.texelPoints[size_t(y) * size_t(files.outputWidth) + size_t(x)] = texelPoint[size_t(y / 2) * size_t(w) + size_t(x / 2)];
    files.materialMap = host::gi::Enlighten::BuildMaterialMapBlock(w, h, texelPoint, instances);

    // The form factor of each sender's patch seen from each receiver, where the ray between them
    // is clear; a near pair's is capped at 1.
    for (size_t i = 0; i < points.size(); ++i)
        for (size_t j = 0; j < points.size(); ++j)
        {
            if (i == j)
                continue;
            const Vec d = points[j].position - points[i].position;
            const float r2 = Dot(d, d);
            if (r2 <= 0.0f)
                continue;
            const float r = std::sqrt(r2);
            const float cosI = Dot(points[i].normal, d) / r, cosJ = -Dot(points[j].normal, d) / r;
            if (cosI <= 0.0f || cosJ <= 0.0f)
                continue;
            if (Occluded(scene, points[i].position, points[j].position))
                continue;
            const float weight = std::min(1.0f, cosI * cosJ * points[j].area / (kPi * r2));
            files.weights.push_back(GIBounceWeight{uint32_t(i), uint32_t(j), weight});
        }
    return files;
}

GIProbeSetFiles BakeProbeSet(const Scene& scene, size_t index)
{
    const ProbeSet& set = scene.probeSets[index];
    GIProbeSetFiles files;
    NameKey("probeset", set.name, files.key);
    NameKey("probeguid", set.name, files.guid);
    for (size_t p = 0; p + 2 < set.positions.size(); p += 3)
        files.positions.insert(files.positions.end(), {set.positions[p], set.positions[p + 1], set.positions[p + 2], 0.0f});
    return files;
}

GIFileList BakeSceneFiles(const Scene& scene)
{
    GIFileList files;
    for (size_t i = 0; i < scene.systems.size(); ++i)
        for (auto& file : WriteGISystemFiles(BakeSystem(scene, i)))
            files.push_back(std::move(file));
    for (size_t i = 0; i < scene.probeSets.size(); ++i)
        for (auto& file : WriteGIProbeSetFiles(BakeProbeSet(scene, i)))
            files.push_back(std::move(file));
    return files;
}

bool BakeScene(const Scene& scene, const std::string& folder, std::string& problem)
{
    ::mkdir(folder.c_str(), 0755);
    if (!SaveGIFiles(folder, BakeSceneFiles(scene)))
    {
        problem = "the files cannot be written under " + folder;
        return false;
    }
    return true;
}
} // namespace gibake

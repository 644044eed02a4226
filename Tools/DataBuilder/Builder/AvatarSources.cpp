#include "Tools/DataBuilder/Builder/AvatarSources.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/Evaluation/AvatarConstantTransfer.h"
#include "Runtime/Animation/Evaluation/HumanPose.h"

namespace
{
typedef rapidjson::Value Json;

struct Failure
{
    std::string problem;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw Failure{where + ": " + what}; }

const Json* Find(const Json& object, const char* name)
{
    auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

float4 Vector(const Json& object, const char* name, const float4& fallback, size_t size, const std::string& where)
{
    const Json* value = Find(object, name);
    if (!value)
        return fallback;
    if (!value->IsArray() || value->Size() != size)
        Fail(where + "." + name, "must be an array of " + std::to_string(size) + " numbers");
    float v[4] = {0, 0, 0, 0};
    for (rapidjson::SizeType i = 0; i < size; ++i)
    {
        if (!(*value)[i].IsNumber())
            Fail(where + "." + name, "must be an array of " + std::to_string(size) + " numbers");
        v[i] = (*value)[i].GetFloat();
    }
    return float4(v[0], v[1], v[2], size == 4 ? v[3] : fallback.w);
}

int32_t HumanBone(const std::string& name, const std::string& where)
{
    for (int32_t b = 0; b < human::kBoneCount; ++b)
        if (name == human::kBoneNames[b])
            return b;
    Fail(where, "no human bone '" + name + "'");
}

AvatarDescription Describe(const Json& fields)
{
    AvatarDescription d;
    if (const Json* humanoid = Find(fields, "humanoid"))
    {
        if (!humanoid->IsBool())
            Fail("humanoid", "must be true or false");
        d.humanoid = humanoid->GetBool();
    }
    if (const Json* scale = Find(fields, "humanScale"))
    {
        if (!scale->IsNumber() || !(scale->GetFloat() > 0.0f))
            Fail("humanScale", "must be a positive number");
        d.humanScale = scale->GetFloat();
    }
    if (const Json* bone = Find(fields, "rootMotionBone"))
    {
        if (!bone->IsString())
            Fail("rootMotionBone", "must be a path");
        d.rootMotionBone = bone->GetString();
    }
    const Json& skeleton = fields["skeleton"];
    if (!skeleton.IsArray())
        Fail("skeleton", "must be an array");
    for (rapidjson::SizeType i = 0; i < skeleton.Size(); ++i)
    {
        const std::string where = "skeleton[" + std::to_string(i) + "]";
        const Json& node = skeleton[i];
        const Json* path = node.IsObject() ? Find(node, "path") : nullptr;
        if (!path || !path->IsString())
            Fail(where + ".path", "must be a path");
        AvatarNodeDescription n;
        n.path = path->GetString();
        n.local.t = Vector(node, "position", float4(), 3, where);
        n.local.q = normalize(Vector(node, "rotation", kQuatIdentity, 4, where));
        n.local.s = Vector(node, "scale", kScaleOne, 3, where);
        if (const Json* bone = Find(node, "humanBone"))
        {
            if (!bone->IsString())
                Fail(where + ".humanBone", "must be a bone name");
            n.humanBone = HumanBone(bone->GetString(), where + ".humanBone");
        }
        d.nodes.push_back(n);
    }
    return d;
}
} // namespace

bool IsAvatarSourceForm(const rapidjson::Value& fields) { return fields.IsObject() && fields.HasMember("skeleton"); }

bool FillAvatarFromSource(Avatar& avatar, const rapidjson::Value& fields, std::string& problem)
{
    try
    {
        const AvatarDescription description = Describe(fields);
        std::map<uint32_t, core::string> paths;
        std::string fault;
        AvatarConstant* constant = BuildAvatarConstant(description, avatar.GetAllocator(), paths, fault);
        if (constant == nullptr)
            Fail("skeleton", fault);
        const core::string check = ValidateAvatarConstant(*constant);
        if (!check.empty())
            Fail("skeleton", check.c_str());
        avatar.SetAvatarConstant(constant, 0, std::move(paths));
        return true;
    }
    catch (const Failure& failure)
    {
        problem = failure.problem;
        return false;
    }
}

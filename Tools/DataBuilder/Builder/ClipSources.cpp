#include "Tools/DataBuilder/Builder/ClipSources.h"
#include <cstring>
#include "Runtime/Animation/AnimationClip.h"

namespace
{
struct FloatSetting
{
    const char* name;
    float AnimationClipSettings::*field;
};
struct FlagSetting
{
    const char* name;
    bool AnimationClipSettings::*field;
};
const FloatSetting kFloats[] = {{"m_StartTime", &AnimationClipSettings::m_StartTime}, {"m_StopTime", &AnimationClipSettings::m_StopTime}, {"m_OrientationOffsetY", &AnimationClipSettings::m_OrientationOffsetY}, {"m_Level", &AnimationClipSettings::m_Level}, {"m_CycleOffset", &AnimationClipSettings::m_CycleOffset}};
const FlagSetting kFlags[] = {{"m_LoopTime", &AnimationClipSettings::m_LoopTime},
                              {"m_LoopBlend", &AnimationClipSettings::m_LoopBlend},
                              {"m_LoopBlendOrientation", &AnimationClipSettings::m_LoopBlendOrientation},
                              {"m_LoopBlendPositionY", &AnimationClipSettings::m_LoopBlendPositionY},
                              {"m_LoopBlendPositionXZ", &AnimationClipSettings::m_LoopBlendPositionXZ},
                              {"m_KeepOriginalOrientation", &AnimationClipSettings::m_KeepOriginalOrientation},
                              {"m_KeepOriginalPositionY", &AnimationClipSettings::m_KeepOriginalPositionY},
                              {"m_KeepOriginalPositionXZ", &AnimationClipSettings::m_KeepOriginalPositionXZ},
                              {"m_HeightFromFeet", &AnimationClipSettings::m_HeightFromFeet},
                              {"m_Mirror", &AnimationClipSettings::m_Mirror}};

bool ReadSetting(AnimationClipSettings& settings, const char* name, const rapidjson::Value& value, std::string& problem)
{
    for (const FloatSetting& s : kFloats)
        if (std::strcmp(s.name, name) == 0)
        {
            if (!value.IsNumber())
                return problem = std::string("m_AnimationClipSettings.") + name + ": not a number", false;
            settings.*s.field = value.GetFloat();
            return true;
        }
    for (const FlagSetting& s : kFlags)
        if (std::strcmp(s.name, name) == 0)
        {
            if (!value.IsBool() && !value.IsInt())
                return problem = std::string("m_AnimationClipSettings.") + name + ": not a flag", false;
            settings.*s.field = value.IsBool() ? value.GetBool() : value.GetInt() != 0;
            return true;
        }
    problem = std::string("m_AnimationClipSettings.") + name + ": no such setting";
    return false;
}
} // namespace

bool CompileClipFromSource(AnimationClip& clip, const rapidjson::Value& fields, std::string& problem)
{
    auto settings = fields.FindMember("m_AnimationClipSettings");
    if (settings != fields.MemberEnd())
    {
        if (!settings->value.IsObject())
            return problem = "m_AnimationClipSettings: not an object", false;
        for (auto it = settings->value.MemberBegin(); it != settings->value.MemberEnd(); ++it)
            if (!ReadSetting(clip.GetSettings(), it->name.GetString(), it->value, problem))
                return false;
    }
    if (!clip.HasValidMuscleClip())
        clip.GenerateMuscleClip();
    return true;
}

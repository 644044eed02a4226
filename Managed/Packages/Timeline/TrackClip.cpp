#include "Managed/Packages/Timeline/TrackClip.h"
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include "Managed/Engine/Debug.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Managed/Engine/Mathf.h"

namespace VexalEngine::Timeline
{
namespace
{
std::string ClipText(const vexrt::String* text) { return ScriptingStringToCoreString(ToScripting(const_cast<vexrt::String*>(text))).c_str(); }
} // namespace

vexrt::String* TrackClip::DefaultDisplayName() { return vexrt::NewStringUTF8("Clip"); }

TrackClip* TrackClip::Create(TimelineTrack* track)
{
    auto* clip = vexrt::New<TrackClip>();
    clip->duration = kDefaultDuration;
    clip->timeScale = 1.0;
    clip->blendInDuration = -1;
    clip->blendOutDuration = -1;
    clip->mixInCurveMode = 0;
    clip->mixOutCurveMode = 0;
    clip->displayName = DefaultDisplayName();
    clip->set_parentTrack(track);
    return clip;
}

double TrackClip::SanitizeTime(double value, double fallback)
{
    if (std::isinf(value) || std::isnan(value))
    {
        Debug::LogError(vexrt::NewStringUTF8("A clip's time must be a finite number; the previous value is kept."));
        return fallback;
    }
    return std::clamp(value, -kMaxTimeValue, kMaxTimeValue);
}

void TrackClip::set_start(double value)
{
    double sanitized = std::max(SanitizeTime(value, start), 0.0);
    if (sanitized != start && parentTrack)
        parentTrack->MarkClipsUnsorted();
    start = sanitized;
}

void TrackClip::set_duration(double value) { duration = std::max(SanitizeTime(value, duration), std::numeric_limits<double>::denorm_min()); }

double TrackClip::get_timeScale() { return Has(kClipFeatureSpeedMultiplier) ? std::max(kTimeScaleMin, std::min(timeScale, kTimeScaleMax)) : 1.0; }

void TrackClip::set_parentTrack(TimelineTrack* track)
{
    if (parentTrack == track)
        return;
    if (parentTrack)
        parentTrack->RemoveClip(this);
    parentTrack = track;
    if (parentTrack)
        parentTrack->AddClip(this);
}

double TrackClip::get_easeInDuration() { return Has(kClipFeatureBlending) ? std::min(std::max(easeInDuration, 0.0), duration * 0.49) : 0.0; }
double TrackClip::get_easeOutDuration() { return Has(kClipFeatureBlending) ? std::min(std::max(easeOutDuration, 0.0), duration * 0.49) : 0.0; }

AnimationCurve* TrackClip::get_mixInCurve()
{
    if (!mixInCurve || mixInCurve->get_length() <= 1)
        mixInCurve = AnimationCurve::EaseInOut(0, 0, 1, 1);
    return mixInCurve;
}

AnimationCurve* TrackClip::get_mixOutCurve()
{
    if (!mixOutCurve || mixOutCurve->get_length() <= 1)
        mixOutCurve = AnimationCurve::EaseInOut(0, 1, 1, 0);
    return mixOutCurve;
}

double TrackClip::get_extrapolatedDuration() const
{
    double length = duration;
    if (postExtrapolationMode != 0)
        length += std::min(postExtrapolationTime, kMaxTimeValue);
    if (preExtrapolationMode != 0)
        length += preExtrapolationTime;
    return length;
}

int32_t TrackClip::get_features()
{
    if (asset && vexrt::FindInterfaceTable(asset->GetClass(), vexrt::ClassOf<IClipFeatures>()))
        return IClipFeatures::get_clipFeatures(asset);
    return kDefaultFeatures;
}

float TrackClip::EvaluateMixIn(double time)
{
    double mix = get_mixInDuration();
    if (!Has(kClipFeatureBlending) || !(mix > Mathf::GetEpsilon()))
        return 1.0f;
    float x = float(time - start) / float(mix);
    return Mathf::Clamp01(get_mixInCurve()->Evaluate(x));
}

float TrackClip::EvaluateMixOut(double time)
{
    double mix = get_mixOutDuration();
    if (!Has(kClipFeatureBlending) || !(mix > Mathf::GetEpsilon()))
        return 1.0f;
    float x = float(time - (start + duration - mix)) / float(mix);
    return Mathf::Clamp01(get_mixOutCurve()->Evaluate(x));
}

bool TrackClip::IsPreExtrapolatedTime(double time)
{
    return Has(kClipFeatureExtrapolation) && preExtrapolationMode != 0 && time < start && time >= start - preExtrapolationTime;
}

bool TrackClip::IsPostExtrapolatedTime(double time)
{
    return Has(kClipFeatureExtrapolation) && postExtrapolationMode != 0 && time > get_end() && time - get_end() < postExtrapolationTime;
}

double TrackClip::ToLocalTime(double time)
{
    if (time < 0)
        return time;
    double local;
    if (IsPreExtrapolatedTime(time))
        local = GetExtrapolatedTime(preExtrapolationMode, time - start, duration);
    else if (IsPostExtrapolatedTime(time))
        local = GetExtrapolatedTime(postExtrapolationMode, time - start, duration);
    else
        local = time - start;
    return local * get_timeScale() + get_clipIn();
}

double TrackClip::GetExtrapolatedTime(int32_t mode, double x, double d)
{
    if (d == 0)
        return 0;
    switch (mode)
    {
        case kExtrapolationHold:
            return x < 0 ? 0 : (x > d ? d : x);
        case kExtrapolationLoop:
            if (x < 0)
                return d - std::fmod(-x, d);
            return x > d ? std::fmod(x, d) : x;
        case kExtrapolationPingPong:
        {
            double q = x >= 0 ? std::fmod(x, 2 * d) : 2 * d - std::fmod(-x, 2 * d);
            return d - std::fabs(q - d);
        }
        default:
            return x;
    }
}

int32_t TrackClip::ComputeHash() const
{
    return HashCombiner::Combine(HashCombiner::HashOf(start), HashCombiner::HashOf(duration), HashCombiner::HashOf(timeScale), HashCombiner::HashOf(clipIn),
                                 preExtrapolationMode, postExtrapolationMode);
}

void TrackClip::UpgradeClipInFromGlobalToLocal(TrackClip* clip)
{
    if (clip && clip->clipIn > 0 && clip->timeScale > 1.401298e-45)
        clip->clipIn *= clip->timeScale;
}

void TrackClip::UpgradeToLatestVersion()
{
    if (version < 1)
        UpgradeClipInFromGlobalToLocal(this);
}

vexrt::String* TrackClip::ToString()
{
    char text[160];
    std::snprintf(text, sizeof text, " (%.2f, %.2f):%.2f | ", start, get_end(), get_clipIn());
    std::string track = parentTrack ? ClipText(parentTrack->get_name()) : "null";
    return vexrt::NewStringUTF8((ClipText(displayName) + text + track).c_str());
}
} // namespace VexalEngine::Timeline

// What track classes declare about themselves (the clip types they accept, what they bind to,
// their tint, the child tracks they allow) and the helpers that name, flag and destroy what
// the timeline creates. A track class's own attribute subclass passes its arguments to the
// constructor here from its parameterless constructor.
#pragma once
#include "Host/ManagedRuntime/CoreLib/CoreTypes.h"
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Managed/Engine/ScriptableObject.h"
#include "Managed/Engine/ValueTypes.h"
#include "Managed/Packages/Timeline/TimeUtilities.h"

namespace VexalEngine::Timeline
{
using ScriptableObjectList = vexrt::List<ScriptableObject*>;
class TimelineTrack;

// Types are System.Type objects.
#define VX_MEMBERS_AcceptsClipTypeAttribute(F, S, M, X) \
    F(vexrt::Object*, clipType, FieldAttr::Public | FieldAttr::InitOnly) \
    F(bool, allowAutoCreate, FieldAttr::Public | FieldAttr::InitOnly)
class AcceptsClipTypeAttribute : public vexrt::Attribute
{
    VX_CLASS(AcceptsClipTypeAttribute, vexrt::Attribute, "VexalEngine.Timeline", "AcceptsClipTypeAttribute", "VexalEngine.Timeline.dll", TypeAttr::Public)
    void Ctor(vexrt::Object* type)
    {
        clipType = type;
        allowAutoCreate = true;
    }
    void Ctor(vexrt::Object* type, bool) { clipType = type; }
};

#define VX_MEMBERS_BindsToTypeAttribute(F, S, M, X) \
    F(vexrt::Object*, bindingType, FieldAttr::Public | FieldAttr::InitOnly) \
    F(int32_t, flags, FieldAttr::Public | FieldAttr::InitOnly)
class BindsToTypeAttribute : public vexrt::Attribute
{
    VX_CLASS(BindsToTypeAttribute, vexrt::Attribute, "VexalEngine.Timeline", "BindsToTypeAttribute", "VexalEngine.Timeline.dll", TypeAttr::Public)
    void Ctor(vexrt::Object* type)
    {
        bindingType = type;
        flags = 1;
    }
};

#define VX_MEMBERS_TrackTintAttribute(F, S, M, X) F(Color, color, FieldAttr::Public | FieldAttr::InitOnly)
class TrackTintAttribute : public vexrt::Attribute
{
    VX_CLASS(TrackTintAttribute, vexrt::Attribute, "VexalEngine.Timeline", "TrackTintAttribute", "VexalEngine.Timeline.dll", TypeAttr::Public)
    void Ctor(float r, float g, float b) { color = Color{r, g, b, 1.0f}; }
};

// A null child type allows any track.
#define VX_MEMBERS_AllowsChildTracksAttribute(F, S, M, X) \
    F(vexrt::Object*, childType, FieldAttr::Public | FieldAttr::InitOnly) \
    F(int32_t, levels, FieldAttr::Public | FieldAttr::InitOnly)
class AllowsChildTracksAttribute : public vexrt::Attribute
{
    VX_CLASS(AllowsChildTracksAttribute, vexrt::Attribute, "VexalEngine.Timeline", "AllowsChildTracksAttribute", "VexalEngine.Timeline.dll", TypeAttr::Public)
    void Ctor(vexrt::Object* type, int32_t depth)
    {
        childType = type;
        levels = depth;
    }
};

// "TrackMediaType has been deprecated. It is no longer required, and will be removed in a future release."
#define VX_MEMBERS_TrackMediaType(F, S, M, X) F(int32_t, mediaType, FieldAttr::Public | FieldAttr::InitOnly)
class TrackMediaType : public vexrt::Attribute
{
    VX_CLASS(TrackMediaType, vexrt::Attribute, "VexalEngine.Timeline", "TrackMediaType", "VexalEngine.Timeline.dll", TypeAttr::Public)
    void Ctor(int32_t type) { mediaType = type; }
};

// The match-target fields: position x, y, z (1, 2, 4) and rotation x, y, z (8, 16, 32).
struct MatchFieldDefaults
{
    static constexpr int32_t kAllFields = 63;
    static constexpr int32_t kNoFields = 0;
    static constexpr int32_t kPositionFields = 7;
    static constexpr int32_t kRotationFields = 56;
};

#define VX_MEMBERS_TrackCreationHelpers(F, S, M, X) \
    M("GenerateUniqueName", &TrackCreationHelpers::GenerateUniqueName, MethodAttr::Public) \
    M("CopySaveHideFlags", &TrackCreationHelpers::CopySaveHideFlags, MethodAttr::Public)
class TrackCreationHelpers : public vexrt::Object
{
    VX_CLASS(TrackCreationHelpers, vexrt::Object, "VexalEngine.Timeline", "TrackCreationHelpers", "VexalEngine.Timeline.dll",
             TypeAttr::NotPublic | TypeAttr::Abstract | TypeAttr::Sealed)
    static constexpr int32_t kCandidates = 5000;
    static constexpr int32_t kSaveFlags = 52; // don't save in editor, in build, unload unused
    // The name, or the first free "base (n)" when an object of the list has it already.
    static vexrt::String* GenerateUniqueName(ScriptableObjectList* existing, vexrt::String* name);
    static void CopySaveHideFlags(VexalEngine::Object* target, VexalEngine::Object* source);
    // Whether a track of `type` (a System.Type) may be made a child of `parent`.
    static bool IsValidChildTrackType(TimelineTrack* parent, vexrt::Object* type);
};

#define VX_MEMBERS_ObjectDestroyHelper(F, S, M, X) M("Destroy", &ObjectDestroyHelper::Destroy, MethodAttr::Public)
class ObjectDestroyHelper : public vexrt::Object
{
    VX_CLASS(ObjectDestroyHelper, vexrt::Object, "VexalEngine.Timeline", "ObjectDestroyHelper", "VexalEngine.Timeline.dll",
             TypeAttr::NotPublic | TypeAttr::Abstract | TypeAttr::Sealed)
    static void Destroy(VexalEngine::Object* object);
};
} // namespace VexalEngine::Timeline

#pragma once
// One piece of animation: keyframed curves of transforms, float properties and object
// references, the events to fire along it, and for clips the animator plays, the compiled
// muscle clip and the table that maps its values back to properties.
#include "Runtime/Animation/Evaluation/ClipMuscleConstant.h"
#include "Runtime/Animation/Evaluation/TessikAllocators.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/BaseClasses/AnimationEvent.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Mesh/CompressedAnimationCurve.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Transform/GenericPropertyBinding.h"
#include "Runtime/Utilities/IntrusiveRing.h"

struct RuntimeTypeInfo;
struct AnimationSetBindings;

struct QuaternionCurve
{
    core::string path;
    AnimationCurveQuat curve;
    DECLARE_SERIALIZE(QuaternionCurve)
};

struct Vector3Curve
{
    core::string path;
    AnimationCurveVec3 curve;
    DECLARE_SERIALIZE(Vector3Curve)
};

struct FloatCurve
{
    AnimationCurve curve;
    core::string attribute;
    core::string path;
    const RuntimeTypeInfo* type = nullptr; // the animated class; none for -1
    PPtr<Object> script;
    DECLARE_SERIALIZE(FloatCurve)
};

struct PPtrKeyframe
{
    float time = 0.0f;
    PPtr<Object> value;
    DECLARE_SERIALIZE(PPtrKeyframe)
};

struct PPtrCurve
{
    dynamic_array<PPtrKeyframe> curve{kMemDynamicArray};
    core::string attribute;
    core::string path;
    const RuntimeTypeInfo* type = nullptr;
    PPtr<Object> script;
    DECLARE_SERIALIZE(PPtrCurve)
};

struct AnimationClipBindingConstant
{
    dynamic_array<GenericBinding> genericBindings{kMemDynamicArray};
    dynamic_array<PPtr<Object>> pptrCurveMapping{kMemDynamicArray};
    DECLARE_SERIALIZE(AnimationClipBindingConstant)
};

struct AnimationClipSettings
{
    PPtr<Object> m_ReferencePoseClip;
    float m_ReferencePoseTime = 0.0f;
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    float m_OrientationOffsetY = 0.0f;
    float m_Level = 0.0f;
    float m_CycleOffset = 0.0f;
    bool m_HasReferencePose = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;
    bool m_Mirror = false;
};

// What the animator hands the clip to fire the events of one frame.
struct AnimationClipEventInfo
{
    float time = 0.0f;         // T1
    float previousTime = 0.0f; // T0
    void* stateInfo = nullptr;
    void* clipInfo = nullptr;
    float speed = 1.0f;
    bool fireTimeZeroInLastCycle = false;
};

// A node another object links into a clip's listener list; the clip clears its links when it
// goes, so the owner sees it unlinked.
struct AnimationClipListenerNode
{
    AnimationClipListenerNode* prev = nullptr;
    AnimationClipListenerNode* next = nullptr;
    bool IsLinked() const { return next != nullptr; }
    void Unlink() { RingUnlink(*this); }
};

class AnimationClip : public Motion
{
    VX_DECLARE_OBJECT(AnimationClip, Motion)
    DECLARE_OBJECT_SERIALIZE()
public:
    AnimationClip(MemLabelId label, CreationMode mode);
    ~AnimationClip() override;
    // A new registered clip at its defaults, bound to the script's object that asked for it.
    static AnimationClip* CreateFromScript(ScriptingObjectPtr wrapper);

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    // Links the node at the end of the listener list (taking it out of any list first).
    void AddListener(AnimationClipListenerNode& node);
    void CheckConsistency() override {}
    void ResetToDefaults() override { m_WrapMode = 0; }
    void SetName(const char* name) override;

    // ---- Motion ----
    float GetAverageDuration() const override;
    float GetAverageAngularSpeed() const override;
    Vector3f GetAverageSpeed() const override;
    float GetApparentSpeed() const override;
    bool IsLooping() const override;
    bool IsLegacy() const override { return m_Legacy; }
    bool IsHumanMotion() const override;
    dynamic_array<int32_t> GetAnimationClipIDs() const override;

    // (start, stop) of the curves, events and muscle clip; (0, 1) for none. Cached.
    std::pair<float, float> GetRange();
    float GetLength() { return GetRange().second; }
    float GetSampleRate() const { return m_SampleRate; }
    void SetSampleRate(float rate) { m_SampleRate = rate; }
    void SetLegacy(bool legacy) { m_Legacy = legacy; }
    bool IsEmpty() const { return !m_MuscleClip || m_MuscleClip->m_ValueArrayCount == 0; }
    bool HasValidMuscleClip() const { return m_MuscleClip && m_MuscleClipSize != 0; }
    const ClipMuscleConstant* GetValidMuscleClip() const { return HasValidMuscleClip() ? m_MuscleClip : nullptr; }
    bool HasGenericRootTransform() const { return HasValidMuscleClip() && m_HasGenericRootTransform; }
    bool HasMotionCurves() const;
    bool HasMotionFloatCurves() const { return m_HasMotionFloatCurves; }
    bool HasRootCurves() const;
    bool HasRootMotion() const { return HasMotionCurves() || HasRootCurves(); }

    // ---- curves ----
    void AddRotationCurve(const AnimationCurveQuat& curve, const core::string& path);
    void AddPositionCurve(const AnimationCurveVec3& curve, const core::string& path);
    void AddScaleCurve(const AnimationCurveVec3& curve, const core::string& path);
    void AddEulerCurve(const AnimationCurveVec3& curve, const core::string& path);
    void AddFloatCurve(const AnimationCurve& curve, const core::string& path, const RuntimeTypeInfo* type, const core::string& attribute, int32_t scriptInstanceID);
    void AddPPtrCurve(const dynamic_array<PPtrKeyframe>& keys, const core::string& path, const RuntimeTypeInfo* type, const core::string& attribute,
                      int32_t scriptInstanceID);
    void ClearCurves();
    const dynamic_array<QuaternionCurve>& GetRotationCurves() const { return m_RotationCurves; }
    const dynamic_array<Vector3Curve>& GetPositionCurves() const { return m_PositionCurves; }
    const dynamic_array<FloatCurve>& GetFloatCurves() const { return m_FloatCurves; }
    const dynamic_array<PPtrCurve>& GetPPtrCurves() const { return m_PPtrCurves; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    void CompressRotationCurves(dynamic_array<CompressedAnimationCurve>& compressed);
    void DecompressRotationCurves(const dynamic_array<CompressedAnimationCurve>& compressed);

    // ---- events ----
    const AnimationEventList& GetEvents() const { return m_Events; }
    // Keeps them in time order and tells the users.
    void SetEvents(const AnimationEvent* events, size_t count);
    // Fires, through FireAnimationEvent, the events inside the window of `info`, loops included.
    void FireAnimationEvents(const AnimationClipEventInfo& info, Object& receiver);
    // The indices of the events that window fires, in firing order.
    void CollectFiredEvents(const AnimationClipEventInfo& info, dynamic_array<uint32_t>& fired) const;

    // ---- muscle clip ----
    const ClipMuscleConstant* GetMuscleClip() const { return m_MuscleClip; }
    uint32_t GetMuscleClipSize() const { return m_MuscleClipSize; }
    // Drops the compiled clip; until it is built again the clip is empty.
    void ClearMuscleClip();
    // Compiles the curves and the settings into a new muscle clip and binding list.
    void GenerateMuscleClip();
    // Compiles the clip when it has curves but no muscle clip.
    void EnsureMuscleClip();
    // What the data tool and the muscle-clip builder fill: the constant lives in this
    // clip's allocator.
    tessik::memory::ChainedAllocator& GetMuscleClipAllocator() { return m_MuscleClipAllocator; }
    void SetMuscleClip(ClipMuscleConstant* constant);
    AnimationClipBindingConstant& GetBindingConstant() { return m_ClipBindingConstant; }
    AnimationClipSettings& GetSettings() { return m_AnimationClipSettings; }

    // Clears the muscle clip when asked, tells the users, forgets the range.
    void NotifyModified(bool clearMuscleClip);

private:
    template <class TransferFunction>
    void TransferRotationCurves(TransferFunction& transfer);
    template <class TransferFunction>
    void TransferMuscleClip(TransferFunction& transfer);
    // Fills `constant`'s reference pose from the reference clip of the settings, when they name one.
    void ApplyReferencePose(ClipMuscleConstant& constant);
    // `set` holds this clip first and `reference` second.
    static void ComputeReferencePose(ClipMuscleConstant& constant, const ClipMuscleConstant& reference, const AnimationSetBindings& set,
                                     RuntimeBaseAllocator& allocator, float time);

    tessik::memory::ChainedAllocator m_MuscleClipAllocator;
    float m_SampleRate = 60.0f;
    bool m_Compressed = false;
    bool m_UseHighQualityCurve = true;
    int32_t m_WrapMode = 0;
    dynamic_array<QuaternionCurve> m_RotationCurves;
    dynamic_array<Vector3Curve> m_EulerCurves;
    dynamic_array<Vector3Curve> m_PositionCurves;
    dynamic_array<Vector3Curve> m_ScaleCurves;
    dynamic_array<FloatCurve> m_FloatCurves;
    dynamic_array<PPtrCurve> m_PPtrCurves;
    AnimationEventList m_Events;
    bool m_Legacy = false;
    AnimationClipSettings m_AnimationClipSettings;
    bool m_HasGenericRootTransform = false;
    bool m_HasMotionFloatCurves = false;
    ClipMuscleConstant* m_MuscleClip = nullptr;
    uint32_t m_MuscleClipSize = 0;
    AnimationClipBindingConstant m_ClipBindingConstant;
    std::pair<float, float> m_CachedRange;
    AABB m_Bounds;
    bool m_WarnedNegativeTime = false;
    // The listener list's head: a ring through the nodes, empty when it points at itself.
    AnimationClipListenerNode m_Listeners;
};

// The animator-class attribute names of the motion and root curves, in table order.
extern const char* const kMotionCurveNames[7];
extern const char* const kRootCurveNames[7];

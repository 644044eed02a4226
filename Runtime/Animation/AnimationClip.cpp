#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Evaluation/ClipMuscleEvaluation.h"
#include "Runtime/Animation/Evaluation/ClipMusclePrecompute.h"
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/GenericAnimationBinding.h"
#include "Runtime/Animation/MuscleClipBuilder.h"
#include "Runtime/Animation/AnimationCurveTransfers.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Evaluation/AnimationMemory.h"
#include "Runtime/Animation/Evaluation/ClipSampling.h"
#include "Runtime/Math/EulerAngles.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include "Runtime/Animation/AnimationEventDispatch.h"
#include "Runtime/Animation/AnimationEventTransfer.h"
#include "Runtime/Animation/Evaluation/AnimationSetBindingNames.h"
#include "Runtime/Animation/Evaluation/BlobLayout.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Mesh/AABBTransfer.h"
#include "Runtime/Graphics/Mesh/CompressedAnimationCurve.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Crc32.h"

const char* const kMotionCurveNames[7] = {"MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x", "MotionQ.y", "MotionQ.z", "MotionQ.w"};
const char* const kRootCurveNames[7] = {"RootT.x", "RootT.y", "RootT.z", "RootQ.x", "RootQ.y", "RootQ.z", "RootQ.w"};

namespace
{
// The transfer option under which compressed rotation curves are left out altogether.
constexpr uint32_t kTransferSkipCompressedRotationCurves = 0x2000000;
constexpr uint32_t kDontAnimateMask = 0x10;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

void InitializeAnimationClipClass()
{
    RegisterAllowNameConversion("AnimationClip", "m_UseCompression", "m_Compressed");
    RegisterAllowNameConversion("AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings");
}

bool IsAnimatorClass(const RuntimeTypeInfo* type) { return type && type->persistentTypeID == CLASS_Animator; }

// The class of a float or object-reference curve, stored as its persistent ID.
template <class TransferFunction>
void TransferClassID(TransferFunction& transfer, const RuntimeTypeInfo*& type)
{
    int32_t id = type ? type->persistentTypeID : -1;
    transfer.TransferWithTypeString(id, "classID", "Type*");
    if constexpr (TransferFunction::IsReading())
    {
        if (id == -1)
            type = nullptr;
        else if (const RuntimeTypeInfo* known = FindTypeByPersistentTypeID(id))
            type = known;
        else
            type = GetTypeByPersistentTypeIDOrPlaceholder(id);
    }
}

// Whether the stored data of the object being read holds a field of that name.
template <class TransferFunction>
bool HasStoredField(TransferFunction& transfer, const char* name)
{
    if constexpr (std::is_same_v<TransferFunction, ConvertingBinaryRead>)
    {
        for (TypeTreeIterator child = transfer.GetCurrentNode().FirstChild(); !child.IsNull(); child = child.NextSibling())
            if (std::strcmp(child.Name(), name) == 0)
                return true;
        return false;
    }
    else
        return true;
}

template <class Curve>
void WidenRange(const Curve& curve, float& start, float& stop)
{
    float first, last;
    curve.GetRange(first, last);
    start = std::min(start, first);
    stop = std::max(stop, last);
}

template <class T>
void CheckedPushBack(dynamic_array<T>& array, T&& element)
{
    if (array.size() >= size_t(std::numeric_limits<int32_t>::max()))
        throw std::length_error("AnimationClip curve array");
    array.push_back(std::move(element));
}
} // namespace

VX_IMPLEMENT_OBJECT(AnimationClip, AnimationClip, kTypeFlagsNone, info.initCallback = &InitializeAnimationClipClass);

// ---- records ----

template <class TransferFunction>
void QuaternionCurve::Transfer(TransferFunction& transfer)
{
    TRANSFER(curve);
    TRANSFER(path);
}

template <class TransferFunction>
void Vector3Curve::Transfer(TransferFunction& transfer)
{
    TRANSFER(curve);
    TRANSFER(path);
}

template <class TransferFunction>
void FloatCurve::Transfer(TransferFunction& transfer)
{
    TRANSFER(curve);
    TRANSFER(attribute);
    TRANSFER(path);
    TransferClassID(transfer, type);
    TRANSFER(script);
}

template <class TransferFunction>
void PPtrKeyframe::Transfer(TransferFunction& transfer)
{
    TRANSFER(time);
    TRANSFER(value);
}

template <class TransferFunction>
void PPtrCurve::Transfer(TransferFunction& transfer)
{
    TRANSFER(curve);
    transfer.Align();
    TRANSFER(attribute);
    TRANSFER(path);
    TransferClassID(transfer, type);
    TRANSFER(script);
}

template <class TransferFunction>
void GenericBinding::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(path);
    TRANSFER(attribute);
    TRANSFER(script);
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        // The bound class was stored as its class ID.
        const RuntimeTypeInfo* type = nullptr;
        TransferClassID(transfer, type);
        typeID = type ? type->persistentTypeID : -1;
    }
    else
        TRANSFER(typeID);
    TRANSFER(customType);
    TRANSFER(isPPtrCurve);
    transfer.Align();
}

template <class TransferFunction>
void AnimationClipBindingConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER(genericBindings);
    transfer.Align();
    TRANSFER(pptrCurveMapping);
    transfer.Align();
}

INSTANTIATE_TEMPLATE_TRANSFER(QuaternionCurve)
INSTANTIATE_TEMPLATE_TRANSFER(Vector3Curve)
INSTANTIATE_TEMPLATE_TRANSFER(FloatCurve)
INSTANTIATE_TEMPLATE_TRANSFER(PPtrKeyframe)
INSTANTIATE_TEMPLATE_TRANSFER(PPtrCurve)
INSTANTIATE_TEMPLATE_TRANSFER(GenericBinding)
INSTANTIATE_TEMPLATE_TRANSFER(AnimationClipBindingConstant)

// ---- the clip ----

AnimationClip::AnimationClip(MemLabelId label, CreationMode mode)
    : Motion(label, mode), m_MuscleClipAllocator(label, 4096), m_RotationCurves(kMemAnimation), m_EulerCurves(kMemAnimation), m_PositionCurves(kMemAnimation),
      m_ScaleCurves(kMemAnimation), m_FloatCurves(kMemAnimation), m_PPtrCurves(kMemAnimation), m_CachedRange(kInfinity, -kInfinity)
{
    RingInit(m_Listeners);
}

AnimationClip::~AnimationClip() { ClearMuscleClip(); }

void AnimationClip::AddListener(AnimationClipListenerNode& node) { RingPushBack(m_Listeners, node); }

void AnimationClip::CleanupBeforeDestroy()
{
    for (AnimationClipListenerNode* node = m_Listeners.next; node != &m_Listeners;)
    {
        AnimationClipListenerNode* following = node->next;
        node->prev = node->next = nullptr;
        node = following;
    }
    RingInit(m_Listeners);
    NotifyUsers(kDidDeleteMotion);
    Super::CleanupBeforeDestroy();
}

void AnimationClip::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    // The sampler trusts the compiled clip: a damaged one is dropped once, here.
    if (m_MuscleClip)
    {
        const core::string fault = ValidateClipMuscleConstant(*m_MuscleClip);
        if (!fault.empty())
        {
            char message[512];
            std::snprintf(message, sizeof(message), "AnimationClip '%s' is damaged and plays nothing: %s", GetName(), fault.c_str());
            ErrorStringObject(message, GetInstanceID());
            ClearMuscleClip();
        }
    }
    EnsureMuscleClip();
    NotifyUsers(kDidModifyMotion);
    m_CachedRange = {kInfinity, -kInfinity};
}

void AnimationClip::SetName(const char* name)
{
    const bool changed = std::strcmp(name ? name : "", GetName()) != 0;
    Super::SetName(name);
    if (changed)
        NotifyUsers(kDidModifyMotion);
}

void AnimationClip::ClearMuscleClip()
{
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_MuscleClipAllocator.Reset();
}

void AnimationClip::EnsureMuscleClip()
{
    if (!HasValidMuscleClip() && !m_Legacy && (!m_RotationCurves.empty() || !m_EulerCurves.empty() || !m_PositionCurves.empty() || !m_ScaleCurves.empty() || !m_FloatCurves.empty() || !m_PPtrCurves.empty()))
        GenerateMuscleClip();
}

void AnimationClip::GenerateMuscleClip()
{
    const bool humanoid = IsHumanMotion();
    ClearMuscleClip();
    // Legacy clips play from their curves.
    if (m_Legacy)
        return;
    m_CachedRange = {kInfinity, -kInfinity};
    const std::pair<float, float> range = GetRange();
    MuscleClipBuilder builder;
    InitMuscleClipBuilder(builder);
    builder.startTime = range.first;
    builder.stopTime = range.second;
    builder.sampleRate = m_SampleRate;
    m_HasMotionFloatCurves = false;
    for (const FloatCurve& c : m_FloatCurves)
    {
        const int32_t channel = IsAnimatorClass(c.type) ? GetAnimationSetIndexFromHash(ComputeCrc32(c.attribute.c_str(), c.attribute.size())) : -1;
        // The first seven channels are the motion transform's.
        if (channel >= 0 && channel < 7)
        {
            m_HasMotionFloatCurves = true;
            break;
        }
    }
    const auto atRoot = [](const auto& curves) { return std::any_of(curves.begin(), curves.end(), [](const auto& c) { return c.path.empty(); }); };
    m_HasGenericRootTransform = atRoot(m_PositionCurves) || atRoot(m_RotationCurves) || atRoot(m_EulerCurves);
    builder.hasMotion = m_HasMotionFloatCurves || m_HasGenericRootTransform;
    const bool highQuality = m_UseHighQualityCurve;
    for (const Vector3Curve& c : m_PositionCurves)
        ::AddPositionCurve(c.curve, c.path, builder, highQuality);
    for (const QuaternionCurve& c : m_RotationCurves)
        ::AddRotationCurve(c.curve, c.path, builder, highQuality);
    // The stored curves keep no order of their own: the runtime's Z-X-Y.
    for (const Vector3Curve& c : m_EulerCurves)
        ::AddEulerCurve(c.curve, c.path, 4, builder, highQuality);
    for (const Vector3Curve& c : m_ScaleCurves)
        ::AddScaleCurve(c.curve, c.path, builder, highQuality);
    // Without the animation module no custom binding is known: curves take the generic road.
    AnimationBindingRegistry* registry = GetAnimationBindingRegistry();
    AnimationBindingRegistry* scratch = registry ? nullptr : CreateAnimationBindingRegistry();
    const AnimationBindingRegistry& bindings = registry ? *registry : *scratch;
    for (const FloatCurve& c : m_FloatCurves)
    {
        GenericBinding binding;
        CreateGenericBinding(bindings, c.path, c.type, c.script.GetInstanceID(), c.attribute, false, binding);
        ::AddFloatCurve(c.curve, binding, builder, highQuality);
    }
    for (const PPtrCurve& c : m_PPtrCurves)
    {
        GenericBinding binding;
        CreateGenericBinding(bindings, c.path, c.type, c.script.GetInstanceID(), c.attribute, true, binding);
        ::AddPPtrCurve(c, binding, builder);
    }
    DestroyAnimationBindingRegistry(scratch);
    if (!CountMuscleClipCurves(builder))
        return;
    ClipMuscleConstant* constant = BuildMuscleClip(builder, m_ClipBindingConstant.genericBindings, m_ClipBindingConstant.pptrCurveMapping, m_MuscleClipAllocator);
    const AnimationClipSettings& s = m_AnimationClipSettings;
    constant->m_StartTime = s.m_StartTime;
    constant->m_StopTime = s.m_StopTime;
    constant->m_OrientationOffsetY = s.m_OrientationOffsetY;
    constant->m_Level = s.m_Level;
    constant->m_CycleOffset = s.m_CycleOffset;
    constant->m_LoopTime = s.m_LoopTime;
    constant->m_LoopBlend = s.m_LoopBlend;
    constant->m_LoopBlendOrientation = s.m_LoopBlendOrientation;
    constant->m_LoopBlendPositionY = s.m_LoopBlendPositionY;
    constant->m_LoopBlendPositionXZ = s.m_LoopBlendPositionXZ;
    constant->m_KeepOriginalOrientation = s.m_KeepOriginalOrientation;
    constant->m_KeepOriginalPositionY = s.m_KeepOriginalPositionY;
    constant->m_KeepOriginalPositionXZ = s.m_KeepOriginalPositionXZ;
    constant->m_HeightFromFeet = s.m_HeightFromFeet;
    constant->m_Mirror = s.m_Mirror;
    ComputeClipDeltaValues(*constant, humanoid);
    ComputeClipAverageSpeed(*constant, 20);
    // Set before the reference pose, so that a reference clip naming this one back finds it built.
    SetMuscleClip(constant);
    ApplyReferencePose(*constant);
}

void AnimationClip::ApplyReferencePose(ClipMuscleConstant& constant)
{
    const AnimationClipSettings& s = m_AnimationClipSettings;
    if (!s.m_HasReferencePose)
        return;
    PPtr<AnimationClip> link;
    link = s.m_ReferencePoseClip.GetInstanceID();
    AnimationClip* reference = link;
    if (reference == nullptr)
        return;
    if (reference->GetMuscleClip() == nullptr)
        reference->GenerateMuscleClip();
    tessik::memory::HeapAllocator temporary(kMemTempAlloc);
    AnimationClip* const clips[2] = {this, reference};
    AnimationSetBindings* set = CreateAnimationSetBindings(clips, 2, temporary);
    if (reference->HasValidMuscleClip())
        ComputeReferencePose(constant, *reference->GetMuscleClip(), *set, m_MuscleClipAllocator, s.m_ReferencePoseTime);
    DestroyAnimationSetBindings(set, temporary);
}

void AnimationClip::ComputeReferencePose(ClipMuscleConstant& constant, const ClipMuscleConstant& reference, const AnimationSetBindings& set,
                                         RuntimeBaseAllocator& allocator, float time)
{
    tessik::memory::HeapAllocator temporary(kMemTempAlloc);
    const Clip& sampled = *reference.m_Clip;
    ClipMemory* memory = CreateClipMemory(sampled, temporary);
    ClipOutput* output = CreateClipOutput(sampled, temporary);
    EvaluateClip(sampled, time, *memory, *output);
    const float* from = output->m_Values;

    const uint32_t count = constant.m_ValueArrayCount;
    float* pose = static_cast<float*>(allocator.Allocate(sizeof(float) * count, 4));
    std::fill_n(pose, count, 0.0f);
    constant.m_ValueArrayReferencePose.Set(pose);
    constant.m_ValueArrayReferencePoseCount = count;

    uint32_t positions = 0, rotations = 0, scales = 0;
    for (uint64_t i = 0; i < set.transformBindingCount; ++i)
    {
        const uint32_t kind = set.transformBindings[i].kind;
        positions += kind == 1;
        rotations += kind == 2 || kind == 4;
        scales += kind == 3;
    }
    const ClipBindings& own = set.animationSet->m_ClipConstant[0].m_Bindings;
    const ClipBindings& other = set.animationSet->m_ClipConstant[1].m_Bindings;
    const auto at = [](const int16_t* map, uint32_t i) { return map ? int32_t(map[i]) : -1; };
    const auto copy = [&](const int16_t* to, const int16_t* source, uint32_t slots, uint32_t width) {
        for (uint32_t i = 0; i < slots; ++i)
            if (at(to, i) >= 0 && at(source, i) >= 0)
                std::copy_n(from + at(source, i), width, pose + at(to, i));
    };
    copy(own.m_PositionIndex, other.m_PositionIndex, positions, 3);
    copy(own.m_ScaleIndex, other.m_ScaleIndex, scales, 3);
    copy(own.m_FloatIndex, other.m_FloatIndex, uint32_t(set.floatBindingCount), 1);
    // Euler curves hold degrees; the conversions work in radians.
    const float kToRadians = 0.017453292f;
    for (uint32_t i = 0; i < rotations; ++i)
    {
        const int32_t quaternion = at(own.m_QuaternionIndex, i), euler = at(own.m_QuaternionEulerIndex, i);
        const int32_t sourceQuaternion = at(other.m_QuaternionIndex, i), sourceEuler = at(other.m_QuaternionEulerIndex, i);
        // A clip with both or neither kind of curve for the rotation is left out.
        if ((quaternion < 0) == (euler < 0) || (sourceQuaternion < 0) == (sourceEuler < 0))
            continue;
        if (quaternion >= 0 && sourceQuaternion >= 0)
            std::copy_n(from + sourceQuaternion, 4, pose + quaternion);
        else if (euler >= 0 && sourceEuler >= 0)
            std::copy_n(from + sourceEuler, 3, pose + euler);
        else if (euler >= 0)
        {
            const float* q = from + sourceQuaternion;
            const Vector3f e = QuaternionToEulerByOrder(Quaternionf(q[0], q[1], q[2], q[3]), RotationOrder(at(own.m_QuaternionRotationOrder, i)));
            pose[euler] = e.x / kToRadians;
            pose[euler + 1] = e.y / kToRadians;
            pose[euler + 2] = e.z / kToRadians;
        }
        else
        {
            const float* e = from + sourceEuler;
            const Quaternionf q = EulerToQuaternion(Vector3f(e[0] * kToRadians, e[1] * kToRadians, e[2] * kToRadians), RotationOrder(at(other.m_QuaternionRotationOrder, i)));
            pose[quaternion] = q.x;
            pose[quaternion + 1] = q.y;
            pose[quaternion + 2] = q.z;
            pose[quaternion + 3] = q.w;
        }
    }
    for (uint32_t c = 0; c < kAnimatorCurveCount; ++c)
        if (constant.m_IndexArray[c] >= 0 && reference.m_IndexArray[c] >= 0)
            pose[constant.m_IndexArray[c]] = from[reference.m_IndexArray[c]];

    DestroyClipOutput(output, temporary);
    DestroyClipMemory(memory, temporary);
}

void AnimationClip::SetMuscleClip(ClipMuscleConstant* constant)
{
    m_MuscleClip = constant;
    m_MuscleClipSize = constant ? ComputeClipMuscleConstantBlobSize(*constant) : 0;
    m_CachedRange = {kInfinity, -kInfinity};
}

void AnimationClip::NotifyModified(bool clearMuscleClip)
{
    if (clearMuscleClip)
        ClearMuscleClip();
    NotifyUsers(kDidModifyMotion);
    m_CachedRange = {kInfinity, -kInfinity};
}

float AnimationClip::GetAverageDuration() const { return m_MuscleClip ? m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime : 0.0f; }
float AnimationClip::GetAverageAngularSpeed() const { return m_MuscleClip ? m_MuscleClip->m_AverageAngularSpeed : 0.0f; }
Vector3f AnimationClip::GetAverageSpeed() const
{
    return m_MuscleClip ? Vector3f(m_MuscleClip->m_AverageSpeed.x, m_MuscleClip->m_AverageSpeed.y, m_MuscleClip->m_AverageSpeed.z) : Vector3f(0.0f, 0.0f, 0.0f);
}
float AnimationClip::GetApparentSpeed() const
{
    const Vector3f v = GetAverageSpeed();
    const double s = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    const double a = double(GetAverageAngularSpeed()) / 2.0;
    return float(s * (a * a + 1.0));
}
bool AnimationClip::IsLooping() const { return m_MuscleClip && m_MuscleClip->m_LoopTime; }

bool AnimationClip::IsHumanMotion() const
{
    if (m_MuscleClip)
        return HasHumanCurves(*m_MuscleClip);
    for (const FloatCurve& curve : m_FloatCurves)
        if (IsAnimatorClass(curve.type) && GetAnimationSetIndexFromHash(ComputeCrc32(curve.attribute.c_str(), curve.attribute.size())) > 13)
            return true;
    return false;
}

bool AnimationClip::HasMotionCurves() const { return HasValidMuscleClip() && ::HasMotionCurves(*m_MuscleClip); }
bool AnimationClip::HasRootCurves() const { return HasValidMuscleClip() && ::HasRootCurves(*m_MuscleClip); }

dynamic_array<int32_t> AnimationClip::GetAnimationClipIDs() const
{
    dynamic_array<int32_t> ids(kMemDynamicArray);
    ids.push_back(GetInstanceID());
    return ids;
}

std::pair<float, float> AnimationClip::GetRange()
{
    if (m_CachedRange.first != kInfinity || m_CachedRange.second != -kInfinity)
        return m_CachedRange;
    float start = kInfinity, stop = -kInfinity;
    if (!m_Legacy && m_MuscleClip)
    {
        start = m_MuscleClip->m_StartTime;
        stop = m_MuscleClip->m_StopTime;
    }
    for (const QuaternionCurve& c : m_RotationCurves)
        WidenRange(c.curve, start, stop);
    for (const dynamic_array<Vector3Curve>* curves : {&m_EulerCurves, &m_PositionCurves, &m_ScaleCurves})
        for (const Vector3Curve& c : *curves)
            WidenRange(c.curve, start, stop);
    for (const FloatCurve& c : m_FloatCurves)
        WidenRange(c.curve, start, stop);
    for (const PPtrCurve& c : m_PPtrCurves)
        if (!c.curve.empty())
        {
            // An object-reference key holds for one frame.
            start = std::min(start, c.curve.front().time);
            stop = std::max(stop, c.curve.back().time + 1.0f / m_SampleRate);
        }
    if (!m_Events.empty())
    {
        if (std::isfinite(m_Events.front().time))
            start = std::min(start, m_Events.front().time);
        if (std::isfinite(m_Events.back().time))
            stop = std::max(stop, m_Events.back().time);
    }
    if (start == kInfinity && stop == -kInfinity)
    {
        start = 0.0f;
        stop = 1.0f;
    }
    m_CachedRange = {start, stop};
    return m_CachedRange;
}

// ---- curves ----

void AnimationClip::AddRotationCurve(const AnimationCurveQuat& curve, const core::string& path) { CheckedPushBack(m_RotationCurves, QuaternionCurve{path, curve}); }
void AnimationClip::AddPositionCurve(const AnimationCurveVec3& curve, const core::string& path) { CheckedPushBack(m_PositionCurves, Vector3Curve{path, curve}); }
void AnimationClip::AddScaleCurve(const AnimationCurveVec3& curve, const core::string& path) { CheckedPushBack(m_ScaleCurves, Vector3Curve{path, curve}); }
void AnimationClip::AddEulerCurve(const AnimationCurveVec3& curve, const core::string& path) { CheckedPushBack(m_EulerCurves, Vector3Curve{path, curve}); }

void AnimationClip::AddFloatCurve(const AnimationCurve& curve, const core::string& path, const RuntimeTypeInfo* type, const core::string& attribute, int32_t scriptInstanceID)
{
    FloatCurve added;
    added.curve = curve;
    added.path = path;
    added.type = type;
    added.attribute = attribute;
    added.script = PPtr<Object>(scriptInstanceID);
    CheckedPushBack(m_FloatCurves, std::move(added));
}

void AnimationClip::AddPPtrCurve(const dynamic_array<PPtrKeyframe>& keys, const core::string& path, const RuntimeTypeInfo* type, const core::string& attribute,
                                 int32_t scriptInstanceID)
{
    PPtrCurve added;
    added.curve = keys;
    added.path = path;
    added.type = type;
    added.attribute = attribute;
    added.script = PPtr<Object>(scriptInstanceID);
    CheckedPushBack(m_PPtrCurves, std::move(added));
}

void AnimationClip::ClearCurves()
{
    m_RotationCurves.clear();
    m_EulerCurves.clear();
    m_PositionCurves.clear();
    m_ScaleCurves.clear();
    m_FloatCurves.clear();
    m_PPtrCurves.clear();
    NotifyModified(true);
}

void AnimationClip::CompressRotationCurves(dynamic_array<CompressedAnimationCurve>& compressed)
{
    compressed.resize_initialized(m_RotationCurves.size());
    bool warned = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        const AnimationCurveQuat& curve = m_RotationCurves[i].curve;
        if (!m_WarnedNegativeTime && !warned && curve.GetKeyCount() > 0 && curve.GetKey(0).time < -0.00001f)
        {
            char message[512];
            std::snprintf(message, sizeof(message),
                          "Animation Clip %s contains negative time keys. This may cause your animation to look wrong, as negative time keys are not supported in compressed animation clips!",
                          GetName());
            LogMessageAt(message, __FILE__, __LINE__, kLogModeLog, GetInstanceID());
            warned = true;
            m_WarnedNegativeTime = true;
        }
        compressed[i].CompressQuatCurve(m_RotationCurves[i].path, curve);
    }
}

void AnimationClip::DecompressRotationCurves(const dynamic_array<CompressedAnimationCurve>& compressed)
{
    m_RotationCurves.resize_initialized(compressed.size());
    for (size_t i = 0; i < compressed.size(); ++i)
        compressed[i].DecompressQuatCurve(m_RotationCurves[i].path, m_RotationCurves[i].curve);
}

// ---- events ----

void AnimationClip::SetEvents(const AnimationEvent* events, size_t count)
{
    m_Events.assign(events, events + count);
    std::stable_sort(m_Events.begin(), m_Events.end(), [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    m_CachedRange = {kInfinity, -kInfinity};
    GetUsers().SendMessage(kDidChangeMotionEvents, MessageData::ObjectData(this));
}

void AnimationClip::CollectFiredEvents(const AnimationClipEventInfo& info, dynamic_array<uint32_t>& fired) const
{
    fired.clear();
    const float t0 = info.previousTime, t1 = info.time;
    if (t1 == t0 || m_Events.empty())
        return;
    const bool forward = t0 < t1;
    if (forward && std::signbit(info.speed))
        return;
    const float duration = GetAverageDuration();
    // Cycles the window covers: one unless a looping clip has passed its duration.
    double cycles = 1.0;
    if (t1 >= duration && duration != 0.0f && IsLooping())
        cycles = std::floor(double(t1) / duration) + 1.0;
    if (!(cycles >= 1.0))
        return;
    // Past this many cycles every event has fired many times over; the rest are dropped.
    const int64_t m = int64_t(std::min(cycles, 4096.0));
    for (int64_t k = 0; k < m; ++k)
    {
        const double offset = double(k) * duration;
        if (forward)
        {
            for (uint32_t i = 0; i < m_Events.size(); ++i)
            {
                const float time = m_Events[i].time;
                const double at = offset + time;
                if (at > t1)
                    break;
                if (k == m - 1 && m >= 2 && !info.fireTimeZeroInLastCycle && time == 0.0f)
                    continue;
                if (t0 < at)
                    fired.push_back(i);
            }
        }
        else
        {
            for (uint32_t i = uint32_t(m_Events.size()); i-- > 0;)
            {
                const double at = m_Events[i].time - offset;
                if (t1 <= at && at < t0)
                    fired.push_back(i);
                if (at <= t1)
                    break;
            }
        }
    }
}

void AnimationClip::FireAnimationEvents(const AnimationClipEventInfo& info, Object& receiver)
{
    dynamic_array<uint32_t> fired(kMemTempAlloc);
    CollectFiredEvents(info, fired);
    // The called scripts may change the list: each event goes out as a copy.
    const AnimationEventList events = m_Events;
    for (uint32_t index : fired)
    {
        AnimationEvent event = events[index];
        FireAnimationEvent(event, receiver, nullptr, info.stateInfo, info.clipInfo);
    }
}

// ---- transfer ----

template <class TransferFunction>
void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    if (!m_Compressed)
    {
        transfer.Transfer(m_RotationCurves, "m_RotationCurves", kHideInEditorMask);
        transfer.Align();
        dynamic_array<CompressedAnimationCurve> none(kMemTempAlloc);
        transfer.Transfer(none, "m_CompressedRotationCurves", kHideInEditorMask);
        transfer.Align();
        return;
    }
    dynamic_array<QuaternionCurve> none(kMemTempAlloc);
    transfer.Transfer(none, "m_RotationCurves", kHideInEditorMask);
    transfer.Align();
    if (transfer.GetFlags() & kTransferSkipCompressedRotationCurves)
        return;
    const bool present = HasStoredField(transfer, "m_CompressedRotationCurves");
    dynamic_array<CompressedAnimationCurve> compressed(kMemTempAlloc);
    if constexpr (TransferFunction::IsWriting())
        CompressRotationCurves(compressed);
    transfer.Transfer(compressed, "m_CompressedRotationCurves", kHideInEditorMask);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
        if (present)
            DecompressRotationCurves(compressed);
}

template <class TransferFunction>
void AnimationClip::TransferMuscleClip(TransferFunction& transfer)
{
    transfer.Transfer(m_MuscleClipSize, "m_MuscleClipSize");
    ScopedBlobAllocator scope(&m_MuscleClipAllocator);
    if constexpr (TransferFunction::IsTypeTreeBuilding())
    {
        ClipMuscleConstant walked;
        transfer.Transfer(walked, "m_MuscleClip");
        return;
    }
    else if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return; // the compiled clip holds no references
    else
    {
        if (!m_MuscleClip)
        {
            // The stored size puts the record and all its arrays in one block; a damaged size
            // is held to the bytes that are left.
            if constexpr (TransferFunction::IsReading())
                if (const size_t reserved = ReservableBlobSize(transfer, m_MuscleClipSize))
                    m_MuscleClipAllocator.Reserve(std::max(reserved, sizeof(ClipMuscleConstant)));
            m_MuscleClip = ConstructInBlob<ClipMuscleConstant>(m_MuscleClipAllocator, 16);
            if (!m_MuscleClip)
            {
                ClipMuscleConstant scratch;
                transfer.Transfer(scratch, "m_MuscleClip");
                return;
            }
        }
        transfer.Transfer(*m_MuscleClip, "m_MuscleClip");
    }
}

template <class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    TRANSFER(m_Legacy);
    transfer.Transfer(m_Compressed, "m_Compressed", kDontAnimateMask);
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", kDontAnimateMask);
    transfer.Align();
    TransferRotationCurves(transfer);
    for (auto [curves, name] : {std::pair{&m_EulerCurves, "m_EulerCurves"}, std::pair{&m_PositionCurves, "m_PositionCurves"}, std::pair{&m_ScaleCurves, "m_ScaleCurves"}})
    {
        transfer.Transfer(*curves, name, kHideInEditorMask);
        transfer.Align();
    }
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kHideInEditorMask);
    transfer.Align();
    TRANSFER(m_SampleRate);
    int32_t wrapMode = m_WrapMode;
    transfer.Transfer(wrapMode, "m_WrapMode");
    m_WrapMode = wrapMode;
    TRANSFER(m_Bounds);
    TransferMuscleClip(transfer);
    TRANSFER(m_ClipBindingConstant);
    transfer.Transfer(m_HasGenericRootTransform, "m_HasGenericRootTransform", kDontAnimateMask);
    transfer.Transfer(m_HasMotionFloatCurves, "m_HasMotionFloatCurves", kDontAnimateMask);
    transfer.Align();
    {
        // Data without the field keeps the current events.
        dynamic_array<AnimationEvent> events(kMemTempAlloc);
        events.assign(m_Events.data(), m_Events.data() + m_Events.size());
        transfer.Transfer(events, "m_Events", kHideInEditorMask);
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
            m_Events.assign(events.begin(), events.end());
    }

    if (transfer.IsVersionSmallerOrEqual(5))
    {
        int32_t animationType = 1;
        transfer.Transfer(animationType, "m_AnimationType");
        m_Legacy = animationType == 1;
    }
    // Generic clips of old versions moved their root through the motion curves.
    if (transfer.IsVersionSmallerOrEqual(4) && !IsHumanMotion())
        for (FloatCurve& curve : m_FloatCurves)
            if (IsAnimatorClass(curve.type))
                for (int i = 0; i < 7; ++i)
                    if (curve.attribute == kMotionCurveNames[i])
                    {
                        curve.attribute = kRootCurveNames[i];
                        break;
                    }
}
IMPLEMENT_OBJECT_SERIALIZE(AnimationClip)

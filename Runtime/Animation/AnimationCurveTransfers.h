#pragma once
// The stored forms of vector and quaternion curves, laid out as float curves are: keys of
// seven fields (68 and 88 bytes, moved as one block by the direct back ends), then the wrap
// modes and the rotation order.
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Serialize/Transfers/ValueTransfers.h"

template <class T>
struct SerializeTraits<KeyframeTpl<T>, std::enable_if_t<std::is_same_v<T, Vector3f> || std::is_same_v<T, Quaternionf>>>
{
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return true; }
    static const char* GetTypeString(const void* = nullptr) { return "Keyframe"; }
    template <class TransferFunction>
    static void Transfer(KeyframeTpl<T>& k, TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(k.time, "time");
        transfer.Transfer(k.value, "value");
        transfer.Transfer(k.inSlope, "inSlope");
        transfer.Transfer(k.outSlope, "outSlope");
        transfer.Transfer(k.weightedMode, "weightedMode");
        transfer.Transfer(k.inWeight, "inWeight");
        transfer.Transfer(k.outWeight, "outWeight");
    }
};

template <class T>
struct SerializeTraits<AnimationCurveTpl<T>, std::enable_if_t<std::is_same_v<T, Vector3f> || std::is_same_v<T, Quaternionf>>>
{
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return false; }
    static const char* GetTypeString(const void* = nullptr) { return "AnimationCurve"; }
    template <class TransferFunction>
    static void Transfer(AnimationCurveTpl<T>& curve, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(curve.m_Curve, "m_Curve", kHideInEditorMask);
        transfer.Align();
        transfer.Transfer(curve.m_PreInfinity, "m_PreInfinity", kHideInEditorMask);
        transfer.Transfer(curve.m_PostInfinity, "m_PostInfinity", kHideInEditorMask);
        transfer.Transfer(curve.m_RotationOrder, "m_RotationOrder", kHideInEditorMask);
        if constexpr (TransferFunction::IsReading())
            curve.InvalidateCache();
    }
};

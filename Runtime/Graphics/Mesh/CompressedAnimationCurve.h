#pragma once
// One quaternion rotation curve in compressed form: key times as tick differences, values
// as packed quaternions, slopes as 6-bit quantised floats.
#include "Runtime/Graphics/Mesh/PackedBitVector.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Utilities/CoreString.h"

struct CompressedAnimationCurve
{
    core::string m_Path;
    PackedIntVector m_Times;
    PackedQuatVector m_Values;
    PackedFloatVector m_Slopes;
    int32_t m_PreInfinity = 0;
    int32_t m_PostInfinity = 0;

    void CompressQuatCurve(const core::string& path, const AnimationCurveQuat& curve);
    // False (the curve left empty) when the packed parts disagree with each other.
    bool DecompressQuatCurve(core::string& path, AnimationCurveQuat& curve) const;

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

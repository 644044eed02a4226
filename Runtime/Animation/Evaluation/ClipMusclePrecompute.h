#pragma once
// What a compiled clip's constant stores for run-time evaluation, sampled once when it is
// built: every curve at start and stop, the root and feet at start and stop, the delta pose and
// the average speeds.
#include <cstdint>
#include "Runtime/Animation/Evaluation/ClipMuscleConstant.h"

void ComputeClipDeltaValues(ClipMuscleConstant& constant, bool humanoid);
// `intervals` + 1 samples from start to stop; the animation clip takes 20.
void ComputeClipAverageSpeed(ClipMuscleConstant& constant, int32_t intervals);
uint32_t GetClipCurveCount(const ClipMuscleConstant& constant);
bool HasHumanCurves(const ClipMuscleConstant& constant);

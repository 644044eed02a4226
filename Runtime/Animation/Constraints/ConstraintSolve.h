#pragma once
// The solve of one group of constraint records: each record's new local position, rotation or
// scale from its sources' current world transforms, into the batch's result slots.
#include "Runtime/Animation/Constraints/ConstraintJobData.h"
#include "Runtime/Math/Quaternion.h"

// The job function of a parallel-for over the batch's ranges.
void ConstraintSolveJob(void* batch, unsigned jobIndex);
// Solves one record into its result slot (what a job does for each record of its range).
void SolveConstraintRecord(const ConstraintJobData& record, TransformTRS& solved, int32_t& channels);

// The rotation turning direction `from` onto `to`.
Quaternionf FromToRotation(const Vector3f& from, const Vector3f& to);

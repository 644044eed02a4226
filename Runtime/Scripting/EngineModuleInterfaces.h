#pragma once
// Batched box test of the raycast module's queries; the module slots the bridge meets through
// are the core's, brought in with it.
#include "Runtime/Utilities/ModuleInterfaces.h"

// Four boxes as centre and half-size coordinate vectors (x of the four, y, z), against a list
// of boxes of six floats each (centre x, y, z, half size x, y, z); touching boxes overlap.
bool AnyBoxOverlapsBoxQuad(const float centreX[4], const float centreY[4], const float centreZ[4], const float halfX[4],
                           const float halfY[4], const float halfZ[4], const float* boxes, int boxCount);

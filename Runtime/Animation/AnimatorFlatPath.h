#pragma once
// The animator update's flat path: animators that only flip an object reference of one clip,
// kept in flat records beside the others of their clip, their graphs left alone by the director
// (AnimatorFlatPath.cpp).
#include <cstdint>

class Animator;

// Puts a bound, settled animator that follows the flat rules on the flat path; false when it
// stays on the general path (for good, until it is bound again, when a rule fails).
bool TryEnterFlatPath(Animator& animator);
// Marks a flat animator as one of stage `stage`'s; or every flat animator.
void MarkFlatAnimator(const Animator& animator, uint64_t stage);
void MarkAllFlatAnimators(uint64_t stage);
// Moves on whenever an animator enters or leaves the flat path; the second only when one leaves.
uint64_t AnimatorFlatGeneration();
uint64_t AnimatorFlatLeaves();
// The prepare stage's flat animators, marked for `stage`: each steps its graph's times as the
// director's walk would have, or moves back to the general path when its graph changed.
void StepFlatAnimators(uint64_t stage);
// The evaluate stage's: writes the key of each animator marked for `stage` where it changed, in
// clip order (after the same check of the graph).
void WriteFlatAnimators(uint64_t stage);

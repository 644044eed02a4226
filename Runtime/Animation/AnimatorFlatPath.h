#pragma once
// The animator update's flat path: animators that only flip an object reference of one clip,
// kept in flat records beside the others of their clip, their graphs left alone by the director
// (AnimatorFlatPath.cpp).
#include <cstdint>

class Animator;

// Puts a bound, settled animator that follows the flat rules on the flat path; false when it
// stays on the general path (for good, until it is bound again, when a rule fails).
bool TryEnterFlatPath(Animator& animator);
// Marks a flat animator for the writes of evaluate stage `stage`, and with `step` (the prepare
// stage) steps its graph's times as the director's walk would have; false, with the animator
// moved back to the general path, when its graph changed since it entered.
bool TakeFlatAnimator(const Animator& animator, uint64_t stage, bool step);
// Writes the key of each animator marked for `stage` where it changed, in clip order.
void WriteFlatAnimators(uint64_t stage);

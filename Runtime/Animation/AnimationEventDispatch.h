#pragma once
// Calls the script method an animation event names on every script of the receiving
// component's game object, with the event's argument in the form the method takes.
class Object;
struct AnimationEvent;

// False when the receiver's game object is not active in the hierarchy. The three records
// may be null; they are set on the event only during the calls.
bool FireAnimationEvent(AnimationEvent& event, Object& receiver, void* stateSender, void* animatorStateInfo, void* animatorClipInfo);

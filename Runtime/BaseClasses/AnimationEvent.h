#pragma once
// One event of an animation clip: at a clip time, a named script method of the animated
// game object is called with one optional argument. Clips keep them in an AnimationEventList.
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Memory/LabelledSTLAllocator.h"
#include "Runtime/Utilities/CoreString.h"

class Object;

struct AnimationEvent
{
    float time = 0.0f;
    core::string functionName{kMemString};
    core::string data{kMemString};
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    int32_t messageOptions = 0;
    // Set by the event dispatch just before each call; never stored.
    void* stateSender = nullptr;
    void* animatorStateInfo = nullptr;
    void* animatorClipInfo = nullptr;
};

// A clip stores its event count as a signed 32-bit value, so the list never holds more.
typedef std::vector<AnimationEvent, LabelledSTLAllocator<AnimationEvent, kMemAnimationId, 2147483647u>> AnimationEventList;

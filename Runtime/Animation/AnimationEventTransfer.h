#pragma once
// The stored form of an animation event: its seven fields in order; the dispatch pointers
// are never stored.
#include "Runtime/BaseClasses/AnimationEvent.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Serialize/TransferPPtr.h"

template <>
struct SerializeTraits<AnimationEvent>
{
    static const char* GetTypeString(const void* = nullptr) { return "AnimationEvent"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return false; }
    template <class TransferFunction>
    static void Transfer(AnimationEvent& event, TransferFunction& transfer)
    {
        transfer.Transfer(event.time, "time");
        transfer.Transfer(event.functionName, "functionName", kHideInEditorMask);
        transfer.Transfer(event.data, "data", kHideInEditorMask);
        transfer.Transfer(event.objectReferenceParameter, "objectReferenceParameter");
        transfer.Transfer(event.floatParameter, "floatParameter");
        transfer.Transfer(event.intParameter, "intParameter");
        transfer.Transfer(event.messageOptions, "messageOptions");
    }
};

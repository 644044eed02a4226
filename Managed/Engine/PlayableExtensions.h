// The typed playable and output operations: each reads the record's handle and forwards to it.
#pragma once
#include "Managed/Engine/PlayableHandle.h"

namespace VexalEngine::Playables
{
// U: any playable record (GetHandle() answers a PlayableHandle).
struct PlayableExtensions
{
    template <class U>
    static bool IsValid(U playable)
    {
        return playable.GetHandle().IsValid();
    }
    template <class U>
    static int32_t GetInputCount(U playable)
    {
        return playable.GetHandle().GetInputCount();
    }
    template <class U>
    static void SetInputCount(U playable, int32_t value)
    {
        playable.GetHandle().SetInputCount(value);
    }
    template <class U>
    static Playable GetInput(U playable, int32_t inputIndex)
    {
        return Playable::Make(playable.GetHandle().GetInput(inputIndex));
    }
    template <class U>
    static void SetInputWeight(U playable, int32_t inputIndex, float weight)
    {
        playable.GetHandle().SetInputWeight(inputIndex, weight);
    }
    template <class U>
    static float GetInputWeight(U playable, int32_t inputIndex)
    {
        return playable.GetHandle().GetInputWeight(inputIndex);
    }
    template <class U, class V>
    static void SetInputWeight(U playable, V input, float weight)
    {
        playable.GetHandle().SetInputWeight(input.GetHandle(), weight);
    }
    template <class U>
    static double GetTime(U playable)
    {
        return playable.GetHandle().GetTime();
    }
    template <class U>
    static void SetTime(U playable, double value)
    {
        playable.GetHandle().SetTime(value);
    }
    template <class U>
    static double GetPreviousTime(U playable)
    {
        return playable.GetHandle().GetPreviousTime();
    }
    template <class U>
    static void SetDuration(U playable, double value)
    {
        playable.GetHandle().SetDuration(value);
    }
    template <class U>
    static void Play(U playable)
    {
        playable.GetHandle().Play();
    }
    template <class U>
    static void Pause(U playable)
    {
        playable.GetHandle().Pause();
    }
    template <class U>
    static int32_t GetPlayState(U playable)
    {
        return playable.GetHandle().GetPlayState();
    }
    template <class U>
    static void SetSpeed(U playable, double value)
    {
        playable.GetHandle().SetSpeed(value);
    }
    template <class U>
    static void SetPropagateSetTime(U playable, bool value)
    {
        playable.GetHandle().SetPropagateSetTime(value);
    }
    template <class U>
    static void SetTraversalMode(U playable, PlayableTraversalMode mode)
    {
        playable.GetHandle().SetTraversalMode(mode);
    }
    template <class U>
    static PlayableGraph GetGraph(U playable)
    {
        return playable.GetHandle().GetGraph();
    }
};

// U: any output record (GetHandle() answers a PlayableOutputHandle).
struct PlayableOutputExtensions
{
    template <class U>
    static void SetReferenceObject(U output, vexrt::Object* value)
    {
        output.GetHandle().SetReferenceObject(value);
    }
    template <class U>
    static Playable GetSourcePlayable(U output)
    {
        return Playable::Make(output.GetHandle().GetSourcePlayable());
    }
    template <class U, class V>
    static void SetSourcePlayable(U output, V value)
    {
        output.GetHandle().SetSourcePlayable(value.GetHandle());
    }
    template <class U>
    static int32_t GetSourceOutputPort(U output)
    {
        return output.GetHandle().GetSourceOutputPort();
    }
    template <class U>
    static void SetSourceOutputPort(U output, int32_t port)
    {
        output.GetHandle().SetSourceOutputPort(port);
    }
    template <class U>
    static void SetWeight(U output, float value)
    {
        output.GetHandle().SetWeight(value);
    }
};
} // namespace VexalEngine::Playables

#pragma once
// A time-driven node of a playable graph: its ports, local time, play state and, for script
// playables, the managed instance whose callbacks it runs.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include "Runtime/Director/Core/HPlayable.h"
#include "Runtime/Director/Core/PlayableTypes.h"
#include "Runtime/Utilities/DynamicArray.h"

class IAnimatedPropertyEvaluator;
class Object;

class PlayableGraph;
struct PlayableDescriptor;

struct PlayableInputPort
{
    float weight;
    Playable* playable;
    int32_t sourcePort;
};

// One direction of a playable's ports, in storage that follows its record, so that reading a
// port reads the record's own lines. It never grows: the pool hands out a larger record first.
template <class T>
class PlayablePortList
{
public:
    size_t size() const { return m_Size; }
    size_t capacity() const { return m_Capacity; }
    bool empty() const { return m_Size == 0; }
    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    T* begin() { return m_Data; }
    T* end() { return m_Data + m_Size; }
    const T* begin() const { return m_Data; }
    const T* end() const { return m_Data + m_Size; }
    T& operator[](size_t i) { return m_Data[i]; }
    const T& operator[](size_t i) const { return m_Data[i]; }
    // Both below the capacity, which the caller has made room for.
    void push_back(const T& value) { m_Data[m_Size++] = value; }
    void resize_filled(size_t count, const T& value)
    {
        for (size_t i = m_Size; i < count; ++i)
            m_Data[i] = value;
        m_Size = uint32_t(count);
    }
    void clear() { m_Size = 0; }
    void Attach(T* storage, size_t capacity)
    {
        m_Data = storage;
        m_Size = 0;
        m_Capacity = uint32_t(capacity);
    }

private:
    T* m_Data = nullptr;
    uint32_t m_Size = 0;
    uint32_t m_Capacity = 0;
};

// Pooled by size class: room for 4 << class inputs and outputs (the largest class doubles
// beyond that), in one block with the record.
struct PlayablePorts
{
    AtomicNode link; // the pool's free list
    PlayablePortList<PlayableInputPort> inputs;
    PlayablePortList<Playable*> outputs;
    int32_t sizeClass;
};

// What a subclass asks of the graph that makes it: storage after the playable object.
struct PlayableDescriptor
{
    size_t objectSize;
    size_t extraSize;
};

enum PlayableFlags : uint32_t
{
    kPlayableIsDestroying = 1u << 0,
    kPlayableTimeSetThisFrame = 1u << 1,
    kPlayablePropagateSetTime = 1u << 2,
    kPlayableGraphStartNotified = 1u << 3,
    kPlayableGraphStopNotified = 1u << 4,
    kPlayableIsDone = 1u << 5,
    kPlayableTimeAdvanced = 1u << 6,
    kPlayableInputsChanged = 1u << 7,
    kPlayableLoopedThisFrame = 1u << 8,
    kPlayableHeldAtEnd = 1u << 9,
    kPlayablePassthrough = 1u << 10,
    // Set for the whole life of an animation-module playable, so that its evaluation finds its
    // own class among a graph's playables without a dynamic cast.
    kPlayableAnimationClass = 1u << 11,
    // Set for the whole life of a playable whose class's frame callbacks do nothing and whose
    // job safety is the base's, but whose time advance is its own and touches nothing beyond its
    // own fields: a frame's steady walk gives it the quiet visit with its own advance.
    kPlayableSilentFrame = 1u << 12,
};

enum PlayableRestrictions : uint32_t
{
    kPlayableInputsLocked = 1u << 0,
    kPlayableWeightsLocked = 1u << 1,
};

typedef void PlayableInputVisit(Playable& playable, void* userData);

class Playable
{
public:
    // A class with no instance makes one of that class; then the class's callbacks are resolved.
    Playable(int32_t outputType, ScriptingClassPtr klass, ScriptingObjectPtr instance);
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    virtual ~Playable();
    virtual bool CanEvaluateInJob() const;
    virtual void SetInputCount(int32_t count);
    virtual void SetOutputCount(int32_t count);
    // Inline so that calls through a final class need no call at all.
    virtual void SetInputWeight(int32_t index, float weight)
    {
        // NaN fails the comparison too: one NaN weight would poison every mixer above it.
        if (!(weight >= 0.0f) || index < 0 || index >= GetInputCount())
            return;
        ports->inputs[index].weight = weight;
    }
    virtual float GetInputWeight(int32_t index) const { return index < 0 || index >= GetInputCount() ? -1.0f : ports->inputs[index].weight; }
    virtual void PrepareData(const PlayableTraversalContext& context);
    virtual void PrepareFrame(const PlayableTraversalContext& context);
    virtual void SetLeadTime(float leadTime);
    virtual float GetLeadTime() const;
    virtual void SetTime(double time);
    virtual double GetTime() const;
    virtual void* GetAsset() const;
    virtual void VisitInputs(PlayableInputVisit* visit, void* userData);
    virtual void ProcessFrame(const PlayableTraversalContext& context);
    virtual ScriptingClassPtr GetScriptClass() const;
    virtual bool IsOfScriptType(ScriptingClassPtr klass) const;
    virtual void SetApplicationPaused(bool paused);
    virtual void* GetExtraData();
    virtual void OnPlayStateChanged(int32_t state);
    virtual void Destroy();
    virtual void AdvanceTime(double delta);
    virtual bool ConnectInput(Playable* source, int32_t port, int32_t sourcePort);
    virtual bool ConnectOutput(Playable* destination, int32_t port);
    virtual bool DisconnectInput(int32_t port);
    virtual bool DisconnectOutput(int32_t port);

    static bool Connect(Playable* source, Playable* destination, int32_t sourcePort, int32_t destinationPort);
    static void Disconnect(Playable* playable, int32_t input);
    static void DisconnectAllInputs(Playable* playable);
    static void DisconnectFromOutputs(Playable* playable);
    // The first input of `playable` fed by `input`, or -1.
    static int32_t FindInputIndex(const Playable* playable, const Playable* input);

    HPlayable GetHandle();
    void Play();
    void Pause();
    int32_t GetPlayState() const { return delay > 0 ? kPlayStateDelayed : playState; }

    int32_t GetInputCount() const { return int32_t(ports->inputs.size()); }
    int32_t GetOutputCount() const { return int32_t(ports->outputs.size()); }
    Playable* GetInput(int32_t index) const { return ports->inputs[index].playable; }
    bool HasFlag(uint32_t flag) const { return (flags & flag) != 0; }
    void SetFlag(uint32_t flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }
    bool IsPassthrough() const { return HasFlag(kPlayablePassthrough); }
    void SetPassthrough(bool on);
    // A plain or silent native playable without script callbacks or animated properties: its
    // frame callbacks do nothing.
    bool IsQuiet() const { return (plainNative || HasFlag(kPlayableSilentFrame)) && scriptCallbacks == 0 && animationObject == nullptr; }

    // Script side: the callbacks index, resolved on first use; the instance it runs on.
    int16_t GetScriptCallbacksIndex();
    void SetScriptInstance(ScriptingObjectPtr instance);
    // Replaces the evaluator of animated properties with one over `properties` (a clip) and the
    // script instance; none without an instance or an animation module.
    void BindAnimatedProperties(Object* properties);
    ScriptingObjectPtr GetScriptInstance() const;
    void NotifyPlayState(const PlayableTraversalContext& context);
    // The base class's time advance, which AdvanceTime runs; inline for the traversal.
    void AdvanceLocalTime(double delta);
    void NotifyGraphStart();
    void NotifyGraphStop();
    void NotifyDestroy();

    PlayablePorts* ports = nullptr;
    // What a frame's steady visit reads and writes, from here to the notified states: bytes
    // 16 to 78, which the graph's storage places in one cache line for a plain playable.
    uint64_t lastFrameId = ~0ull;
    double delay = 0;
    double time = 0;
    double previousTime = 0;
    double duration = DBL_MAX;
    double speed = 1.0;
    int32_t playState = kPlayStatePlaying;
    uint32_t flags = kPlayableInputsChanged;
    int32_t extrapolationMode = kDirectorWrapNone;
    uint8_t lastNotifiedState = 0xFF;
    uint8_t lastNotifiedEffectiveState = 0xFF;
    // Its class keeps the base's time, time advance and job safety, and its frame callbacks do
    // the base's work or nothing: set by the graph when it makes a `Playable` of no subclass, and
    // by the constructors of subclasses that keep to this.
    bool plainNative = false;
    int16_t scriptCallbacks = 0;
    float leadTime = 0;
    int32_t outputType;
    // Writes the clip of animated properties into the script instance before each PrepareFrame.
    IAnimatedPropertyEvaluator* animationObject = nullptr;
    Playable* listPrev = nullptr;
    Playable* listNext = nullptr;
    HandleSlot* handleSlot = nullptr;
    ScriptingGCHandle scriptInstance;
    uint32_t restrictions = 0;
    int32_t kindWord = kPlayableKindPlain;
    const PlayableDescriptor* extraDescriptor = nullptr;
    PlayableGraph* graph = nullptr;

private:
    void ReleaseAnimatedProperties();
    void MarkTopologyChanged();
    void MarkTraversalChanged();
    void InvokeHandleCallback(int which);
    void InvokeFrameCallback(int which, const PlayableTraversalContext& context, bool frameDelta);
};

inline void Playable::AdvanceLocalTime(double delta)
{
    // Worked on a copy of the flags: the stores to the times would otherwise reload them.
    const uint32_t before = flags;
    uint32_t after = before & ~(kPlayableLoopedThisFrame | kPlayableHeldAtEnd | kPlayableTimeAdvanced | kPlayableTimeSetThisFrame);
    if ((before & kPlayableTimeSetThisFrame) == 0)
    {
        const double oldTime = time;
        const double end = duration;
        double t = oldTime + delta;
        previousTime = oldTime;
        // None, every playable's default, is tested first and falls through.
        if (extrapolationMode == kDirectorWrapNone) [[likely]]
        {
            t = std::min(t, end);
            // t is at most end here (or NaN, which fails both ways): end - t is |t - end|.
            if (end - t <= 1e-30)
                after |= kPlayableIsDone;
        }
        else
            switch (extrapolationMode)
            {
                case kDirectorWrapLoop:
                    if (t >= end)
                        t = std::fabs(end) <= 1e-6 ? 0.0 : std::fmod(t, end);
                    if (t <= oldTime)
                        after |= kPlayableLoopedThisFrame;
                    break;
                case kDirectorWrapHold:
                    if (t > end)
                        t = end;
                    if (t == end)
                        after |= kPlayableHeldAtEnd;
                    break;
                default:
                    break;
            }
        time = t;
        after |= kPlayableTimeAdvanced;
    }
    flags = after;
}

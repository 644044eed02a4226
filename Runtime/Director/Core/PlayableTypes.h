#pragma once
// The values the playable graph shares with its users: play states, wrap and update modes,
// output kinds, the evaluation frame and the traversal context a visitor is handed.
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"

class Playable;
class PlayableOutput;

enum PlayState : int32_t
{
    kPlayStatePaused = 0,
    kPlayStatePlaying = 1,
    kPlayStateDelayed = 2,
};

enum DirectorWrapMode : int32_t
{
    kDirectorWrapHold = 0,
    kDirectorWrapLoop = 1,
    kDirectorWrapNone = 2,
};

enum DirectorUpdateMode : int32_t
{
    kDirectorUpdateAudioClock = 0,
    kDirectorUpdateGameTime = 1,
    kDirectorUpdateUnscaledGameTime = 2,
    kDirectorUpdateManual = 3,
};

enum OutputKind : int32_t
{
    kOutputAnimation = 0,
    kOutputAudio = 1,
    kOutputTexture = 2,
    kOutputScript = 3,
    kOutputAny = 3,
};

// A playable's kind word: the animation module marks its own playables, and those of a
// controller's internal graph apart from them.
enum PlayableKindWord : int32_t
{
    kPlayableKindPlain = 0,
    kPlayableKindAnimation = 3,
    kPlayableKindAnimationInternal = 7,
};

enum EvaluationKind : int32_t
{
    kEvaluationPlayback = 0,
    kEvaluationManualEvaluate,
    kEvaluationGraphStart,
    kEvaluationGraphStop,
    kEvaluationGraphDestroy,
};

// The director's update phases, in the order the player loop runs them.
enum DirectorUpdatePhase : int32_t
{
    kDirectorFixedUpdate = 0,
    kDirectorFixedUpdatePostPhysics,
    kDirectorUpdate,
    kDirectorUpdateAnimationBegin,
    kDirectorUpdateAnimationEnd,
    kDirectorLateUpdate,
    kDirectorRenderImage,
    kDirectorPhaseCount
};

// One graph evaluation; each visited playable rewrites the per-playable fields in place.
struct EvaluationFrame
{
    uint64_t frameId = 0;
    double deltaTime = 0;
    double rootTime = 0;
    float unusedOne = 1.0f;
    uint64_t clock = 0;
    uint32_t sampleRate = 0;
    ScriptingObjectPtr userData = nullptr;
    float effectiveWeight = 1.0f;
    float weight = 1.0f;
    double effectiveParentDelay = 0;
    float effectiveParentSpeed = 1.0f;
    int32_t parentPlayState = kPlayStatePlaying;
    float effectiveSpeed = 1.0f;
    int32_t effectivePlayState = kPlayStatePlaying;
    int32_t evaluationKind = kEvaluationPlayback;
    int32_t evaluatedInJob = 0;
    PlayableOutput* output = nullptr;
};

// What the traversal hands a visitor for one playable.
struct PlayableTraversalContext
{
    EvaluationFrame* frame;
    Playable* playable;
    Playable* parent;
    int32_t port;
    double delta;
    float weight;
    bool changed;
    bool* jobSafe;
};

// Answers whether the traversal goes on into the playable's inputs.
typedef bool PlayableVisitor(PlayableTraversalContext& context);

// A pass function that output kinds register, with the phase it runs in.
typedef void PlayableProcessCallback(PlayableOutput* const* outputs, size_t count, int32_t phase);
// Whether the pass has nothing to do for the output until the topology epoch moves on.
typedef bool PlayableOutputIdleQuery(const PlayableOutput& output);
struct ProcessCallbackRequest
{
    PlayableProcessCallback* callback;
    int32_t phase;
    // Optional: with it, a pass idle for all its outputs is skipped while the epoch stays.
    PlayableOutputIdleQuery* idle = nullptr;
};

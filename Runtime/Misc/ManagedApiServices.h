#pragma once
// Native services behind the managed engine API that belong to the player: the managed
// temporary-memory scope, forced crashes, platform identity, vertex welding, mutual
// reference lists, and the native sides of the application, gradient and scene calls.
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Gradient.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

class AsyncOperation;
class GameObject;
struct SceneLoadParameters;
class StackAllocator;

// ---- managed temporary memory ----
inline constexpr size_t kManagedTempMemBlockSize = 16384;

struct ManagedTempMemScope
{
    dynamic_array<void*> allocations{kMemDynamicArray};
    StackAllocator* block = nullptr;
    ManagedTempMemScope* previous = nullptr;
};

// Opens a scope on the calling thread. releaseCachedBlock: when the thread has no scope
// yet, one cached block of the pool is released first.
ManagedTempMemScope* ManagedTempMemScopeEnter(bool releaseCachedBlock);
void ManagedTempMemScopeLeave(ManagedTempMemScope* scope);
ManagedTempMemScope* GetCurrentManagedTempMemScope();
// Allocates in the innermost scope of the thread (freed when it is left); without a
// scope, null.
void* ManagedTempMemAllocate(size_t size, size_t alignment);
size_t GetManagedTempMemPooledBlockCount();
// Installs the scope behind the scripting bridge's attach scope and the player loop's
// delegate systems, and the player loop's reset in the player-quit list (runtime start-up);
// the player loop's two are taken back at the runtime's clean-up.
void InstallPlayerScriptingHooks();
void UninstallPlayerScriptingHooks();

// ---- fatal stops ----
// Kinds 0 to 3 end the process; any other kind returns the managed error text.
core::string ForceCrash(int32_t kind);

// ---- platform identity ----
const char* GetVexalVersion();
int32_t GetRuntimePlatform();
const char* GetRuntimePlatformName();
int32_t GetOperatingSystemFamily();
// The language code of a system-language number, empty outside 0..41.
const char* GetLanguageCode(int32_t language);
void PreloadWaitSleep();

// ---- vertex welding ----
// positions: 3 floats per vertex; attributes: 8 floats per vertex or empty. Returns
// false (buffers untouched) when nothing was welded.
bool WeldVertices(dynamic_array<float>& positions, dynamic_array<float>& attributes, dynamic_array<uint32_t>& indices, dynamic_array<int32_t>& remap);

// ---- mutual reference lists ----
struct MutualReferenceOwner;
struct MutualReferenceEntry
{
    void* peer;
    int64_t index; // -1: the peer holds a single back-link; else the entry's position in the peer
};
struct SingleReferenceLink
{
    MutualReferenceOwner* owner = nullptr;
    int64_t position = -1;
};
struct MutualReferenceOwner
{
    dynamic_array<MutualReferenceEntry> entries{kMemDynamicArray};
};
void LinkSingle(MutualReferenceOwner& owner, SingleReferenceLink& peer);
void LinkMutual(MutualReferenceOwner& a, MutualReferenceOwner& b);
void UnlinkSingle(SingleReferenceLink& peer);
void UnlinkAt(MutualReferenceOwner& owner, size_t position);
void ClearReferences(MutualReferenceOwner& owner);
// Calls the receiver for every linked peer, last to first; the count is re-read after
// each call, so entries a receiver removes are not visited.
void SendToReferences(MutualReferenceOwner& owner, void (*receiver)(void* peer, void* data), void* data);

// ---- native sides of internal calls ----
// Detaches the managed wrapper and drops one reference; the last one frees it.
void AsyncOperationInternalDestroy(AsyncOperation* operation);
// A null array logs the error and leaves the gradient unchanged, as does a count above 8.
void GradientSetColorKeys(Gradient& gradient, const GradientColorKey* keys, int32_t count, bool isNull);
void GradientSetAlphaKeys(Gradient& gradient, const GradientAlphaKey* keys, int32_t count, bool isNull);
ColorRGBAf GradientEvaluate(const Gradient& gradient, float time);
bool GradientInternalEquals(const Gradient* a, const Gradient* b);
// Keys in use, colour keys with alpha 1 and times back in 0..1.
void GradientGetColorKeys(const Gradient& gradient, dynamic_array<GradientColorKey>& out);
void GradientGetAlphaKeys(const Gradient& gradient, dynamic_array<GradientAlphaKey>& out);
// A game object with one Transform, named "New Game Object" when the name is null.
GameObject& GameObjectInternalCreate(const char* nameOrNull);
// Starts a scene load by name or build index; null when the scene cannot be resolved.
AsyncOperation* SceneManagerLoadSceneAsyncNameIndex(const core::string& name, int32_t buildIndex, const SceneLoadParameters& parameters);
// Scene queries by handle; null name and build index -1 when no scene has the handle.
const core::string* SceneGetNameInternal(int32_t handle);
int32_t SceneGetBuildIndexInternal(int32_t handle);
int32_t SceneManagerGetActiveSceneHandle();
// False with the managed argument-error text when the index is out of range.
bool SceneManagerGetSceneAt(int32_t index, int32_t& handle, core::string& error);

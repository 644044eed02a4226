#include "Runtime/Misc/ManagedApiServices.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "Runtime/Application/PlayerLoop.h"
#include "Runtime/BaseClasses/AsyncOperation.h"
#include "Runtime/BaseClasses/ManagedTempMemoryScope.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/SceneManager/SceneManager.h"
#if __has_include("Runtime/SceneManager/LoadSceneOperation.h")
#include "Runtime/SceneManager/LoadSceneOperation.h"
#endif
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Threads/LockFreeStack.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Word.h"

namespace
{
thread_local ManagedTempMemScope* t_CurrentScope = nullptr;

LockFreeStack& BlockPool()
{
    static LockFreeStack* s_Pool = CreateLockFreeStack();
    return *s_Pool;
}
std::atomic<size_t> s_PooledBlocks{0};

StackAllocator* TakeBlock()
{
    if (AtomicNode* node = BlockPool().Pop())
    {
        s_PooledBlocks.fetch_sub(1, std::memory_order_relaxed);
        StackAllocator* block = static_cast<StackAllocator*>(node->m_Data[0]);
        VX_FREE(kMemPoolAlloc, node);
        return block;
    }
    return VX_NEW(StackAllocator, kMemPoolAlloc, kManagedTempMemBlockSize, kMemTempAlloc, "ManagedTempMem");
}

void ReturnBlock(StackAllocator* block)
{
    AtomicNode* node = new (VX_MALLOC_ALIGNED(kMemPoolAlloc, sizeof(AtomicNode), 16)) AtomicNode();
    node->m_Data[0] = block;
    BlockPool().Push(node);
    s_PooledBlocks.fetch_add(1, std::memory_order_relaxed);
}

void* BeginAttachScope() { return ManagedTempMemScopeEnter(false); }
void EndAttachScope(void* scope) { ManagedTempMemScopeLeave(static_cast<ManagedTempMemScope*>(scope)); }
const ManagedTempMemoryScopeHooks kBehaviourRunScopeHooks = {&BeginAttachScope, &EndAttachScope};

bool s_PlayerScriptingHooksStarted = false;

void InvokeLoopDelegate(ScriptingObjectPtr target, ScriptingMethodPtr method)
{
    ManagedTempMemScope* scope = ManagedTempMemScopeEnter(false);
    ScriptingInvocation invocation(target, method);
    invocation.Invoke();
    ManagedTempMemScopeLeave(scope);
}

void RegisterPlayerQuitCallback(void (*callback)())
{
    CallbackArrayBase<>& list = GlobalCallbacks::Get().playerQuit;
    if (!list.IsRegistered(callback))
        list.Register(callback);
}

struct AbstractCrash
{
    AbstractCrash() { Call(); }
    void Call() { Crash(); }
    virtual void Crash() = 0;
    virtual ~AbstractCrash() = default;
};
struct ConcreteCrash : AbstractCrash
{
    void Crash() override {}
};

const char* const kLanguageCodes[] = {"af", "ar", "eu", "be", "bg", "ca", "zh", "cs", "da", "nl", "en", "et", "fo", "fi",
                                      "fr", "de", "el", "he", "hu", "is", "id", "it", "ja", "ko", "lv", "lt", "no", "pl",
                                      "pt", "ro", "ru", "hr", "sk", "sl", "es", "sv", "th", "tr", "uk", "vi", "zh-hant", "zh-hans"};
static_assert(sizeof(kLanguageCodes) / sizeof(kLanguageCodes[0]) == 42);

uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

bool SameAttributes(const float* a, const float* b)
{
    for (int i = 0; i < 4; ++i)
        if (std::fabs(a[i] - b[i]) > 0.000001f)
            return false;
    return std::memcmp(a + 4, b + 4, 4 * sizeof(float)) == 0;
}

// Takes the entry out of the owner's array, moving the last entry into its place.
void RemoveEntry(MutualReferenceOwner& owner, size_t position)
{
    const size_t last = owner.entries.size() - 1;
    if (position != last)
    {
        MutualReferenceEntry moved = owner.entries[last];
        owner.entries[position] = moved;
        if (moved.index < 0)
            static_cast<SingleReferenceLink*>(moved.peer)->position = int64_t(position);
        else
            static_cast<MutualReferenceOwner*>(moved.peer)->entries[size_t(moved.index)].index = int64_t(position);
    }
    owner.entries.resize_uninitialized(last);
}
}

ManagedTempMemScope* ManagedTempMemScopeEnter(bool releaseCachedBlock)
{
    if (releaseCachedBlock && t_CurrentScope == nullptr)
        if (AtomicNode* node = BlockPool().Pop())
        {
            s_PooledBlocks.fetch_sub(1, std::memory_order_relaxed);
            VX_DELETE(static_cast<StackAllocator*>(node->m_Data[0]), kMemPoolAlloc);
            VX_FREE(kMemPoolAlloc, node);
        }
    ManagedTempMemScope* scope = VX_NEW(ManagedTempMemScope, kMemPoolAlloc);
    scope->block = TakeBlock();
    scope->previous = t_CurrentScope;
    t_CurrentScope = scope;
    return scope;
}

void ManagedTempMemScopeLeave(ManagedTempMemScope* scope)
{
    if (scope == nullptr)
        return;
    for (size_t i = scope->allocations.size(); i-- > 0;)
        scope->block->Deallocate(scope->allocations[i]);
    scope->allocations.clear_dealloc();
    t_CurrentScope = scope->previous;
    ReturnBlock(scope->block);
    VX_DELETE(scope, kMemPoolAlloc);
}

ManagedTempMemScope* GetCurrentManagedTempMemScope() { return t_CurrentScope; }

void* ManagedTempMemAllocate(size_t size, size_t alignment)
{
    ManagedTempMemScope* scope = t_CurrentScope;
    if (scope == nullptr)
        return nullptr;
    void* memory = scope->block->Allocate(size, alignment);
    scope->allocations.push_back(memory);
    return memory;
}

size_t GetManagedTempMemPooledBlockCount() { return s_PooledBlocks.load(std::memory_order_relaxed); }

PlayerLoopDelegateInvoker* GetPlayerLoopDelegateInvoker()
{
    return gPlayerLoopDelegateInvokerHook.Resolve(s_PlayerScriptingHooksStarted ? &InvokeLoopDelegate : nullptr);
}

PlayerQuitCallbackRegistrar* GetPlayerQuitCallbackRegistrar()
{
    return gPlayerQuitCallbackRegistrarHook.Resolve(s_PlayerScriptingHooksStarted ? &RegisterPlayerQuitCallback : nullptr);
}

void InstallPlayerScriptingHooks()
{
    gManagedTempMemoryScopeHooks.Install(&kBehaviourRunScopeHooks);
    s_PlayerScriptingHooksStarted = true;
}

void UninstallPlayerScriptingHooks()
{
    s_PlayerScriptingHooksStarted = false;
}

core::string ForceCrash(int32_t kind)
{
    switch (kind)
    {
        case 0:
            PrintfConsole("Forcing a crash -- Intentionally Dereferencing NULL pointer\n");
            __builtin_trap();
        case 1:
            LogMessageAt("Intentionally caused fatal error", __FILE__, __LINE__, kLogModeFatal);
            std::abort();
        case 2:
            std::abort();
        case 3:
        {
            ConcreteCrash crash;
            std::abort();
        }
        default:
            return Format("Invalid crash type: %d", kind);
    }
}

const char* GetVexalVersion() { return "2018.4.10v1"; }
int32_t GetRuntimePlatform() { return 8; }
const char* GetRuntimePlatformName() { return "iPhonePlayer"; }
int32_t GetOperatingSystemFamily() { return 0; }

const char* GetLanguageCode(int32_t language)
{
    if (language < 0 || language >= int32_t(sizeof(kLanguageCodes) / sizeof(kLanguageCodes[0])))
        return "";
    return kLanguageCodes[language];
}

void PreloadWaitSleep() { Thread::Sleep(0.01); }

bool WeldVertices(dynamic_array<float>& positions, dynamic_array<float>& attributes, dynamic_array<uint32_t>& indices, dynamic_array<int32_t>& remap)
{
    const size_t count = positions.size() / 3;
    const bool withAttributes = !attributes.empty();
    if (withAttributes && attributes.size() < count * 8)
        return false;
    size_t buckets = 1;
    while (buckets < count)
        buckets <<= 1;
    const uint32_t mask = uint32_t(buckets - 1);
    dynamic_array<int32_t> heads(kMemTempAlloc);
    heads.resize_filled(buckets, -1);
    dynamic_array<int32_t> next(kMemTempAlloc);
    next.resize_filled(count, -1);
    remap.resize_uninitialized(count);

    size_t kept = 0;
    for (size_t v = 0; v < count; ++v)
    {
        const float* p = &positions[v * 3];
        const uint32_t h = (FloatBits(p[0]) + 11u * FloatBits(p[1]) - 17u * FloatBits(p[2])) & 0x7fffffffu;
        const uint32_t bucket = mask & (h ^ (h >> 12) ^ (h >> 22));
        int32_t match = -1;
        for (int32_t k = heads[bucket]; k != -1; k = next[size_t(k)])
        {
            const float* q = &positions[size_t(k) * 3];
            if (std::memcmp(p, q, 3 * sizeof(float)) != 0)
                continue;
            if (withAttributes && !SameAttributes(&attributes[v * 8], &attributes[size_t(k) * 8]))
                continue;
            match = k;
            break;
        }
        if (match >= 0)
        {
            remap[v] = match;
            continue;
        }
        if (kept != v)
        {
            std::memmove(&positions[kept * 3], p, 3 * sizeof(float));
            if (withAttributes)
                std::memmove(&attributes[kept * 8], &attributes[v * 8], 8 * sizeof(float));
        }
        remap[v] = int32_t(kept);
        next[kept] = heads[bucket];
        heads[bucket] = int32_t(kept);
        ++kept;
    }
    if (kept == count)
        return false;
    positions.resize_uninitialized(kept * 3);
    if (withAttributes)
        attributes.resize_uninitialized(kept * 8);
    // An index past the vertices is left as it was rather than read out of bounds.
    for (uint32_t& index : indices)
        if (index < count)
            index = uint32_t(remap[index]);
    return true;
}

void LinkSingle(MutualReferenceOwner& owner, SingleReferenceLink& peer)
{
    UnlinkSingle(peer);
    peer.owner = &owner;
    peer.position = int64_t(owner.entries.size());
    owner.entries.push_back(MutualReferenceEntry{&peer, -1});
}

void LinkMutual(MutualReferenceOwner& a, MutualReferenceOwner& b)
{
    a.entries.push_back(MutualReferenceEntry{&b, int64_t(b.entries.size())});
    b.entries.push_back(MutualReferenceEntry{&a, int64_t(a.entries.size() - 1)});
}

void UnlinkSingle(SingleReferenceLink& peer)
{
    if (peer.owner == nullptr)
        return;
    RemoveEntry(*peer.owner, size_t(peer.position));
    peer.owner = nullptr;
    peer.position = -1;
}

void UnlinkAt(MutualReferenceOwner& owner, size_t position)
{
    if (position >= owner.entries.size())
        return;
    const MutualReferenceEntry entry = owner.entries[position];
    if (entry.index < 0)
    {
        UnlinkSingle(*static_cast<SingleReferenceLink*>(entry.peer));
        return;
    }
    MutualReferenceOwner& peer = *static_cast<MutualReferenceOwner*>(entry.peer);
    RemoveEntry(peer, size_t(entry.index));
    // The peer's move may have updated this entry's slot; it still sits at `position`.
    RemoveEntry(owner, position);
}

void ClearReferences(MutualReferenceOwner& owner)
{
    while (!owner.entries.empty())
        UnlinkAt(owner, owner.entries.size() - 1);
    owner.entries.clear_dealloc();
}

void SendToReferences(MutualReferenceOwner& owner, void (*receiver)(void* peer, void* data), void* data)
{
    for (size_t i = owner.entries.size(); i > 0;)
    {
        --i;
        receiver(owner.entries[i].peer, data);
        if (i > owner.entries.size())
            i = owner.entries.size();
    }
}

void AsyncOperationInternalDestroy(AsyncOperation* operation)
{
    if (operation == nullptr)
        return;
    ScriptingGCHandleReleaseAndClear(operation->GetScriptingObjectHandle());
    operation->Release();
}

void GradientSetColorKeys(Gradient& gradient, const GradientColorKey* keys, int32_t count, bool isNull)
{
    if (isNull)
    {
        ErrorString("SetKeys: Invalid input ColorKey array");
        return;
    }
    if (count > Gradient::kMaxNumKeys)
    {
        ErrorString(Format("Max number of color keys is %d (given %d)", Gradient::kMaxNumKeys, count).c_str());
        return;
    }
    gradient.SetColorKeys(keys, count);
}

void GradientSetAlphaKeys(Gradient& gradient, const GradientAlphaKey* keys, int32_t count, bool isNull)
{
    if (isNull)
    {
        ErrorString("SetKeys: Invalid input AlphaKey array");
        return;
    }
    if (count > Gradient::kMaxNumKeys)
    {
        ErrorString(Format("Max number of alpha keys is %d (given %d)", Gradient::kMaxNumKeys, count).c_str());
        return;
    }
    gradient.SetAlphaKeys(keys, count);
}

ColorRGBAf GradientEvaluate(const Gradient& gradient, float time)
{
    return gradient.Evaluate(time < 0.0f ? 0.0f : (time > 1.0f ? 1.0f : time));
}

bool GradientInternalEquals(const Gradient* a, const Gradient* b)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    return *a == *b;
}

void GradientGetColorKeys(const Gradient& gradient, dynamic_array<GradientColorKey>& out)
{
    out.clear();
    for (int i = 0; i < gradient.m_NumColorKeys; ++i)
    {
        ColorRGBAf color = gradient.m_Keys[i];
        color.a = 1.0f;
        out.push_back(GradientColorKey{color, Gradient::StoredToTime(gradient.m_ColorTimes[i])});
    }
}

void GradientGetAlphaKeys(const Gradient& gradient, dynamic_array<GradientAlphaKey>& out)
{
    out.clear();
    for (int i = 0; i < gradient.m_NumAlphaKeys; ++i)
        out.push_back(GradientAlphaKey{gradient.m_Keys[i].a, Gradient::StoredToTime(gradient.m_AlphaTimes[i])});
}

GameObject& GameObjectInternalCreate(const char* nameOrNull)
{
    static const char* const kTransformOnly[] = {"Transform", nullptr};
    return CreateGameObject(nameOrNull != nullptr ? nameOrNull : "New Game Object", kTransformOnly);
}

AsyncOperation* SceneManagerLoadSceneAsyncNameIndex(const core::string& name, int32_t buildIndex, const SceneLoadParameters& parameters)
{
    RuntimeSceneManager* scenes = GetRuntimeSceneManager();
    if (scenes == nullptr)
        return nullptr;
    return scenes->LoadSceneAsyncNameIndex(name, buildIndex, parameters);
}

const core::string* SceneGetNameInternal(int32_t handle)
{
    RuntimeSceneManager* scenes = GetRuntimeSceneManager();
    RuntimeScene* scene = scenes != nullptr ? scenes->GetSceneByHandle(handle) : nullptr;
    return scene != nullptr ? &scene->name : nullptr;
}

int32_t SceneGetBuildIndexInternal(int32_t handle)
{
    RuntimeSceneManager* scenes = GetRuntimeSceneManager();
    RuntimeScene* scene = scenes != nullptr ? scenes->GetSceneByHandle(handle) : nullptr;
    return scene != nullptr ? scene->buildIndex : -1;
}

int32_t SceneManagerGetActiveSceneHandle()
{
    RuntimeSceneManager* scenes = GetRuntimeSceneManager();
    RuntimeScene* active = scenes != nullptr ? scenes->GetActiveScene() : nullptr;
    return active != nullptr ? active->handle : 0;
}

bool SceneManagerGetSceneAt(int32_t index, int32_t& handle, core::string& error)
{
    RuntimeSceneManager* scenes = GetRuntimeSceneManager();
    const int32_t count = scenes != nullptr ? scenes->GetSceneCount() : 0;
    if (index < 0 || index >= count)
    {
        error = Format("Scene index \"%d\" is out of range.", index);
        return false;
    }
    handle = scenes->GetSceneAt(index)->handle;
    return true;
}

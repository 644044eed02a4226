#include "Runtime/Director/Core/PlayableScripting.h"
#include <cstring>
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/PlayableManager.h"
#include "Runtime/Export/CoreModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
const char* const kCallbackNames[PlayableScriptCallbacks::kMethodCount] = {
    "PrepareData",
    "PrepareFrame",
    "ProcessFrame",
    "OnPlayableDestroy",
    "OnPlayableCreate",
    "OnBehaviourDelay",
    "OnBehaviourPlay",
    "OnBehaviourPause",
    "OnGraphStart",
    "OnGraphStop",
};

ScriptingClassPtr CoreClass(ScriptingClassPtr CoreModuleScriptingClassTable::*member)
{
    CoreModuleScriptingClassTable* table = PeekCoreModuleScriptingClassTable();
    return table ? table->*member : nullptr;
}

ScriptingMethodPtr FindMethodIn(ScriptingClassPtr klass, const char* name)
{
    dynamic_array<ScriptingMethodPtr> methods(kMemTempAlloc);
    ScriptingClassGetMethods(klass, methods);
    for (ScriptingMethodPtr method : methods)
        if (std::strcmp(ScriptingMethodGetName(method), name) == 0)
            return method;
    return nullptr;
}

// Searches `klass` and its bases, stopping before `stop`.
ScriptingMethodPtr FindMethodBelow(ScriptingClassPtr klass, ScriptingClassPtr stop, const char* name)
{
    for (ScriptingClassPtr k = klass; k != nullptr && k != stop; k = ScriptingClassGetParent(k))
        if (ScriptingMethodPtr method = FindMethodIn(k, name))
            return method;
    return nullptr;
}
} // namespace

// ---- The callback cache ----

int16_t PlayableManager::ResolveScriptCallbacks(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return 0;
    auto found = m_ScriptCallbackMap.find(klass);
    if (found != m_ScriptCallbackMap.end())
        return found->second;

    ScriptingClassPtr behaviour = CoreClass(&CoreModuleScriptingClassTable::playableBehaviour);
    ScriptingClassPtr stop = klass;
    if (klass != behaviour)
        for (ScriptingClassPtr k = klass;;)
        {
            ScriptingClassPtr base = ScriptingClassGetParent(k);
            if (base == nullptr || base == behaviour)
            {
                stop = base ? base : k;
                break;
            }
            k = base;
        }

    ScriptingClassPtr resolved = klass;
    while (resolved != stop && ScriptingClassIsGeneric(resolved) && ScriptingClassGetParent(resolved) != nullptr)
        resolved = ScriptingClassGetParent(resolved);
    found = m_ScriptCallbackMap.find(resolved);
    if (found != m_ScriptCallbackMap.end())
        return found->second;

    PlayableScriptCallbacks record;
    bool any = false;
    for (int i = 0; i < PlayableScriptCallbacks::kMethodCount; ++i)
    {
        record.methods[i] = FindMethodBelow(resolved, stop, kCallbackNames[i]);
        any |= record.methods[i] != nullptr;
    }
    if (!any)
    {
        m_ScriptCallbackMap[resolved] = -1;
        return -1;
    }
    m_ScriptCallbacks.push_back(record);
    int16_t index = int16_t(m_ScriptCallbackGeneration | (int32_t(m_ScriptCallbacks.size()) << 2));
    m_ScriptCallbackMap[resolved] = index;
    return index;
}

const PlayableScriptCallbacks& PlayableManager::GetScriptCallbacks(int16_t index) const
{
    static const PlayableScriptCallbacks kNone;
    if (index <= 0 || (index & 3) != m_ScriptCallbackGeneration)
        return kNone;
    size_t position = size_t(index >> 2) - 1;
    return position < m_ScriptCallbacks.size() ? m_ScriptCallbacks[position] : kNone;
}

void PlayableManager::ClearScriptCallbacks()
{
    m_ScriptCallbackMap.clear();
    m_ScriptCallbacks.clear_dealloc();
    m_ScriptCallbackGeneration = uint8_t((m_ScriptCallbackGeneration + 1) % 4);
}

// ---- A playable's script instance ----

int16_t Playable::GetScriptCallbacksIndex()
{
    if (scriptCallbacks == 0 && scriptInstance.HasHandle())
        scriptCallbacks = GetPlayableManager().ResolveScriptCallbacks(ScriptingObjectGetClass(GetScriptInstance()));
    return scriptCallbacks;
}

ScriptingObjectPtr Playable::GetScriptInstance() const { return scriptInstance.HasHandle() ? ScriptingGCHandleResolve(scriptInstance) : nullptr; }

void Playable::SetScriptInstance(ScriptingObjectPtr instance)
{
    // The evaluator holds field offsets of the old instance's class: writing them into another
    // object would corrupt it.
    if (instance != GetScriptInstance())
        ReleaseAnimatedProperties();
    if (scriptInstance.HasHandle())
        ScriptingGCHandleReleaseAndClear(scriptInstance);
    MarkTraversalChanged();
    if (instance == nullptr)
        return; // no object to tell of its creation
    ScriptingGCHandleAcquireStrong(scriptInstance, instance);
    scriptCallbacks = GetPlayableManager().ResolveScriptCallbacks(ScriptingObjectGetClass(instance));
    if (scriptCallbacks > 0)
    {
        InvokeHandleCallback(PlayableScriptCallbacks::kOnPlayableCreate);
        if (graph != nullptr)
            PlayableGraph::LoseJobSafety(*graph);
    }
}

void Playable::InvokeHandleCallback(int which)
{
    if (scriptCallbacks <= 0)
        return;
    ScriptingMethodPtr method = GetPlayableManager().GetScriptCallbacks(scriptCallbacks).methods[which];
    ScriptingObjectPtr instance = GetScriptInstance();
    if (method == nullptr || instance == nullptr)
        return;
    HPlayable handle = GetHandle();
    ScriptingInvocation invocation(instance, method);
    invocation.arguments.AddStruct(&handle);
    invocation.Invoke();
}

void Playable::InvokeFrameCallback(int which, const PlayableTraversalContext& context, bool useFrameDelta)
{
    if (scriptCallbacks <= 0)
        return;
    ScriptingMethodPtr method = GetPlayableManager().GetScriptCallbacks(scriptCallbacks).methods[which];
    ScriptingObjectPtr instance = GetScriptInstance();
    if (method == nullptr || instance == nullptr)
        return;
    HPlayable handle = GetHandle();
    FrameInfo info = BuildFrameInfo(*this, context, useFrameDelta);
    ScriptingInvocation invocation(instance, method);
    invocation.arguments.AddStruct(&handle);
    invocation.arguments.AddStruct(&info);
    if (which == PlayableScriptCallbacks::kProcessFrame)
        invocation.arguments.AddObject(context.frame->userData);
    invocation.Invoke();
}

FrameInfo BuildFrameInfo(const Playable& playable, const PlayableTraversalContext& context, bool useFrameDelta)
{
    const EvaluationFrame& frame = *context.frame;
    FrameInfo info{};
    info.frameId = frame.frameId;
    info.deltaTime = useFrameDelta ? frame.deltaTime : context.delta;
    info.weight = frame.weight;
    info.effectiveWeight = frame.effectiveWeight;
    info.effectiveParentDelay = frame.effectiveParentDelay;
    info.effectiveParentSpeed = frame.effectiveParentSpeed;
    info.effectiveSpeed = frame.effectiveSpeed;
    int32_t flags = 0;
    if (frame.evaluationKind == kEvaluationManualEvaluate)
        flags |= kFrameInfoEvaluate;
    if (!playable.HasFlag(kPlayableTimeAdvanced))
        flags |= kFrameInfoTimeSet;
    if (playable.HasFlag(kPlayableLoopedThisFrame))
        flags |= kFrameInfoLooped;
    if (playable.HasFlag(kPlayableHeldAtEnd))
        flags |= kFrameInfoHeldAtEnd;
    if (frame.effectivePlayState == kPlayStateDelayed)
        flags |= kFrameInfoDelayed;
    else if (frame.effectivePlayState == kPlayStatePlaying)
        flags |= kFrameInfoPlaying;
    info.flags = flags;
    info.output = frame.output ? frame.output->GetHandle() : HPlayableOutput{nullptr, 0};
    return info;
}

// ---- Play-state notifications ----

void Playable::NotifyPlayState(const PlayableTraversalContext& context)
{
    const EvaluationFrame& frame = *context.frame;
    int32_t kind = frame.evaluationKind;
    if (kind == kEvaluationGraphStart || kind == kEvaluationManualEvaluate)
        NotifyGraphStart();
    int32_t state = frame.effectivePlayState;
    int32_t effective = (kind == kEvaluationGraphStop || kind == kEvaluationGraphDestroy) ? int32_t(kPlayStatePaused) : state;
    if (uint8_t(state) != lastNotifiedState || uint8_t(effective) != lastNotifiedEffectiveState)
    {
        lastNotifiedState = uint8_t(state);
        lastNotifiedEffectiveState = uint8_t(effective);
        OnPlayStateChanged(effective);
        if (scriptCallbacks > 0)
        {
            int which = effective == kPlayStatePaused    ? PlayableScriptCallbacks::kOnBehaviourPause
                        : effective == kPlayStatePlaying ? PlayableScriptCallbacks::kOnBehaviourPlay
                                                         : PlayableScriptCallbacks::kOnBehaviourDelay;
            InvokeFrameCallback(which, context, false);
        }
    }
    if (kind == kEvaluationGraphStop)
        NotifyGraphStop();
}

void Playable::NotifyGraphStart()
{
    if (HasFlag(kPlayableGraphStartNotified))
        return;
    InvokeHandleCallback(PlayableScriptCallbacks::kOnGraphStart);
    SetFlag(kPlayableGraphStopNotified | kPlayableIsDone, false);
    SetFlag(kPlayableGraphStartNotified, true);
}

void Playable::NotifyGraphStop()
{
    if (!HasFlag(kPlayableGraphStartNotified) || HasFlag(kPlayableGraphStopNotified))
        return;
    InvokeHandleCallback(PlayableScriptCallbacks::kOnGraphStop);
    SetFlag(kPlayableGraphStartNotified, false);
    SetFlag(kPlayableGraphStopNotified, true);
}

void Playable::NotifyDestroy()
{
    NotifyGraphStop();
    InvokeHandleCallback(PlayableScriptCallbacks::kOnPlayableDestroy);
}

// ---- Animated fields ----

namespace
{
bool IsFieldSearchStop(ScriptingClassPtr klass)
{
    return klass == CoreClass(&CoreModuleScriptingClassTable::playableBehaviour) || klass == CoreClass(&CoreModuleScriptingClassTable::scriptableObject);
}

ScriptingFieldPtr FindFieldNamed(ScriptingClassPtr klass, const char* name, size_t length)
{
    for (ScriptingClassPtr k = klass; k != nullptr && !IsFieldSearchStop(k); k = ScriptingClassGetParent(k))
    {
        dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
        ScriptingClassGetFields(k, fields);
        for (ScriptingFieldPtr field : fields)
        {
            const char* fieldName = ScriptingFieldGetName(field);
            if (std::strlen(fieldName) == length && std::strncmp(fieldName, name, length) == 0)
                return field;
        }
    }
    return nullptr;
}

constexpr uint8_t kTypeCodeBoolean = 2;
constexpr uint8_t kTypeCodeSingle = 12;
constexpr uint8_t kTypeCodeDouble = 13;
} // namespace

bool ResolveManagedFieldPath(const char* path, ScriptingObjectPtr object, ManagedFieldBinding& binding)
{
    if (path == nullptr || object == nullptr)
        return false;
    ScriptingClassPtr owner = ScriptingObjectGetClass(object);
    uint32_t offset = 0;
    uint8_t typeCode = 0;
    bool nested = false;
    for (const char* part = path;;)
    {
        const char* dot = std::strchr(part, '.');
        size_t length = dot ? size_t(dot - part) : std::strlen(part);
        ScriptingFieldPtr field = owner ? FindFieldNamed(owner, part, length) : nullptr;
        if (field == nullptr)
            return false;
        // Fields of a value type count its boxed header, which the outer field already holds.
        uint32_t fieldOffset = ScriptingFieldGetOffset(field);
        offset += nested ? fieldOffset - uint32_t(kScriptingObjectHeaderSize) : fieldOffset;
        ScriptingTypePtr type = ScriptingFieldGetType(field);
        typeCode = ScriptingTypeGetKind(type);
        if (dot == nullptr)
            break;
        owner = ScriptingTypeGetClassOrElementClass(type);
        if (owner == nullptr || !ScriptingClassIsValueType(owner))
            return false;
        nested = true;
        part = dot + 1;
    }
    if (typeCode != kTypeCodeBoolean && typeCode != kTypeCodeSingle && typeCode != kTypeCodeDouble)
        return false;
    binding.typeCode = typeCode;
    binding.offset = offset;
    return true;
}

void ManagedFieldBinding::SetValue(void* objectBase, double value) const
{
    char* at = static_cast<char*>(objectBase) + offset;
    if (typeCode == kTypeCodeSingle)
    {
        float f = float(value);
        std::memcpy(at, &f, sizeof f);
    }
    else if (typeCode == kTypeCodeDouble)
        std::memcpy(at, &value, sizeof value);
    else if (typeCode == kTypeCodeBoolean)
        *reinterpret_cast<uint8_t*>(at) = (value < -0.001 || value > 0.001) ? 1 : 0;
}

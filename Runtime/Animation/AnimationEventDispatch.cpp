#include "Runtime/Animation/AnimationEventDispatch.h"
#include <cstddef>
#include <cstdio>
#include "Runtime/BaseClasses/AnimationEvent.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Export/CoreModuleScriptingClasses.h"
#include "Runtime/Export/FeatureModuleScriptingClasses.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptMethodCalls.h"
#include "Runtime/Scripting/ScriptingExceptionLogging.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
// The managed "AnimationEvent" as its fields follow the object header.
struct ManagedAnimationEvent
{
    uint8_t header[kScriptingObjectHeaderSize];
    float time;
    ScriptingStringPtr functionName;
    ScriptingStringPtr stringParameter;
    ScriptingObjectPtr objectReferenceParameter;
    float floatParameter;
    int32_t intParameter;
    int32_t messageOptions;
    int32_t source;
    ScriptingObjectPtr stateSender;
    uint8_t animatorStateInfo[36];
    int32_t clipInstanceID;
    float clipWeight;
};

// What the dispatcher reads of a clip information record.
struct ClipInfoRecord
{
    int32_t clipInstanceID;
    float weight;
};

ScriptingObjectPtr NewManagedEvent(ScriptingClassPtr klass, const AnimationEvent& event)
{
    if (!klass || ScriptingClassGetInstanceSize(klass) < sizeof(ManagedAnimationEvent))
        return nullptr;
    ScriptingObjectPtr object = ScriptingObjectNew(klass);
    if (!object)
        return nullptr;
    auto* e = reinterpret_cast<ManagedAnimationEvent*>(object);
    e->time = event.time;
    e->functionName = ScriptingStringFromUTF8(event.functionName.c_str());
    e->stringParameter = ScriptingStringFromUTF8(event.data.c_str());
    e->objectReferenceParameter = Scripting::ScriptingWrapperFor(event.objectReferenceParameter.Get());
    e->floatParameter = event.floatParameter;
    e->intParameter = event.intParameter;
    e->messageOptions = event.messageOptions;
    e->source = event.stateSender ? 1 : event.animatorClipInfo ? 2
                                                               : 0;
    e->stateSender = nullptr; // legacy animation states are not part of this system
    if (event.animatorStateInfo)
        std::memcpy(e->animatorStateInfo, event.animatorStateInfo, sizeof(e->animatorStateInfo));
    if (event.animatorClipInfo)
    {
        const auto* info = static_cast<const ClipInfoRecord*>(event.animatorClipInfo);
        e->clipInstanceID = Object::IDToPointer(info->clipInstanceID) ? info->clipInstanceID : 0;
        e->clipWeight = info->weight;
    }
    return object;
}

// The managed class an engine object shows scripts: its script's for a behaviour.
ScriptingClassPtr ManagedClassOf(Object& object)
{
    if (object.GetRuntimeType() == MonoBehaviour::GetTypeStatic())
        return static_cast<MonoBehaviour&>(object).GetClass();
    ScriptingObjectPtr wrapper = Scripting::ScriptingWrapperFor(&object);
    return wrapper ? ScriptingObjectGetClass(wrapper) : nullptr;
}

// Fills the invocation's one argument from the event; false when the parameter is of no
// accepted kind.
bool AddArgument(ScriptingInvocation& call, ScriptingClassPtr parameter, const AnimationEvent& event)
{
    static ScriptingClassPtr floatClass = GetCorlibClassOrLogError("System", "Single");
    static ScriptingClassPtr intClass = GetCorlibClassOrLogError("System", "Int32");
    static ScriptingClassPtr stringClass = GetCorlibClassOrLogError("System", "String");
    if (parameter == nullptr)
        return false;
    if (parameter == floatClass)
    {
        call.arguments.AddFloat(event.floatParameter);
        return true;
    }
    if (parameter == intClass)
    {
        call.arguments.AddInt(event.intParameter);
        return true;
    }
    if (parameter == stringClass)
    {
        call.arguments.AddString(event.data.c_str());
        return true;
    }
    ScriptingClassPtr eventClass = GetAnimationModuleScriptingClasses().animationEvent;
    if (eventClass && parameter == eventClass)
    {
        if (ScriptingObjectPtr managed = NewManagedEvent(eventClass, event))
        {
            call.arguments.AddObject(managed);
            return true;
        }
        return false;
    }
    ScriptingClassPtr objectClass = GetCoreModuleScriptingClassTable().object;
    if (objectClass && (parameter == objectClass || ScriptingClassIsSubclassOf(parameter, objectClass)))
    {
        Object* target = event.objectReferenceParameter.Get();
        if (!target)
        {
            call.arguments.AddObject(nullptr);
            return true;
        }
        ScriptingClassPtr targetClass = ManagedClassOf(*target);
        if (targetClass && (targetClass == parameter || ScriptingClassIsSubclassOf(targetClass, parameter)))
        {
            call.arguments.AddObject(Scripting::ScriptingWrapperFor(target));
            return true;
        }
    }
    if (ScriptingClassIsEnum(parameter))
    {
        call.arguments.AddEnum(event.intParameter);
        return true;
    }
    return false;
}

constexpr uint8_t kTypeKindArray = 0x1d;

void LogSignatureError(const AnimationEvent& event, MonoBehaviour& behaviour)
{
    char message[768];
    std::snprintf(message, sizeof(message),
                  "Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters and the parameter can only be: string, float, "
                  "int, enum, Object and AnimationEvent.",
                  event.functionName.c_str(), behaviour.GetManagedReference().GetScriptClassName().c_str());
    ErrorStringObject(message, behaviour.GetInstanceID());
}

void CallOn(MonoBehaviour& behaviour, ScriptingMethodPtr method, AnimationEvent& event)
{
    ScriptingObjectPtr instance = behaviour.GetInstance();
    ScriptingInvocation call(instance, method);
    call.logException = false;
    const int parameters = ScriptingMethodGetParamCount(method);
    // An array parameter would otherwise pass as its element class.
    ScriptingTypePtr parameterType = parameters == 1 ? ScriptingMethodGetParamType(method, 0) : nullptr;
    if (parameters > 1 ||
        (parameterType && (ScriptingTypeGetKind(parameterType) == kTypeKindArray || !AddArgument(call, ScriptingTypeGetClassOrElementClass(parameterType), event))))
    {
        LogSignatureError(event, behaviour);
        return;
    }
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result;
    {
        ExecutionRestrictionScope noImmediateDestruction(kDisableImmediateDestruction);
        result = call.Invoke(&exception);
    }
    if (exception)
    {
        Scripting::LogException(exception, behaviour.GetInstanceID(), nullptr, true);
        return;
    }
    if (result && IsScriptInstanceAlive(instance))
        StartCoroutineFromReturnValue(behaviour, method, result);
}
} // namespace

bool FireAnimationEvent(AnimationEvent& event, Object& receiver, void* stateSender, void* animatorStateInfo, void* animatorClipInfo)
{
    if (!receiver.Is<Vexal::Component>())
        return false;
    GameObject* gameObject = static_cast<Vexal::Component&>(receiver).GetGameObjectPtr();
    if (!gameObject || !gameObject->IsActiveInHierarchy())
        return false;
    const int32_t gameObjectID = gameObject->GetInstanceID();
    // Receivers may add or remove components: the count is read again at every step.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Vexal::Component* component = gameObject->GetComponentPtrAtIndex(i);
        if (!component || component->GetRuntimeType() != MonoBehaviour::GetTypeStatic())
            continue;
        MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(component);
        ScriptingClassPtr klass = behaviour.GetClass();
        ScriptingMethodPtr method = klass ? FindMethodCached(klass, event.functionName.c_str()) : nullptr;
        if (!method || !behaviour.GetInstance())
            continue;
        event.stateSender = stateSender;
        event.animatorStateInfo = animatorStateInfo;
        event.animatorClipInfo = animatorClipInfo;
        CallOn(behaviour, method, event);
        event.stateSender = event.animatorStateInfo = event.animatorClipInfo = nullptr;
        if (Object::IDToPointer(gameObjectID) == nullptr)
            break;
    }
    return true;
}

#include "Managed/Engine/MonoBehaviour.h"
#include "Managed/Engine/Debug.h"

namespace VexalEngine
{
namespace
{
constexpr const char* kNotAScriptBehaviour = "Coroutines can only be started or stopped on an object that is a script behaviour.";
constexpr const char* kBadRepeatRate = "Invoke repeat rate has to be larger than 0.00001F";
constexpr float kMinRepeatRate = 0.00001f;

ScriptingObjectPtr RoutineObject(vexrt::IEnumerator* routine) { return reinterpret_cast<vexrt::Object*>(routine); }
} // namespace

void MonoBehaviour::InvokeRepeating(vexrt::String* methodName, float time, float repeatRate)
{
    // Zero queues a single call; anything else must be a usable period.
    if (!(repeatRate > kMinRepeatRate || repeatRate == 0.0f))
        Object::RaiseVexalException(kBadRepeatRate);
    icalls::MonoBehaviour_InvokeDelayed(this, ToScripting(methodName), time, repeatRate);
}

void MonoBehaviour::RequireScriptBehaviour()
{
    if (!IsObjectMonoBehaviour(this))
        vexrt::Raise<vexrt::ArgumentException>(kNotAScriptBehaviour);
}

CoroutineHandle* MonoBehaviour::StartCoroutine(vexrt::String* methodName, vexrt::Object* value)
{
    if (vexrt::String::IsNullOrEmpty(methodName))
        vexrt::RaiseArgumentNull("methodName");
    RequireScriptBehaviour();
    return static_cast<CoroutineHandle*>(FromScripting(icalls::MonoBehaviour_StartCoroutineManaged(this, ToScripting(methodName), value)));
}

CoroutineHandle* MonoBehaviour::StartCoroutine(vexrt::IEnumerator* routine)
{
    if (!routine)
        vexrt::RaiseArgumentNull("routine");
    RequireScriptBehaviour();
    return static_cast<CoroutineHandle*>(FromScripting(icalls::MonoBehaviour_StartCoroutineManaged2(this, RoutineObject(routine))));
}

void MonoBehaviour::StopCoroutine(vexrt::IEnumerator* routine)
{
    if (!routine)
        vexrt::RaiseArgumentNull("routine");
    RequireScriptBehaviour();
    icalls::MonoBehaviour_StopCoroutineFromEnumeratorManaged(this, RoutineObject(routine));
}

void MonoBehaviour::StopCoroutine(CoroutineHandle* routine)
{
    if (!routine)
        vexrt::RaiseArgumentNull("routine");
    RequireScriptBehaviour();
    icalls::MonoBehaviour_StopCoroutineManaged(this, routine);
}

void MonoBehaviour::print(vexrt::Object* message) { Debug::Log(message); }

} // namespace VexalEngine

#include "Managed/Packages/UI/EventSystem/EventExecution.h"
#include <string>

namespace VexalEngine::EventSystems
{
namespace detail
{
namespace
{
std::string ClassName(vexrt::Class* klass)
{
    if (!klass)
        return "Null";
    std::string name = klass->namespaze && *klass->namespaze ? std::string(klass->namespaze) + "." : std::string();
    return name + (klass->name ? klass->name : "");
}
} // namespace

void RaiseWrongEventData(vexrt::Object* data, vexrt::Class* expected)
{
    const std::string message = "Invalid type: " + ClassName(vexrt::Ref(data)->GetClass()) + " passed to event expecting " + ClassName(expected);
    vexrt::Raise(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentException>(), message.c_str(), nullptr));
}

void LogCastFailure(vexrt::Class* expected, vexrt::Object* component, vexrt::Exception* failure)
{
    const std::string message = "Type " + ClassName(expected) + " expected " + ClassName(component ? component->GetClass() : nullptr) + " received.";
    vexrt::Exception* exception = vexrt::CreateException(vexrt::ClassOf<vexrt::Exception>(), message.c_str());
    exception->_innerException = failure ? failure : vexrt::CreateException(vexrt::ClassOf<vexrt::InvalidCastException>(), "Specified cast is not valid.");
    LogException(exception);
}

void LogException(vexrt::Exception* exception) { Debug::LogException(exception); }

bool Implements(vexrt::Object* component, vexrt::Class* interfaceClass)
{
    return component && vexrt::FindInterfaceTable(component->GetClass(), interfaceClass) != nullptr;
}

// A described class keeps its interfaces for the run, so its table for one interface never
// changes; the handlers of one delivery are nearly always of one class.
const void* InterfaceTableOf(const vexrt::Class* klass, const vexrt::Class* interfaceClass)
{
    thread_local const vexrt::Class* lastClass = nullptr;
    thread_local const vexrt::Class* lastInterface = nullptr;
    thread_local const void* lastTable = nullptr;
    if (klass == lastClass && interfaceClass == lastInterface)
        return lastTable;
    const void* table = vexrt::FindInterfaceTable(klass, interfaceClass);
    if (klass && klass->described.load(std::memory_order_acquire))
    {
        lastClass = klass;
        lastInterface = interfaceClass;
        lastTable = table;
    }
    return table;
}

// Behaviour is a plain class, so the parent chain alone answers the cast. Class records live for
// the whole run and their parents never change, so the answer for the class seen last is kept:
// the handlers and layout elements of one look-up are nearly always of one class.
Behaviour* AsBehaviour(vexrt::Object* component)
{
    if (!component)
        return nullptr;
    thread_local const vexrt::Class* lastClass = nullptr;
    thread_local bool lastIsBehaviour = false;
    const vexrt::Class* klass = component->GetClass();
    if (klass != lastClass)
    {
        lastIsBehaviour = vexrt::HasParent(klass, vexrt::ClassOf<Behaviour>());
        lastClass = klass;
    }
    return lastIsBehaviour ? static_cast<Behaviour*>(component) : nullptr;
}

bool ShouldSendToHandler(Component* component)
{
    if (Behaviour* behaviour = AsBehaviour(component); behaviour && !IsNull(behaviour))
        return behaviour->get_isActiveAndEnabled();
    return true;
}
} // namespace detail

HandlerListPool* EventExecution::MakeHandlerPool()
{
    s_HandlerListPool = HandlerListPool::Create(nullptr, vexrt::Action<HandlerList*>::Create(nullptr, [](vexrt::Object*, HandlerList* l) { vexrt::Ref(l)->Clear(); }));
    return s_HandlerListPool;
}

TransformList* EventExecution::InternalTransformList()
{
    if (!s_InternalTransformList)
        s_InternalTransformList = TransformList::Create(30);
    return s_InternalTransformList;
}

void EventExecution::GetEventChain(GameObject* root, TransformList* eventChain)
{
    vexrt::Ref(eventChain)->Clear();
    if (IsNull(root))
        return;
    for (auto* t = static_cast<Transform*>(root->get_transform()); t; t = static_cast<Transform*>(t->get_parent()))
        eventChain->Add(t);
}

std::string TextOf(vexrt::Object* object)
{
    if (!object)
        return "Null";
    vexrt::String* text = object->ToString();
    if (!text)
        return "";
    char probe[1];
    std::string utf8(vexrt::StringToUTF8(text, probe, sizeof(probe)) + 1, '\0');
    utf8.resize(vexrt::StringToUTF8(text, utf8.data(), utf8.size()));
    return utf8;
}
} // namespace VexalEngine::EventSystems

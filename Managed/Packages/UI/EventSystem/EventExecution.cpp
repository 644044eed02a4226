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

const void* FindAndKeepInterfaceTable(const vexrt::Class* klass, const vexrt::Class* interfaceClass)
{
    const void* table = vexrt::FindInterfaceTable(klass, interfaceClass);
    if (klass && klass->described.load(std::memory_order_acquire))
    {
        tLastClass.tableClass = klass;
        tLastClass.tableInterface = interfaceClass;
        tLastClass.table = table;
    }
    return table;
}

bool FindAndKeepIsBehaviour(const vexrt::Class* klass)
{
    tLastClass.behaviourClass = klass;
    tLastClass.isBehaviour = vexrt::HasParent(klass, vexrt::ClassOf<Behaviour>());
    return tLastClass.isBehaviour;
}
} // namespace detail

HandlerListPool* EventExecution::MakeHandlerPool()
{
    s_HandlerListPool = HandlerListPool::Create(nullptr, vexrt::Action<HandlerList*>::Create(nullptr, [](vexrt::Object*, HandlerList* l) { vexrt::Ref(l)->Clear(); }));
    return s_HandlerListPool;
}

void EventExecution::AppendEventList(GameObject* go, vexrt::Object* searchType, HandlerList* results)
{
    ComponentList* components = UI::ListPool<Component*>::Get();
    vexrt::Ref(go)->GetComponentsInternal(searchType, false, false, true, false, components);
    for (int32_t i = 0; i < components->get_Count(); ++i)
    {
        Component* component = components->get_Item(i);
        if (detail::ShouldSendToHandler(component))
            vexrt::Ref(results)->Add(component);
    }
    UI::ListPool<Component*>::Release(components);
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

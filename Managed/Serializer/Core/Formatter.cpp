#include "Managed/Serializer/Core/Formatter.h"
#include "Host/ManagedRuntime/CoreLib/StackTrace.h"
#include "Managed/Serializer/Core/NamedEntryFormatter.h"
#include "Managed/Engine/Object.h"
#include "Managed/Serializer/Core/MemberwiseFormatter.h"
#include "Managed/Serializer/Utilities/MemberAliases.h"
#include "Managed/Serializer/Utilities/TypeHelpers.h"

namespace Parvex::Serialization
{
using vexrt::Class;
using vexrt::RuntimeMethodInfo;

namespace
{
std::string Utf8OrEmpty(vexrt::String* text) { return text ? Utf8(text) : std::string(); }
void WarnThroughDefaultLogger(const std::string& message) { DefaultLoggerHolder::DefaultLogger()->LogWarning(vexrt::NewStringUTF8(message.c_str())); }
} // namespace

ReflectedCallback* ReflectedCallback::MakeCallback(RuntimeMethodInfo* method)
{
    if (!method)
        vexrt::RaiseArgumentNull("method");
    const vexrt::MethodInfo* record = method->Record();
    bool withContext = false;
    if (record->paramCount == 1)
    {
        const vexrt::TypeRef& parameter = record->params[0];
        withContext = parameter.klass == vexrt::ClassOf<vexrt::StreamingContext>() && !parameter.byRef;
        if (!withContext)
            record = nullptr;
    }
    else if (record->paramCount != 0)
        record = nullptr;
    if (!record)
    {
        WarnThroughDefaultLogger("The callback method " + Utf8(MethodHelpers::Signature(method)) +
                                 " is ignored: it must take no parameters or one StreamingContext by value.");
        return nullptr;
    }
    auto* callback = vexrt::New<ReflectedCallback>();
    callback->m_Method = method;
    callback->m_WithContext = withContext;
    return callback;
}

CallbackList* CollectCallbacks(vexrt::ArrayOf<RuntimeMethodInfo*>* methods, Class* mark)
{
    auto* found = vexrt::List<ReflectedCallback*>::Create();
    for (RuntimeMethodInfo* method : *methods)
        if (method->IsDefined(mark, true))
            if (ReflectedCallback* callback = ReflectedCallback::MakeCallback(method))
                found->Add(callback);
    return found->ToArray();
}

void CollectCallbackSet(Class* type, CallbackSet& set)
{
    // The stack shows which save handed the engine object over, once per type.
    if (vexrt::IsSubclassOf(type, vexrt::ClassOf<VexalEngine::Object>(), false))
        WarnThroughDefaultLogger("The engine object type " + Utf8(TypeHelpers::FullDisplayName(type)) +
                                 " is being given to a formatter; the engine saves such objects itself. Call stack:\n" +
                                 Utf8OrEmpty(vexrt::StackTrace::Create(0, false)->ToString()));
    auto* methods = vexrt::Type::GetMethods(type, vexrt::BindingFlags::Instance | vexrt::BindingFlags::Public | vexrt::BindingFlags::NonPublic);
    set.onSerializing = CollectCallbacks(methods, vexrt::ClassOf<vexrt::OnSerializingAttribute>());
    set.onSerialized = CollectCallbacks(methods, vexrt::ClassOf<vexrt::OnSerializedAttribute>());
    set.onDeserializing = CollectCallbacks(methods, vexrt::ClassOf<vexrt::OnDeserializingAttribute>());
    set.onDeserialized = CollectCallbacks(methods, vexrt::ClassOf<vexrt::OnDeserializedAttribute>());
}

void WarnUnregisterable(DeserializationContext* context)
{
    context->get_Config()->get_DebugContext()->LogWarning(
        vexrt::NewStringUTF8("A reference value was read from a node without a reference id; nothing can refer to it."));
}

void ReportEntryBudgetSpent(IDataReader* reader)
{
    reader->get_Context()->get_Config()->get_DebugContext()->LogError(
        vexrt::NewStringUTF8("A node held more entries than one value may have; the rest of the node is not read."));
}

// ---- Memberwise reading ----

void ReportNamelessEntry(IDataReader* reader, EntryType kind)
{
    reader->get_Context()->get_Config()->get_DebugContext()->LogError(vexrt::NewStringUTF8(
        ("An entry of kind " + Utf8(EntryReports::KindName(kind)) + " without a name in node '" + Utf8OrEmpty(reader->get_CurrentNodeName()) +
         "' was skipped.")
            .c_str()));
}

void ReportUnknownMember(IDataReader* reader, vexrt::String* name, EntryType kind)
{
    reader->get_Context()->get_Config()->get_DebugContext()->LogWarning(vexrt::NewStringUTF8(
        ("No member is named '" + Utf8(name) + "' (an entry of kind " + Utf8(EntryReports::KindName(kind)) + " in node '" +
         Utf8OrEmpty(reader->get_CurrentNodeName()) + "'); it was skipped.")
            .c_str()));
}

} // namespace Parvex::Serialization

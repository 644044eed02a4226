#include "Managed/Serializer/Utilities/EngineChecks.h"
#include <mutex>
#include "Host/ManagedRuntime/CoreLib/Number.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Serializer/Utilities/AccessorFactory.h"
#include "Managed/Serializer/Utilities/TypeHelpers.h"

namespace Parvex::Serialization
{
using namespace vexrt;

namespace
{
// Where the engine object keeps its native object's pointer.
constexpr const char* kNativePointerField = "m_CachedPtr";
} // namespace

NativePointerGetter* EngineObjectCheck::NativePointerGetterOf(Class* engineObjectClass)
{
    RuntimeFieldInfo* field =
        Type::GetField(engineObjectClass, NewStringUTF8(kNativePointerField), BindingFlags::Instance | BindingFlags::Public | BindingFlags::NonPublic);
    return field ? AccessorFactory::InstanceFieldGetter<VexalEngine::Object*, void*>(field) : nullptr;
}

bool EngineObjectCheck::IsNullOrDestroyed(NativePointerGetter* getter, VexalEngine::Object* object)
{
    if (!object)
        return true;
    if (!getter)
        RaiseNotSupported("The engine object class has no native-pointer field to test.");
    return getter->Invoke(object) == nullptr;
}

bool EngineObjectCheck::IsNullOrDestroyed(VexalEngine::Object* object)
{
    static std::once_flag once;
    std::call_once(once, [] { s_NativePointer = NativePointerGetterOf(ClassOf<VexalEngine::Object>()); });
    return IsNullOrDestroyed(s_NativePointer, object);
}

void EngineVersion::Parse(String* version, int32_t& major, int32_t& minor)
{
    major = minor = 0;
    ArrayOf<String*>* parts = version ? version->Split(u'.') : ArrayOf<String*>::New(0);
    if (parts->Length() < 2)
    {
        VexalEngine::Debug::LogError(String::Concat(NewStringUTF8("Could not read the engine version \""), version, NewStringUTF8("\".")));
        return;
    }
    // Surrounding white space and a leading sign are allowed; the culture is the invariant one.
    auto parse = [&](String* part, int32_t& into, const char* which) {
        if (Number<int32_t>::TryParse(part->Trim(), into))
            return;
        into = 0;
        auto* text = ArrayOf<String*>::New(5);
        text->Elements()[0] = NewStringUTF8(which);
        text->Elements()[1] = part;
        text->Elements()[2] = NewStringUTF8("\" of the engine version \"");
        text->Elements()[3] = version;
        text->Elements()[4] = NewStringUTF8("\" is not a number.");
        VexalEngine::Debug::LogError(String::Concat(text));
    };
    parse(parts->Elements()[0], major, "The major part \"");
    parse(parts->Elements()[1], minor, "The minor part \"");
}

void EngineVersion::EnsureLoaded()
{
    static std::once_flag once;
    std::call_once(once, [] { Parse(VexalEngine::Application::get_vexalVersion(), Major, Minor); });
}

bool EngineVersion::IsAtLeast(int32_t major, int32_t minor)
{
    EnsureLoaded();
    if (major < Major)
        return true;
    if (major > Major)
        return false;
    return Minor >= minor;
}

} // namespace Parvex::Serialization

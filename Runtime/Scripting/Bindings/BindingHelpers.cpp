#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include <algorithm>
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
const char kCoreModuleAssembly[] = "VexalEngine.CoreModule.dll";
const char kNoElementClass[] = "Cannot unmarshal. No scripting class type for element!";

ScriptingClassPtr RequireCoreModuleElementClass(const char* className)
{
    ScriptingClassPtr klass = GetScriptingClassOrLogError(kCoreModuleAssembly, "VexalEngine", className);
    if (!klass)
        Scripting::RaiseArgumentException("%s", kNoElementClass);
    return klass;
}
} // namespace

ScriptingExceptionPtr CreateNullReferenceExceptionForBinding() { return Scripting::CreateNullReferenceException(); }
void RaiseNullReferenceExceptionForBinding() { ScriptingRaiseException(CreateNullReferenceExceptionForBinding()); }
void RaiseArgumentNullExceptionForBinding(const char* parameterName) { ScriptingRaiseException(Scripting::CreateArgumentNullException(parameterName)); }

void AssignICallString(core::string& target, ScriptingStringPtr string)
{
    ICallStringUTF8 converted(string);
    target.assign(converted.EnsureConverted());
}

ScriptingStringPtr ScriptingStringFromCoreString(const core::string& text) { return ScriptingStringNew(text.data(), text.size()); }
ScriptingStringPtr ScriptingStringNewFromCString(const char* text) { return text ? ScriptingStringNew(text, std::strlen(text)) : nullptr; }

void MakeFloatRangeView(dynamic_array<float>& array, float* first, float* last) { array.assign_external(first, last); }

void ScriptingObjectArrayToNative(ScriptingArrayPtr array, dynamic_array<Object*>& out)
{
    uint32_t count = GetScriptingArraySizeUInt32(array);
    out.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
        out[i] = static_cast<Object*>(GetCachedPtrFromScriptingWrapper(*ScriptingArrayElementPtrOf<ScriptingObjectPtr>(array, i)));
}

ScriptingArrayPtr PlainArrayToScripting(const char* className, const void* elements, size_t count, size_t elementSize)
{
    ScriptingClassPtr klass = RequireCoreModuleElementClass(className);
    ScriptingArrayPtr array = ScriptingArrayNew(klass, elementSize, uint32_t(count));
    if (count)
        std::memcpy(ScriptingArrayElementPtr(array, 0, elementSize), elements, count * elementSize);
    return array;
}

ScriptingArrayPtr StringVectorToScriptingArray(const core::string* strings, size_t count)
{
    MonoManager* manager = GetMonoManagerPtr();
    ScriptingClassPtr stringClass = manager ? manager->GetCommonClasses().system_String : nullptr;
    if (!stringClass)
        Scripting::RaiseArgumentException("%s", kNoElementClass);
    ScriptingArrayPtr array = ScriptingArrayNew(stringClass, sizeof(void*), uint32_t(count));
    for (size_t i = 0; i < count; ++i)
        ScriptingArraySetObject(array, i, ScriptingStringFromCoreString(strings[i]));
    return array;
}

// The engine routine never lengthens the temporary, but a shorter managed array must not be
// written past its end either way.
void CopyBackVector3Array(const dynamic_array<Vector3f>& native, ScriptingArrayPtr managed)
{
    RequireCoreModuleElementClass("Vector3");
    size_t count = std::min<size_t>(native.size(), GetScriptingArraySizeUInt32(managed));
    if (count)
        std::memcpy(ScriptingArrayElementPtr(managed, 0, sizeof(Vector3f)), native.data(), count * sizeof(Vector3f));
}

void CopyBackObjectArray(const dynamic_array<Object*>& native, ScriptingArrayPtr managed)
{
    size_t count = std::min<size_t>(native.size(), GetScriptingArraySizeUInt32(managed));
    for (size_t i = 0; i < count; ++i)
        ScriptingArraySetObject(managed, i, Scripting::ScriptingWrapperFor(native[i]));
}

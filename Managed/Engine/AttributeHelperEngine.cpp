#include "Managed/Engine/AttributeHelperEngine.h"
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace VexalEngine
{
vexrt::Class* AttributeHelperEngine::ScriptBehaviourBase()
{
    const vexrt::Image* image = vexrt::FindImage("VexalEngine.CoreModule.dll");
    return image ? vexrt::ClassFromName(image, "VexalEngine", "MonoBehaviour") : nullptr;
}

vexrt::Object* AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(vexrt::Object* type)
{
    vexrt::Class* stop = ScriptBehaviourBase();
    vexrt::Class* marker = vexrt::ClassOf<DisallowMultipleInclusionAttribute>();
    vexrt::Class* result = nullptr;
    for (vexrt::Class* t = vexrt::ClassFromTypeObject(type); t && t != stop; t = t->parent)
        if (vexrt::Type::IsDefined(t, marker, true))
            result = t;
    return vexrt::TypeObjectOf(result);
}

TypeArray* AttributeHelperEngine::GetRequiredComponents(vexrt::Object* type)
{
    vexrt::Class* stop = ScriptBehaviourBase();
    vexrt::Class* requirement = vexrt::ClassOf<RequiresComponentsAttribute>();
    vexrt::List<vexrt::Object*>* list = nullptr;
    for (vexrt::Class* t = vexrt::ClassFromTypeObject(type); t && t != stop; t = t->parent)
    {
        vexrt::ArrayOf<vexrt::Object*>* attributes = vexrt::Type::GetCustomAttributes(t, requirement, false);
        for (vexrt::Object* a : *attributes)
        {
            auto* attribute = static_cast<RequiresComponentsAttribute*>(a);
            // The common case, one attribute right under the script base, keeps its nulls.
            if (!list && attributes->Length() == 1 && t->parent == stop)
            {
                TypeArray* three = TypeArray::New(3);
                three->Elements()[0] = attribute->type0;
                three->Elements()[1] = attribute->type1;
                three->Elements()[2] = attribute->type2;
                return three;
            }
            if (!list)
                list = vexrt::List<vexrt::Object*>::Create();
            for (vexrt::Object* required : {attribute->type0, attribute->type1, attribute->type2})
                if (required)
                    list->Add(required);
        }
    }
    if (!list)
        return nullptr;
    TypeArray* result = TypeArray::New(list->get_Count());
    for (int32_t i = 0; i < list->get_Count(); ++i)
        result->Elements()[i] = list->get_Item(i);
    return result;
}

int32_t AttributeHelperEngine::GetExecuteMode(vexrt::Object* type)
{
    vexrt::Class* klass = vexrt::ClassFromTypeObject(type);
    if (!klass)
        return 0;
    // Exact classes only, in the order the attributes are declared.
    for (uint32_t i = 0; i < klass->attributeCount; ++i)
    {
        if (klass->attributes[i].klass == vexrt::ClassOf<ExecuteAlways>())
            return 2;
        if (klass->attributes[i].klass == vexrt::ClassOf<ExecuteInEditMode>())
            return 1;
    }
    return 0;
}

int32_t AttributeHelperEngine::CheckIsEditorScript(vexrt::Object* type)
{
    vexrt::Class* stop = ScriptBehaviourBase();
    for (vexrt::Class* t = vexrt::ClassFromTypeObject(type); t && t != stop; t = t->parent)
        if (int32_t mode = GetExecuteMode(vexrt::TypeObjectOf(t)); mode > 0)
            return mode;
    return 0;
}

int32_t AttributeHelperEngine::GetDefaultExecutionOrderFor(vexrt::Object* type)
{
    vexrt::Class* klass = vexrt::ClassFromTypeObject(type);
    if (!klass)
        return 0;
    DefaultExecutionOrder* order = GetCustomAttributeOfType<DefaultExecutionOrder>(klass);
    return order ? order->get_order() : 0;
}

namespace
{
vexrt::Class* AsClass(ScriptingClassPtr klass) { return reinterpret_cast<vexrt::Class*>(klass); }
ScriptingClassPtr AsScripting(vexrt::Class* klass) { return reinterpret_cast<ScriptingClassPtr>(klass); }

class ManagedScriptComponentAttributes final : public IScriptComponentAttributes
{
public:
    // A script's attribute constructor may raise; the engine side gets no rule then.
    ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr scriptClass) override
    {
        try
        {
            vexrt::Object* found = AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(vexrt::TypeObjectOf(AsClass(scriptClass)));
            return AsScripting(vexrt::ClassFromTypeObject(found));
        }
        catch (const vexrt::ManagedException&)
        {
            ErrorString("Reading the single-instance attribute of a script class failed");
            return nullptr;
        }
    }
    void GetRequiredComponents(ScriptingClassPtr scriptClass, dynamic_array<ScriptingClassPtr>& out) override
    {
        out.clear();
        TypeArray* types = nullptr;
        try
        {
            types = AttributeHelperEngine::GetRequiredComponents(vexrt::TypeObjectOf(AsClass(scriptClass)));
        }
        catch (const vexrt::ManagedException&)
        {
            ErrorString("Reading the required components of a script class failed");
        }
        if (!types)
            return;
        for (vexrt::Object* type : *types)
            if (vexrt::Class* klass = vexrt::ClassFromTypeObject(type))
                out.push_back(AsScripting(klass));
    }
};
} // namespace

IScriptComponentAttributes& GetManagedScriptComponentAttributes()
{
    static ManagedScriptComponentAttributes attributes;
    return attributes;
}

void InstallScriptComponentAttributes()
{
    ClearScriptComponentAttributeCache();
    gScriptComponentAttributes.Install(&GetManagedScriptComponentAttributes());
}
} // namespace VexalEngine

// The component rules ask the helper from run-time initialisation on (after static
// initialisation, so the rules' own state exists) and forget it at shut-down.
namespace
{
RuntimeInitCleanupNode s_AttributeRulesNode;
void InstallRules(void*) { VexalEngine::InstallScriptComponentAttributes(); }
void RemoveRules(void*)
{
    gScriptComponentAttributes.Uninstall(&VexalEngine::GetManagedScriptComponentAttributes());
    ClearScriptComponentAttributeCache();
}
REGISTER_RUNTIME_INIT_CLEANUP(s_AttributeRulesNode, &InstallRules, &RemoveRules, 0, nullptr);
} // namespace

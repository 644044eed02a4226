// What the engine reads of script classes' attributes when it adds components: single-instance
// marks and required components, found by walking the class chain up to the script base.
#pragma once
#include "Host/ManagedRuntime/CoreLib/CoreTypes.h"
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Engine/Object.h"
#include "Runtime/Misc/ComponentAddition.h"

namespace VexalEngine
{
#define VX_MEMBERS_DisallowMultipleInclusionAttribute(F, S, M, X)
class DisallowMultipleInclusionAttribute : public vexrt::Attribute
{
    VX_CLASS(DisallowMultipleInclusionAttribute, vexrt::Attribute, "VexalEngine", "DisallowMultipleInclusionAttribute", "VexalEngine.CoreModule.dll",
             TypeAttr::Public | TypeAttr::Sealed)
};

// Up to three component types (System.Type objects, each may be null); a script's own
// attribute class fills them in its constructor.
#define VX_MEMBERS_RequiresComponentsAttribute(F, S, M, X) \
    F(vexrt::Object*, type0, FieldAttr::Public) \
    F(vexrt::Object*, type1, FieldAttr::Public) \
    F(vexrt::Object*, type2, FieldAttr::Public)
class RequiresComponentsAttribute : public vexrt::Attribute
{
    VX_CLASS(RequiresComponentsAttribute, vexrt::Attribute, "VexalEngine", "RequiresComponentsAttribute", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};

// The two execution-mode marks: scripts that also run outside play (mode 2) or in edit mode (1).
#define VX_MEMBERS_ExecuteAlways(F, S, M, X)
class ExecuteAlways : public vexrt::Attribute
{
    VX_CLASS(ExecuteAlways, vexrt::Attribute, "VexalEngine", "ExecuteAlways", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};
#define VX_MEMBERS_ExecuteInEditMode(F, S, M, X)
class ExecuteInEditMode : public vexrt::Attribute
{
    VX_CLASS(ExecuteInEditMode, vexrt::Attribute, "VexalEngine", "ExecuteInEditMode", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};

// A script's own subclass sets the order in its constructor.
#define VX_MEMBERS_DefaultExecutionOrder(F, S, M, X) \
    F(int32_t, m_Order, FieldAttr::Private) \
    M("get_order", &DefaultExecutionOrder::get_order, MethodAttr::Public | MethodAttr::SpecialName)
class DefaultExecutionOrder : public vexrt::Attribute
{
    VX_CLASS(DefaultExecutionOrder, vexrt::Attribute, "VexalEngine", "DefaultExecutionOrder", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    int32_t get_order() const { return m_Order; }
};

using TypeArray = vexrt::ArrayOf<vexrt::Object*>;

#define VX_MEMBERS_AttributeHelperEngine(F, S, M, X) \
    M("GetParentTypeDisallowingMultipleInclusion", &AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion, MethodAttr::Private) \
    M("GetRequiredComponents", &AttributeHelperEngine::GetRequiredComponents, MethodAttr::Private) \
    M("GetExecuteMode", &AttributeHelperEngine::GetExecuteMode, MethodAttr::Private) \
    M("CheckIsEditorScript", &AttributeHelperEngine::CheckIsEditorScript, MethodAttr::Private) \
    M("GetDefaultExecutionOrderFor", &AttributeHelperEngine::GetDefaultExecutionOrderFor, MethodAttr::Private)
class AttributeHelperEngine : public vexrt::Object
{
    VX_CLASS(AttributeHelperEngine, vexrt::Object, "VexalEngine", "AttributeHelperEngine", "VexalEngine.CoreModule.dll", TypeAttr::NotPublic | TypeAttr::Sealed)
    // Parameters and results are System.Type objects.
    static vexrt::Object* GetParentTypeDisallowingMultipleInclusion(vexrt::Object* type);
    static TypeArray* GetRequiredComponents(vexrt::Object* type);
    static int32_t GetExecuteMode(vexrt::Object* type);
    static int32_t CheckIsEditorScript(vexrt::Object* type);
    static int32_t GetDefaultExecutionOrderFor(vexrt::Object* type);

    // The first of the type's inherited attributes of T, or null.
    template <class T>
    static T* GetCustomAttributeOfType(vexrt::Class* type)
    {
        vexrt::ArrayOf<vexrt::Object*>* found = vexrt::Type::GetCustomAttributes(type, vexrt::ClassOf<T>(), true);
        return found && found->Length() ? static_cast<T*>(found->Elements()[0]) : nullptr;
    }

    // The script base the walks stop at (not examined); null while no assembly declares it.
    static vexrt::Class* ScriptBehaviourBase();
};

// Answers the engine's component rules through the attribute helper above.
void InstallScriptComponentAttributes();
IScriptComponentAttributes& GetManagedScriptComponentAttributes();

} // namespace VexalEngine

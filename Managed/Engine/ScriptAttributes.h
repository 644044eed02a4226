// Attribute classes of the core module that carry data for menus, colour pickers and tooling
// annotations, the marks that act by being present, and a proxy that does nothing here.
#pragma once
#include "Host/ManagedRuntime/CoreLib/CoreTypes.h"
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Engine/Object.h"
#include "Managed/Engine/PropertyAttributes.h"

namespace VexalEngine
{
#define VX_MEMBERS_ComponentMenuAttribute(F, S, M, X) \
    F(vexrt::String*, menuPath, FieldAttr::Private) \
    F(int32_t, order, FieldAttr::Private) \
    M(".ctor", &ComponentMenuAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", &ComponentMenuAttribute::CtorWithOrder, MethodAttr::Public | MethodAttr::RTSpecialName)
class ComponentMenuAttribute : public vexrt::Attribute
{
    VX_CLASS(ComponentMenuAttribute, vexrt::Attribute, "VexalEngine", "ComponentMenuAttribute", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    void Ctor(vexrt::String* path) { CtorWithOrder(path, 0); }
    void CtorWithOrder(vexrt::String* path, int32_t menuOrder)
    {
        menuPath = path;
        order = menuOrder;
    }
};

#define VX_MEMBERS_ContextMenu(F, S, M, X) \
    F(vexrt::String*, menuItem, FieldAttr::Public) \
    F(bool, validate, FieldAttr::Public) \
    F(int32_t, priority, FieldAttr::Public) \
    M(".ctor", &ContextMenu::Ctor1, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", &ContextMenu::Ctor2, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", &ContextMenu::Ctor3, MethodAttr::Public | MethodAttr::RTSpecialName)
class ContextMenu : public vexrt::Attribute
{
    VX_CLASS(ContextMenu, vexrt::Attribute, "VexalEngine", "ContextMenu", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    static constexpr int32_t kDefaultPriority = 1000000;
    void Ctor1(vexrt::String* item) { Ctor3(item, false, kDefaultPriority); }
    void Ctor2(vexrt::String* item, bool isValidate) { Ctor3(item, isValidate, kDefaultPriority); }
    void Ctor3(vexrt::String* item, bool isValidate, int32_t itemPriority)
    {
        menuItem = item;
        validate = isValidate;
        priority = itemPriority;
    }
};

#define VX_MEMBERS_AssetMenuAttribute(F, S, M, X) \
    F(vexrt::String*, m_MenuPath, FieldAttr::Private) \
    F(vexrt::String*, m_FileName, FieldAttr::Private) \
    F(int32_t, m_Order, FieldAttr::Private) \
    M(".ctor", &AssetMenuAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("set_menuPath", &AssetMenuAttribute::set_menuPath, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_fileName", &AssetMenuAttribute::set_fileName, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_order", &AssetMenuAttribute::set_order, MethodAttr::Public | MethodAttr::SpecialName)
class AssetMenuAttribute : public vexrt::Attribute
{
    VX_CLASS(AssetMenuAttribute, vexrt::Attribute, "VexalEngine", "AssetMenuAttribute", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    void Ctor() {}
    void set_menuPath(vexrt::String* value) { m_MenuPath = value; }
    void set_fileName(vexrt::String* value) { m_FileName = value; }
    void set_order(int32_t value) { m_Order = value; }
};

#define VX_MEMBERS_ColorPickerOptionsAttribute(F, S, M, X) \
    F(bool, showAlpha, FieldAttr::Public) \
    F(bool, hdr, FieldAttr::Public) \
    F(float, minBrightness, FieldAttr::Public) \
    F(float, maxBrightness, FieldAttr::Public) \
    F(float, minExposureValue, FieldAttr::Public) \
    F(float, maxExposureValue, FieldAttr::Public) \
    M(".ctor", &ColorPickerOptionsAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class ColorPickerOptionsAttribute : public PropertyAttribute
{
    VX_CLASS(ColorPickerOptionsAttribute, PropertyAttribute, "VexalEngine", "ColorPickerOptionsAttribute", "VexalEngine.CoreModule.dll",
             TypeAttr::Public | TypeAttr::Sealed)
    void Ctor(bool alpha)
    {
        PropertyAttribute::Ctor();
        showAlpha = alpha;
        hdr = false;
        minBrightness = 0.0f;
        maxBrightness = 8.0f;
        minExposureValue = 0.125f;
        maxExposureValue = 3.0f;
    }
};

// Marks that act only by being present.
#define VX_MEMBERS_ExcludeFromObjectFactoryAttribute(F, S, M, X)
class ExcludeFromObjectFactoryAttribute : public vexrt::Attribute
{
    VX_CLASS(ExcludeFromObjectFactoryAttribute, vexrt::Attribute, "VexalEngine", "ExcludeFromObjectFactoryAttribute", "VexalEngine.CoreModule.dll",
             TypeAttr::Public | TypeAttr::Sealed)
};
#define VX_MEMBERS_ExcludeFromPresetAttribute(F, S, M, X)
class ExcludeFromPresetAttribute : public vexrt::Attribute
{
    VX_CLASS(ExcludeFromPresetAttribute, vexrt::Attribute, "VexalEngine", "ExcludeFromPresetAttribute", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};
#define VX_MEMBERS_ExtensionOfNativeClassAttribute(F, S, M, X)
class ExtensionOfNativeClassAttribute : public vexrt::Attribute
{
    VX_CLASS(ExtensionOfNativeClassAttribute, vexrt::Attribute, "VexalEngine", "ExtensionOfNativeClassAttribute", "VexalEngine.CoreModule.dll",
             TypeAttr::Public | TypeAttr::Sealed)
};

// An assembly built for the editor only, which the player never loads; a script asset stored in
// the binary form even where text is chosen; a class whose private fields serialize as if public.
#define VX_MEMBERS_AssemblyIsEditorAssembly(F, S, M, X)
class AssemblyIsEditorAssembly : public vexrt::Attribute
{
    VX_CLASS(AssemblyIsEditorAssembly, vexrt::Attribute, "VexalEngine", "AssemblyIsEditorAssembly", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};
#define VX_MEMBERS_PreferBinarySerialization(F, S, M, X)
class PreferBinarySerialization : public vexrt::Attribute
{
    VX_CLASS(PreferBinarySerialization, vexrt::Attribute, "VexalEngine", "PreferBinarySerialization", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};
#define VX_MEMBERS_SerializePrivateVariables(F, S, M, X)
class SerializePrivateVariables : public vexrt::Attribute
{
    VX_CLASS(SerializePrivateVariables, vexrt::Attribute, "VexalEngine", "SerializePrivateVariables", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};

// Tooling annotations with two flag sets each: () gives 7 and 1.
#define VX_DECLARE_USAGE_FLAGS_ATTRIBUTE(Name) \
    class Name : public vexrt::Attribute \
    { \
        VX_CLASS_WITH(Name, UsageFlagsMembers, vexrt::Attribute, "VexalEngine.Scripting", #Name, "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed) \
        void Ctor() { Ctor2(7, 1); } \
        void Ctor2(int32_t first, int32_t second) \
        { \
            m_First = first; \
            m_Second = second; \
        } \
        void set_first(int32_t value) { m_First = value; } \
        void set_second(int32_t value) { m_Second = value; } \
    };
#define VX_MEMBERS_UsageFlagsMembers(F, S, M, X) \
    F(int32_t, m_First, FieldAttr::Private) \
    F(int32_t, m_Second, FieldAttr::Private) \
    M(".ctor", &Self::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", &Self::Ctor2, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("set_first", &Self::set_first, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_second", &Self::set_second, MethodAttr::Public | MethodAttr::SpecialName)
VX_DECLARE_USAGE_FLAGS_ATTRIBUTE(UsageFlagsAttribute)
VX_DECLARE_USAGE_FLAGS_ATTRIBUTE(UsageFlagsTargetAttribute)

// Only platform code 11 creates one, which this player never is; it holds nothing to release.
#define VX_MEMBERS_ForeignObjectProxy(F, S, M, X) \
    M(".ctor", &ForeignObjectProxy::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", &ForeignObjectProxy::CtorWithHandle, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("Dispose", &ForeignObjectProxy::Dispose, MethodAttr::Public | MethodAttr::Virtual) \
    X(vexrt::Implements<vexrt::IDisposable>)
class ForeignObjectProxy : public vexrt::Object
{
    VX_CLASS(ForeignObjectProxy, vexrt::Object, "VexalEngine", "ForeignObjectProxy", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    void Ctor() {}
    void CtorWithHandle(void*) {}
    void Dispose() {}
};

} // namespace VexalEngine

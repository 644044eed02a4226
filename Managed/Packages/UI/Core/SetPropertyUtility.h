// The change tests of the widgets' setters: a value is stored only when it differs, and the
// caller dirties what depends on it only then.
#pragma once
#include "Managed/Engine/ValueTypes.h"
#include "Managed/Packages/UI/Core/PackageNames.h"

namespace VexalEngine::UI
{
#define VX_MEMBERS_SetPropertyUtility(F, S, M, X) \
    M("SetColor", &SetPropertyUtility::SetColor, MethodAttr::Public) \
    M("SetClass", &SetPropertyUtility::SetClass<vexrt::Object>, MethodAttr::Public)
class SetPropertyUtility : public vexrt::Object
{
    VX_CLASS(SetPropertyUtility, vexrt::Object, "VexalEngine.UI", "SetPropertyUtility", kUIImage, TypeAttr::NotPublic | TypeAttr::Abstract | TypeAttr::Sealed)

    // Exact float comparison of all four channels.
    static bool SetColor(Color& currentValue, Color newValue)
    {
        if (currentValue.r == newValue.r && currentValue.g == newValue.g && currentValue.b == newValue.b && currentValue.a == newValue.a)
            return false;
        currentValue = newValue;
        return true;
    }
    template <class T>
    static bool SetStruct(T& currentValue, T newValue)
    {
        return UI::SetStruct(currentValue, newValue);
    }
    // Engine objects compare by engine identity, so a destroyed one equals null.
    template <class T>
    static bool SetClass(T*& currentValue, T* newValue)
    {
        if constexpr (std::is_base_of_v<VexalEngine::Object, T>)
        {
            if (VexalEngine::Object::op_Equality(currentValue, nullptr) && VexalEngine::Object::op_Equality(newValue, nullptr))
                return false;
            if (!VexalEngine::Object::op_Equality(currentValue, nullptr) && VexalEngine::Object::op_Equality(currentValue, newValue))
                return false;
        }
        else if ((currentValue == nullptr && newValue == nullptr) || (currentValue != nullptr && currentValue == newValue))
            return false;
        currentValue = newValue;
        return true;
    }
};
} // namespace VexalEngine::UI

// The change tests of the widgets' setters: a value is stored only when it differs, and the
// caller dirties what depends on it only then.
#pragma once
#include "Managed/Engine/ValueTypes.h"
#include "Managed/Packages/UI/Core/PackageNames.h"

namespace VexalEngine::UI
{
// The managed SetClass is the one over a raw slot: the checked overload exists for native callers.
using SetClassOfObject = bool (*)(vexrt::Object*&, vexrt::Object*);
#define VX_MEMBERS_SetPropertyUtility(F, S, M, X) \
    M("SetColor", &SetPropertyUtility::SetColor, MethodAttr::Public) \
    M("SetClass", static_cast<SetClassOfObject>(&SetPropertyUtility::SetClass<vexrt::Object>), MethodAttr::Public)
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
    // A checked reference field is tested and stored the same way.
    template <class T>
    static bool SetClass(vexrt::Ref<T>& currentValue, std::type_identity_t<T>* newValue)
    {
        return SetClass(currentValue.Slot(), newValue);
    }
};
} // namespace VexalEngine::UI

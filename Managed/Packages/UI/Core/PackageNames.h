// The metadata names the package's headers share, and the one change test of its setters.
#pragma once
#include "Managed/Packages/UI/EventSystem/UIBehaviour.h"

namespace VexalEngine::UI
{
namespace FieldAttr = vexrt::FieldAttr;
namespace MethodAttr = vexrt::MethodAttr;
namespace TypeAttr = vexrt::TypeAttr;
using EventSystems::kUIImage;
inline constexpr uint16_t kProtected = 0x4; // family

// Stores a value that differs from the current one; true when it did.
template <class T>
bool SetStruct(T& currentValue, T newValue)
{
    if (currentValue == newValue)
        return false;
    currentValue = newValue;
    return true;
}
} // namespace VexalEngine::UI

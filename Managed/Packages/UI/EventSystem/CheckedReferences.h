// The UI package's namespaces hold their references checked, as scripts do: a null one raises
// NullReferenceException. Every header of the package reaches this one before its classes.
#pragma once

namespace VexalEngine::EventSystems
{
inline constexpr bool kVxCheckedReferences = true;
} // namespace VexalEngine::EventSystems

namespace VexalEngine::UI
{
inline constexpr bool kVxCheckedReferences = true;
} // namespace VexalEngine::UI

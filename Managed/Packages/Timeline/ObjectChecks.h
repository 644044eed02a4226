// The timeline's checks of what it holds: an engine object that still exists, a managed object
// of a class, and managed text and class names as UTF-8 for messages.
#pragma once
#include <string>
#include "Managed/Engine/Object.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace VexalEngine::Timeline
{
// The engine null test: a destroyed object counts as missing.
inline bool Live(const VexalEngine::Object* o) { return VexalEngine::Object::op_Implicit(const_cast<VexalEngine::Object*>(o)); }

template <class C>
C* As(vexrt::Object* o)
{
    return vexrt::Type::IsInstanceOfType(vexrt::ClassOf<C>(), o) ? static_cast<C*>(o) : nullptr;
}

inline std::string Utf8(const vexrt::String* text) { return text ? ScriptingStringToCoreString(ToScripting(const_cast<vexrt::String*>(text))).c_str() : ""; }

// A class's full name for messages.
inline std::string TypeName(vexrt::Class* klass) { return klass ? Utf8(vexrt::Type::FullName(klass)) : "null"; }
} // namespace VexalEngine::Timeline

// Shaders as scripts reach them: found by name, and the process-wide identifiers of their
// property names.
#pragma once
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Object.h"
#include "Managed/Engine/UnboundInternalCalls.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(Shader_PropertyToID, "VexalEngine.Shader::PropertyToID(System.String)", int32_t (*)(ScriptingStringPtr));
VX_MANAGED_ICALL(Shader_Find, "VexalEngine.Shader::Find(System.String)", ScriptingObjectPtr (*)(ScriptingStringPtr));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
#define VX_MEMBERS_Shader(F, S, M, X) \
    M(".ctor", &Shader::Ctor, MethodAttr::Private | MethodAttr::RTSpecialName) \
    M("Find", &Shader::Find, MethodAttr::Public) \
    M("PropertyToID", &Shader::PropertyToID, MethodAttr::Public)
class Shader : public Object
{
    VX_CLASS(Shader, Object, "VexalEngine", "Shader", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    void Ctor() {}
    // Null for a name no shader has.
    static Shader* Find(vexrt::String* name) { return static_cast<Shader*>(FromScripting(icalls::Shader_Find(ToScripting(name)))); }
    // The same name always gives the same identifier.
    static int32_t PropertyToID(vexrt::String* name) { return icalls::Shader_PropertyToID(ToScripting(name)); }
};
} // namespace VexalEngine

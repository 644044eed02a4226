// The names under which types are written into save data, and back. TypeBinder is what a
// context holds; DefaultTypeBinder is the one every context uses unless another is set.
#pragma once
#include <string>
#include <vector>
#include "Host/ManagedRuntime/CoreLib/Dictionary.h"
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Managed/Serializer/Config/DebugContext.h"

namespace Parvex::Serialization
{

#define VX_MEMBERS_TypeBinder(F, S, M, X)
class TypeBinder : public vexrt::Object
{
    VX_CLASS(TypeBinder, vexrt::Object, "Parvex.Serialization", "TypeBinder", kSerializerImage, vexrt::TypeAttr::Public | vexrt::TypeAttr::Abstract)
    virtual vexrt::String* TypeToName(vexrt::Class* type, DebugContext* debugContext) = 0;
    virtual vexrt::Class* NameToType(vexrt::String* name, DebugContext* debugContext) = 0;
    virtual bool IsNameCached(vexrt::String* name) = 0;

    // The DefaultTypeBinder of the process, made on first use.
    static TypeBinder* Default();
    // A context's binder as a TypeBinder: InvalidCastException for any other object.
    static TypeBinder* Cast(vexrt::Object* binder);
    // As Cast; null gives Default.
    static TypeBinder* OrDefault(vexrt::Object* binder)
    {
        TypeBinder* cast = Cast(binder);
        return cast ? cast : Default();
    }
};

} // namespace Parvex::Serialization

namespace Parvex::Serialization
{

#define VX_MEMBERS_FormerTypeNameAttribute(F, S, M, X) \
    F(vexrt::Object*, m_CurrentType, vexrt::FieldAttr::Private) \
    F(vexrt::String*, FormerName, vexrt::FieldAttr::Public)
// Declared on a module: data that names FormerName means the current type.
class FormerTypeNameAttribute : public vexrt::Attribute
{
    VX_CLASS(FormerTypeNameAttribute, vexrt::Attribute, "Parvex.Serialization", "FormerTypeNameAttribute", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    static FormerTypeNameAttribute* Create(vexrt::String* formerName, vexrt::Class* currentType);
    vexrt::Class* CurrentType() const;
};

// The types a save may name: data can only ever produce values of these, whatever it says.
// The serializer's own value types are always admitted; serializable types are registered by
// the code that declares them; arrays and generic instances are admitted when all their parts are.
struct SerializableTypes
{
    static void Register(vexrt::Class* type);
    static bool IsAdmitted(vexrt::Class* type);
};

using ModuleMap = vexrt::Dictionary<vexrt::String*, vexrt::Assembly*>;
using NameTypeMap = vexrt::Dictionary<vexrt::String*, vexrt::Object*>;
using TypeNameMap = vexrt::Dictionary<vexrt::Object*, vexrt::String*>;

#define VX_MEMBERS_DefaultTypeBinder(F, S, M, X) \
    S(vexrt::Object*, s_ModuleLock, vexrt::FieldAttr::Private) \
    S(ModuleMap*, s_Modules, vexrt::FieldAttr::Private) \
    S(NameTypeMap*, s_FormerNames, vexrt::FieldAttr::Private) \
    S(vexrt::Object*, s_TypeNameLock, vexrt::FieldAttr::Private) \
    S(TypeNameMap*, s_TypeNames, vexrt::FieldAttr::Private) \
    S(vexrt::Object*, s_NameTypeLock, vexrt::FieldAttr::Private) \
    S(NameTypeMap*, s_NameTypes, vexrt::FieldAttr::Private) \
    S(DefaultTypeBinder*, s_Default, vexrt::FieldAttr::Private)
// Names are "full name, module simple name" ("Ns.Outer+Inner, Game", "Ns.Foo[], Game",
// "System.Collections.Generic.List`1[[Ns.Foo, Game]], mscorlib"); both directions are cached
// for the life of the process. Nothing is ever loaded to resolve a name.
class DefaultTypeBinder : public TypeBinder
{
    VX_CLASS(DefaultTypeBinder, TypeBinder, "Parvex.Serialization", "DefaultTypeBinder", kSerializerImage, vexrt::TypeAttr::Public)
    static constexpr int32_t kMaxGenericNesting = 32;

    static DefaultTypeBinder* Instance();

    // Null type: ArgumentNullException.
    vexrt::String* TypeToName(vexrt::Class* type, DebugContext* debugContext) override;
    // Null name: ArgumentNullException. An unresolvable or unadmitted name warns once and is null.
    vexrt::Class* NameToType(vexrt::String* name, DebugContext* debugContext) override;
    bool IsNameCached(vexrt::String* name) override;

    static void RegisterModule(vexrt::Assembly* module);
    // Forgets every name bound so far, so the next ask resolves (and warns) again. For tests,
    // whose cases run twice in one process.
    static void ForgetBoundNamesForTests();

    // Helpers of NameToType, open for their tests.
    struct CompositeName
    {
        std::string definition;
        bool isGeneric = false;
        std::vector<std::string> arguments;
        bool isArray = false;
        int32_t rank = 0;
    };
    static bool ParseCompositeName(const std::string& name, CompositeName& parsed);
    // Moves position onto the closing bracket.
    static bool ReadBracketedArgument(const std::string& name, size_t& position, std::string& argument);
    // No module part: an empty one.
    static void SplitModuleName(const std::string& text, std::string& typePart, std::string& modulePart);

private:
    static void EnsureInitialized();
    vexrt::Class* NameToTypeAt(vexrt::String* name, DebugContext* debugContext, int32_t depth);
    vexrt::Class* ResolveName(vexrt::String* name, DebugContext* debugContext, int32_t depth);
    vexrt::Class* ResolveCompositeName(const std::string& name, DebugContext* debugContext, int32_t depth);
};

} // namespace Parvex::Serialization

// Described once (Core/SharedInstances.cpp).
#define VX_TYPE_BINDER_SHARED_INSTANCES(X) X(Parvex::Serialization::ModuleMap)
VX_TYPE_BINDER_SHARED_INSTANCES(VX_INSTANCE_DESCRIBED_ELSEWHERE)

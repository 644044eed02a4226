#pragma once
// References to objects of classes other subsystems own, stored under the class's name.
#include <cstdint>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/TransferPPtr.h"
#include "Runtime/Utilities/CoreString.h"

// A reference to an object of a class another subsystem owns, stored under that class's
// name; resolves only to an object of that class.
template <class ClassName>
struct ClassNamedPPtr
{
    int32_t instanceID = 0;
    Object* Resolve() const;
};
struct Texture2DClassName
{
    static const char* Get() { return "Texture2D"; }
    static const RuntimeTypeInfo* Record() { return &TypeRecords::Texture2D; }
};
struct SpriteClassName
{
    static const char* Get() { return "Sprite"; }
    static const RuntimeTypeInfo* Record() { return &TypeRecords::Sprite; }
};
struct MaterialClassName
{
    static const char* Get() { return "Material"; }
    static const RuntimeTypeInfo* Record() { return &TypeRecords::Material; }
};
typedef ClassNamedPPtr<Texture2DClassName> Texture2DPPtr;
typedef ClassNamedPPtr<SpriteClassName> SpritePPtr;
typedef ClassNamedPPtr<MaterialClassName> MaterialPPtr;

template <class ClassName>
Object* ClassNamedPPtr<ClassName>::Resolve() const
{
    Object* object = DereferenceInstanceIDUntyped(instanceID);
    return object != nullptr && object->GetRuntimeType()->IsDerivedFrom(ClassName::Record()) ? object : nullptr;
}


template <class ClassName>
struct SerializeTraits<ClassNamedPPtr<ClassName>>
{
    static const char* GetTypeString(const void* = nullptr)
    {
        static const core::string name = core::string("PPtr<") + ClassName::Get() + ">";
        return name.c_str();
    }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return false; }
    template <class TransferFunction>
    static void Transfer(ClassNamedPPtr<ClassName>& data, TransferFunction& transfer)
    {
        PPtr<Object> reference(data.instanceID);
        SerializeTraits<PPtr<Object>>::Transfer(reference, transfer);
        data.instanceID = reference.GetInstanceID();
    }
};

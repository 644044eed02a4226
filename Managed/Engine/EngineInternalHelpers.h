// Engine-internal helpers of the core module: the rule attribute that names how a method's
// result type follows from its arguments, a plain object stack, and delegates made from methods.
#pragma once
#include <type_traits>
#include "Host/ManagedRuntime/CoreLib/CoreTypes.h"
#include "Host/ManagedRuntime/CoreLib/QueueStack.h"
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Host/ManagedRuntime/ManagedRuntime.h"

namespace VexalEngineInternal
{
namespace FieldAttr = vexrt::FieldAttr;
namespace MethodAttr = vexrt::MethodAttr;
namespace TypeAttr = vexrt::TypeAttr;

#define VX_VALUES_TypeInferenceRules(V) \
    V(TypeReferencedByFirstArgument, 0) \
    V(TypeReferencedBySecondArgument, 1) \
    V(ArrayOfTypeReferencedByFirstArgument, 2) \
    V(TypeOfFirstArgument, 3)
VX_ENUM(TypeInferenceRules, int32_t, "VexalEngineInternal", "TypeInferenceRules", "VexalEngine.CoreModule.dll")

#define VX_MEMBERS_TypeInferenceRuleAttribute(F, S, M, X) \
    F(vexrt::String*, _rule, FieldAttr::Private | FieldAttr::InitOnly) \
    M(".ctor", static_cast<void (TypeInferenceRuleAttribute::*)(TypeInferenceRules)>(&TypeInferenceRuleAttribute::Ctor), \
      MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (TypeInferenceRuleAttribute::*)(vexrt::String*)>(&TypeInferenceRuleAttribute::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("ToString", &TypeInferenceRuleAttribute::ToString, MethodAttr::Public | MethodAttr::Virtual)
class TypeInferenceRuleAttribute : public vexrt::Attribute
{
    VX_CLASS(TypeInferenceRuleAttribute, vexrt::Attribute, "VexalEngineInternal", "TypeInferenceRuleAttribute", "VexalEngine.CoreModule.dll",
             TypeAttr::Public | TypeAttr::Sealed)
    void Ctor(TypeInferenceRules rule) { Ctor(vexrt::Box(rule)->ToString()); } // the value's name
    void Ctor(vexrt::String* rule) { _rule = rule; }
    vexrt::String* ToString() override { return _rule; }
};

#define VX_MEMBERS_GenericStack(F, S, M, X) M(".ctor", &GenericStack::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class GenericStack : public vexrt::Stack<vexrt::Object*>
{
    VX_CLASS(GenericStack, vexrt::Stack<vexrt::Object*>, "VexalEngineInternal", "GenericStack", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Serializable)
    static constexpr int32_t kInitialCapacity = 10;
    void Ctor() { _array = vexrt::ArrayOf<vexrt::Object*>::New(kInitialCapacity); }
};

#define VX_MEMBERS_DelegateMethodTarget(F, S, M, X) \
    F(vexrt::Object*, m_Target, FieldAttr::Private) \
    F(vexrt::RuntimeMethodInfo*, m_Method, FieldAttr::Private)
// A delegate holds only a target and a plain function, so one made from a method keeps the real
// target and the method here and uses this object as its target.
class DelegateMethodTarget : public vexrt::Object
{
    VX_CLASS(DelegateMethodTarget, vexrt::Object, "VexalEngineInternal", "DelegateMethodTarget", "VexalEngine.CoreModule.dll",
             TypeAttr::NotPublic | TypeAttr::Sealed)
};

// Delegates of a C++ signature (vexrt::Func<R(A...)>) made from a reflected method: the method's
// parameters and result must be the signature's, an instance method needs a target of its class.
struct DelegateHelpers
{
    template <class D>
    static D* CreateDelegate(vexrt::RuntimeMethodInfo* method, vexrt::Object* type, vexrt::Object* firstArgument)
    {
        return Shape<D>::Create(method, type, firstArgument);
    }
    template <class D>
    static D* CreateDelegate(vexrt::Object* type, vexrt::RuntimeMethodInfo* method)
    {
        return Shape<D>::Create(method, type, nullptr);
    }
    // The method a delegate made here calls; null for one made from a C++ function, which has no
    // method record. A null delegate raises NullReferenceException.
    static vexrt::RuntimeMethodInfo* GetMethodInfo(vexrt::Delegate* callback);

private:
    static vexrt::Class* CheckedDelegateClass(vexrt::Object* type, vexrt::RuntimeMethodInfo* method, vexrt::Object* target, vexrt::Class* const* parameters,
                                              int32_t count, vexrt::Class* result);
    static DelegateMethodTarget* Bind(vexrt::RuntimeMethodInfo* method, vexrt::Object* target);
    static vexrt::Object* Call(vexrt::Object* bound, void** arguments);

    template <class T>
    static void* Slot(T& value)
    {
        if constexpr (std::is_pointer_v<T>)
            return const_cast<void*>(static_cast<const void*>(value));
        else
            return &value;
    }

    template <class D>
    struct Shape;
    template <class R, class... A>
    struct Shape<vexrt::Func<R(A...)>>
    {
        using D = vexrt::Func<R(A...)>;
        static D* Create(vexrt::RuntimeMethodInfo* method, vexrt::Object* type, vexrt::Object* target)
        {
            vexrt::Class* const parameters[] = {vexrt::ClassOf<A>()..., nullptr};
            vexrt::Class* klass = CheckedDelegateClass(type, method, target, parameters, int32_t(sizeof...(A)), vexrt::ClassOf<R>());
            return D::Create(Bind(method, target), &Run, klass);
        }
        static R Run(vexrt::Object* bound, A... args)
        {
            void* arguments[] = {Slot(args)..., nullptr};
            vexrt::Object* result = Call(bound, arguments);
            if constexpr (std::is_void_v<R>)
                (void)result;
            else if constexpr (std::is_pointer_v<R>)
                return static_cast<R>(result);
            else
                return vexrt::UnboxAs<R>(result);
        }
    };
};

} // namespace VexalEngineInternal

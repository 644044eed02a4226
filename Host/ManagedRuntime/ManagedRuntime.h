// The managed-code runtime: managed objects over the conservative collector, their metadata,
// handles, exceptions, internal calls, threads, delegates, coroutines and generic instances.
/*

Design
- Object model. A managed object is a C++ object derived from vexrt::Object, allocated in
  collected memory: vtable pointer at 0, class record at 8, fields from 16. Managed virtual
  methods are C++ virtuals. A value type is a plain struct; boxed, it sits 16 bytes into an
  object. Arrays (ArrayOf<T>) keep their length at 24 and elements from 32; strings their
  length at 16 and UTF-16 from 20. Objects are created zeroed without running anything
  (New<T>, NewObject); the managed constructor is an ordinary method named ".ctor", and a
  ".cctor" method runs once before the first instance. So managed classes write no C++
  constructors, destructors or default member initialisers.
- What the collector sees. It scans collected memory, stacks of attached threads and the
  program's static data. It does not see malloc memory (std::string, std::vector,
  std::function, anything from the engine's operator new), thread-local storage or in-flight
  C++ exceptions. Managed objects therefore keep managed references only in declared fields,
  and native code keeps them only through handles (Handle<T>, NewHandle) or on the stack.
- Handles. Strong (and pinned, the same: nothing moves) keep the object; weak reads null once
  the object is unreachable, before its finalizer runs. Any thread may read them.
- Exceptions. Raise(e) throws ManagedException, which holds e through a strong handle. Every
  invoker catches it (and any other C++ exception) and fills the caller's exception slot, so
  nothing crosses an invoker boundary as a C++ exception.
- Metadata. Each class lists its members once, in a macro named VX_MEMBERS_<Class>(F, S, M, X):
  F instance fields, S static fields, M methods, X extras (interfaces, attributes, nesting,
  generic instance). The class body then says VX_CLASS(...) (VX_STRUCT for value types,
  VX_INTERFACE, VX_ENUM at namespace scope), which emits the members and a describe function
  that the build's registration runs, entering the class in its image:

    #define VX_MEMBERS_Spinner(F, S, M, X) \
        F(float, speed, FieldAttr::Public) \
        F(vexrt::String*, label, FieldAttr::Public) \
        S(Spinner*, s_Last, FieldAttr::Private) \
        M(".ctor", &Spinner::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
        M("Spin", &Spinner::Spin, MethodAttr::Public | MethodAttr::Virtual)
    class Spinner : public Behaviour
    {
        VX_CLASS(Spinner, Behaviour, "", "Spinner", "Game.dll", TypeAttr::Public)
        void Ctor() { speed = 1; }
        virtual float Spin(float dt) { return speed * dt; }
    };

  Invokers come from the member pointers: arguments arrive as in the engine's argument array
  (values by address, references as themselves) and value results come boxed.
- Interfaces are not C++ bases (a second vtable pointer would sit where the fields start):
  an interface is a struct of dispatch functions taking the receiver first, and each class
  lists X(vexrt::Implements<I>), which stores I::kTableFor<Class> in its class record.
- Generics are C++ templates. A template naming X(vexrt::GenericInstanceOf<&Definition, T>)
  registers each instantiation the program uses; MakeGenericType finds them at run time
  and raises NotSupportedException for one that was never compiled.
- Coroutines return vexrt::Coroutine; their frames are collected memory held by the
  CoroutineEnumerator they produce. Delegates hold a target and a plain function, never a
  C++ closure.
- Threads call AttachCurrentThread (or hold a ThreadAttachScope) before touching managed
  objects; finalizers run at RunPendingFinalizers or on the finalizer thread.
- Class records are filled by the build's generated registration (RegisterBuild, first thing
  in main): each library's Register<Library>() describes the classes its headers declare.
  Classes no list can name (template instances, classes declared in a source file) link
  themselves as the program loads and are described by the same registration; ClassOf
  describes a class on first use too, so a class is complete before anything reads it.
*/
#pragma once
#include "Host/ManagedRuntime/Collections.h"
#include "Host/ManagedRuntime/Delegates.h"
#include "Host/ManagedRuntime/Describe.h"
#include "Host/ManagedRuntime/Exceptions.h"
#include "Host/ManagedRuntime/Handles.h"
#include "Host/ManagedRuntime/InternalCalls.h"
#include "Host/ManagedRuntime/Metadata.h"
#include "Host/ManagedRuntime/Object.h"
#include "Host/ManagedRuntime/Runtime.h"

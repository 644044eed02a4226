// Script classes of the component query tests, in "ComponentQueryTests.dll": an interface, a
// script implementing it, one deriving from that, and an unrelated script.
#pragma once
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Scripting/Tests/FakeEngineAssemblies.h"

namespace componentquerytests
{
using namespace vexrt;
using Object = vexrt::Object;

struct IJumperTable
{
    void (*Jump)(Object* self);
};
#define VX_MEMBERS_IJumper(F, S, M, X) M("Jump", &IJumper::Jump, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
struct IJumper
{
    using VTable = IJumperTable;
    VX_INTERFACE(IJumper, "Game", "IJumper", "ComponentQueryTests.dll")
    static void Jump(Object* self) { TableOf(self)->Jump(self); }
    template <class T>
    static constexpr VTable kTableFor = {[](Object* o) { static_cast<T*>(o)->Jump(); }};
};

#define VX_MEMBERS_Jumper(F, S, M, X) \
    M("Jump", &Jumper::Jump, MethodAttr::Public | MethodAttr::Virtual) \
    X(vexrt::Implements<IJumper>)
class Jumper : public fakeengine::MonoBehaviour
{
    VX_CLASS(Jumper, fakeengine::MonoBehaviour, "Game", "Jumper", "ComponentQueryTests.dll", TypeAttr::Public)
    void Jump() {}
};

#define VX_MEMBERS_HighJumper(F, S, M, X)
class HighJumper : public Jumper
{
    VX_CLASS(HighJumper, Jumper, "Game", "HighJumper", "ComponentQueryTests.dll", TypeAttr::Public)
};

#define VX_MEMBERS_Walker(F, S, M, X)
class Walker : public fakeengine::MonoBehaviour
{
    VX_CLASS(Walker, fakeengine::MonoBehaviour, "Game", "Walker", "ComponentQueryTests.dll", TypeAttr::Public)
};
// Shaped like a managed List: items array, size, version first.
#define VX_MEMBERS_ResultList(F, S, M, X) \
    F(void*, m_Items, FieldAttr::Private) \
    F(int32_t, m_Size, FieldAttr::Private) \
    F(int32_t, m_Version, FieldAttr::Private)
class ResultList : public Object
{
    VX_CLASS(ResultList, Object, "Game", "ResultList", "ComponentQueryTests.dll", TypeAttr::Public)
};
} // namespace componentquerytests

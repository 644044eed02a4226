// Managed classes the runtime tests declare, as later managed code will.
#pragma once
#include "Host/ManagedRuntime/ManagedRuntime.h"

namespace rttest
{
using namespace vexrt;

#define VX_MEMBERS_TestAttribute(F, S, M, X)
class TestAttribute : public Object
{
    VX_CLASS(TestAttribute, Object, "Tests", "TestAttribute", "Tests.dll", TypeAttr::Public)
};

#define VX_MEMBERS_Vec2(F, S, M, X) \
    F(float, x, FieldAttr::Public) \
    F(float, y, FieldAttr::Public) \
    M("Dot", &Vec2::Dot, MethodAttr::Public)
struct Vec2
{
    VX_STRUCT(Vec2, "Tests", "Vec2", "Tests.dll", TypeAttr::Public)
    float Dot(Vec2 o) const { return x * o.x + y * o.y; }
};

#define VX_VALUES_Mode(V) V(Off, 0) V(On, 1) V(Auto, 5)
VX_ENUM(Mode, int32_t, "Tests", "Mode", "Tests.dll")

#define VX_MEMBERS_Node(F, S, M, X) \
    F(void*, m_CachedPtr, FieldAttr::Private) \
    F(int32_t, value, FieldAttr::Public) \
    F(Node*, next, FieldAttr::Public) \
    F(String*, label, FieldAttr::Public | FieldAttr::NotSerialized, TestAttribute) \
    F(Vec2, position, FieldAttr::Public) \
    F(Mode, mode, FieldAttr::Public) \
    S(Node*, s_Root, FieldAttr::Public) \
    S(int32_t, s_Constructed, FieldAttr::Public) \
    M(".ctor", &Node::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("Add", &Node::Add, MethodAttr::Public | MethodAttr::Virtual) \
    M("Scale", &Node::Scale, MethodAttr::Public | MethodAttr::Static) \
    M("Fail", &Node::Fail, MethodAttr::Public) \
    M("Swap", &Node::Swap, MethodAttr::Public | MethodAttr::Static) \
    X(vexrt::WithAttribute<TestAttribute>)
class Node : public Object
{
    VX_CLASS(Node, Object, "Tests", "Node", "Tests.dll", TypeAttr::Public)
    void Ctor()
    {
        value = 7;
        s_Constructed++;
    }
    virtual int32_t Add(int32_t a, Node* other) { return value + a + (other ? other->value : 0); }
    static Vec2 Scale(Vec2 v, float k) { return Vec2{v.x * k, v.y * k}; }
    String* Fail(String* message) { Raise<InvalidOperationException>(message ? "with message" : nullptr); }
    static void Swap(int32_t& a, int32_t& b) { std::swap(a, b); }
    int32_t Plus(int32_t a) { return value + a; }
};

#define VX_MEMBERS_DerivedNode(F, S, M, X) \
    F(int32_t, extra, FieldAttr::Public) \
    M("Add", &DerivedNode::Add, MethodAttr::Public | MethodAttr::Virtual) \
    X(vexrt::NestedIn<Node>)
class DerivedNode : public Node
{
    VX_CLASS(DerivedNode, Node, "", "Inner", "Tests.dll", TypeAttr::NestedPublic)
    int32_t Add(int32_t a, Node* other) override { return 1000 + a; }
};

// A value holding a reference, kept in an object's field and in a static.
#define VX_MEMBERS_NodeLink(F, S, M, X) \
    F(int32_t, weight, FieldAttr::Public) \
    F(Node*, node, FieldAttr::Public)
struct NodeLink
{
    VX_STRUCT(NodeLink, "Tests", "NodeLink", "Tests.dll", TypeAttr::Public)
};
#define VX_MEMBERS_LinkHolder(F, S, M, X) \
    S(NodeLink, s_Link, FieldAttr::Public) \
    F(int32_t, count, FieldAttr::Public) \
    F(NodeLink, link, FieldAttr::Public)
class LinkHolder : public Object
{
    VX_CLASS(LinkHolder, Object, "Tests", "LinkHolder", "Tests.dll", TypeAttr::Public)
};

// Counts finalizer runs; may resurrect itself once into a static.
#define VX_MEMBERS_Finalizable(F, S, M, X) \
    S(int32_t, s_Finalized, FieldAttr::Public) \
    S(Finalizable*, s_Resurrected, FieldAttr::Public) \
    F(bool, resurrect, FieldAttr::Public)
class Finalizable : public Object
{
    VX_CLASS(Finalizable, Object, "Tests", "Finalizable", "Tests.dll", TypeAttr::Public)
    void Finalize() override
    {
        s_Finalized++;
        if (resurrect)
            s_Resurrected = this;
    }
};

#define VX_MEMBERS_Abstract(F, S, M, X)
class Abstract : public Object
{
    VX_CLASS(Abstract, Object, "Tests", "Abstract", "Tests.dll", TypeAttr::Public | TypeAttr::Abstract)
    virtual void Run() = 0;
};

#define VX_MEMBERS_Counter(F, S, M, X) \
    F(int32_t, count, FieldAttr::Public) \
    F(Object*, payload, FieldAttr::Public) \
    X(vexrt::Implements<IEnumerator>)
// Enumerates count down to zero through the interface table.
class Counter : public Object
{
    VX_CLASS(Counter, Object, "Tests", "Counter", "Tests.dll", TypeAttr::Public)
    bool MoveNext() { return count-- > 0; }
    Object* get_Current() { return payload; }
    void Reset() {}
};

#define VX_MEMBERS_DisposableCounter(F, S, M, X) \
    F(int32_t, disposed, FieldAttr::Public) \
    X(vexrt::Implements<IDisposable>)
// Enumerates through the table its base supplies and adds an interface of its own.
class DisposableCounter : public Counter
{
    VX_CLASS(DisposableCounter, Counter, "Tests", "DisposableCounter", "Tests.dll", TypeAttr::Public)
    void Dispose() { ++disposed; }
};

VX_GENERIC_DEFINITION(HolderDefinition, "Tests", "Holder`1", "Tests.dll", TypeAttr::Public)
template <class T>
class Holder : public Object
{
#define VX_MEMBERS_Holder(F, S, M, X) \
    F(T, item, FieldAttr::Public) \
    X(vexrt::GenericInstanceOf<&HolderDefinition, T>)
    VX_CLASS(Holder, Object, "Tests", "Holder`1", "Tests.dll", TypeAttr::Public)
};

} // namespace rttest

// Expression trees of the core library (System.Linq.Expressions), as far as callers walk them:
// the node type and the member-access node over the member it reads and what it reads it from.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Reflection.h"

namespace vexrt
{
#define VX_VALUES_ExpressionType(V) V(Constant, 9) V(Lambda, 18) V(MemberAccess, 23) V(Parameter, 38)
VX_ENUM(ExpressionType, int32_t, "System.Linq.Expressions", "ExpressionType", "System.Core.dll")

#define VX_MEMBERS_Expression(F, S, M, X) \
    M("get_NodeType", &Expression::get_NodeType, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName)
class Expression : public Object
{
    VX_CLASS(Expression, Object, "System.Linq.Expressions", "Expression", "System.Core.dll", TypeAttr::Public | TypeAttr::Abstract)
    virtual ExpressionType get_NodeType() = 0;
};

// A field or property read: `expression` is what it is read from (null for a static member).
#define VX_MEMBERS_MemberExpression(F, S, M, X) \
    F(Expression*, expression, FieldAttr::Private | FieldAttr::InitOnly) \
    F(MemberInfo*, member, FieldAttr::Private | FieldAttr::InitOnly) \
    M("get_Expression", &MemberExpression::get_Expression, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_Member", &MemberExpression::get_Member, MethodAttr::Public | MethodAttr::SpecialName)
class MemberExpression : public Expression
{
    VX_CLASS(MemberExpression, Expression, "System.Linq.Expressions", "MemberExpression", "System.Core.dll", TypeAttr::Public)
    static MemberExpression* Make(Expression* from, MemberInfo* read)
    {
        if (!read)
            RaiseArgumentNull("member");
        auto* node = New<MemberExpression>();
        node->expression = from;
        node->member = read;
        return node;
    }
    ExpressionType get_NodeType() override { return ExpressionType::MemberAccess; }
    Expression* get_Expression() { return expression; }
    MemberInfo* get_Member() { return member; }
};

// A constant value, where a chain of member reads starts from a captured object.
#define VX_MEMBERS_ConstantExpression(F, S, M, X) \
    F(Object*, value, FieldAttr::Private | FieldAttr::InitOnly) \
    M("get_Value", &ConstantExpression::get_Value, MethodAttr::Public | MethodAttr::SpecialName)
class ConstantExpression : public Expression
{
    VX_CLASS(ConstantExpression, Expression, "System.Linq.Expressions", "ConstantExpression", "System.Core.dll", TypeAttr::Public)
    static ConstantExpression* Make(Object* constant)
    {
        auto* node = New<ConstantExpression>();
        node->value = constant;
        return node;
    }
    ExpressionType get_NodeType() override { return ExpressionType::Constant; }
    Object* get_Value() { return value; }
};
} // namespace vexrt

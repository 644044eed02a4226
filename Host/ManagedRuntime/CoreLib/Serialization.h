// The core library's pieces of the platform's object-serialization protocol: the streaming
// context handed to values that store themselves, and the converter they read values back with.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Convert.h"

namespace vexrt
{

#define VX_MEMBERS_StreamingContext(F, S, M, X) \
    F(Object*, m_additionalContext, FieldAttr::Private) \
    F(int32_t, m_state, FieldAttr::Private)
struct StreamingContext
{
    VX_STRUCT(StreamingContext, "System.Runtime.Serialization", "StreamingContext", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)
    // The state word's "All" value, which a default context carries.
    static constexpr int32_t kAll = 255;
    static StreamingContext Create(int32_t state = kAll, Object* additional = nullptr)
    {
        StreamingContext c{};
        c.m_state = state;
        c.m_additionalContext = additional;
        return c;
    }
    int32_t get_State() const { return m_state; }
    Object* get_Context() const { return m_additionalContext; }
};

#define VX_MEMBERS_FormatterConverter(F, S, M, X)
// Converts stored values to the types their readers ask for, by the IConvertible rules.
class FormatterConverter : public Object
{
    VX_CLASS(FormatterConverter, Object, "System.Runtime.Serialization", "FormatterConverter", "mscorlib.dll", TypeAttr::Public)
    static FormatterConverter* Create() { return New<FormatterConverter>(); }
    // Null value: ArgumentNullException.
    Object* Convert(Object* value, Class* type);
};

} // namespace vexrt

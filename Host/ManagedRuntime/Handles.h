// GC handles: how native code holds managed objects the collector cannot see it holding.
#pragma once
#include <cstdint>
#include "Host/ManagedRuntime/Object.h"

namespace vexrt
{

enum class HandleType : uint32_t
{
    Weak = 1, // reads null once the object is unreachable, before its finalizer runs
    Strong = 2,
    Pinned = 3, // objects never move, so pinned is strong
};

// 0 is never a valid handle. Handles are safe to create, read and free from any attached thread.
uint32_t NewHandle(Object* target, HandleType type);
Object* HandleTarget(uint32_t handle);
HandleType HandleTypeOf(uint32_t handle);
void FreeHandle(uint32_t handle);
uint32_t LiveHandleCount();

// Owns one handle; move-only. For native members that keep a managed object.
template <class T>
class Handle
{
public:
    Handle() = default;
    explicit Handle(T* target, HandleType type = HandleType::Strong)
        : m_Handle(target ? NewHandle(target, type) : 0) {}
    Handle(Handle&& other) noexcept : m_Handle(other.m_Handle) { other.m_Handle = 0; }
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other)
        {
            Reset();
            m_Handle = other.m_Handle;
            other.m_Handle = 0;
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Reset(); }

    T* Get() const { return m_Handle ? static_cast<T*>(HandleTarget(m_Handle)) : nullptr; }
    void Reset()
    {
        if (m_Handle)
            FreeHandle(m_Handle);
        m_Handle = 0;
    }
    uint32_t Raw() const { return m_Handle; }

private:
    uint32_t m_Handle = 0;
};

} // namespace vexrt

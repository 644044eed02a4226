#pragma once
// Holds a fake in one of the core's module slots (a Get/Set pair) for the scope and gives the
// slot back to its previous holder at the end, as ScopedSlotInstall does for a Slot.
template <class T, T* (*Get)(), void (*Set)(T*)>
class ScopedModuleInstall
{
public:
    explicit ScopedModuleInstall(T* module) : m_Previous(Get()) { Set(module); }
    ~ScopedModuleInstall() { Set(m_Previous); }
    ScopedModuleInstall(const ScopedModuleInstall&) = delete;
    ScopedModuleInstall& operator=(const ScopedModuleInstall&) = delete;

private:
    T* m_Previous;
};

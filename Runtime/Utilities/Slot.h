#pragma once
// The one way a lower layer reaches a service that a higher layer provides. The lower
// side declares the interface and a Slot for it; the owner installs itself once while it
// initialises and uninstalls when it shuts down; tests put fakes in with ScopedSlotInstall,
// which hands the slot back to whoever held it before. Every slot of the process is on
// one list, so start-up can report which expected services are installed and which are
// absent. A Slot<Interface> holds an Interface*; a Slot<R(Args...)> holds a function
// pointer. Slots live at namespace scope and are filled by initialisation code, never by
// static initialisers.
#include <atomic>
#include <cstdint>

enum class SlotUse : uint8_t
{
    // The player is incomplete without it; start-up reports it when absent.
    kExpected,
    // Absent is a normal state: a seam only tests or a setting fill.
    kOptional,
};

class SlotBase
{
public:
    SlotBase(const SlotBase&) = delete;
    SlotBase& operator=(const SlotBase&) = delete;

    const char* Name() const { return m_Name; }
    SlotUse Use() const { return m_Use; }
    bool IsInstalled() const { return m_Installed.load(std::memory_order_acquire); }

    // Every slot constructed so far, newest first.
    static const SlotBase* First();
    const SlotBase* Next() const { return m_Next; }

protected:
    SlotBase(const char* name, SlotUse use);
    ~SlotBase();
    // Reports an install over a different owner; the first owner keeps the slot.
    static void ReportSecondInstall(const char* name);

    std::atomic<bool> m_Installed{false};

private:
    const char* m_Name;
    SlotUse m_Use;
    SlotBase* m_Next = nullptr;
};

namespace slot_detail
{
template <class T>
struct Held
{
    using Pointer = T*;
};
template <class R, class... Args>
struct Held<R(Args...)>
{
    using Pointer = R (*)(Args...);
};
}

template <class T>
class Slot : public SlotBase
{
public:
    using Pointer = typename slot_detail::Held<T>::Pointer;

    explicit Slot(const char* name, SlotUse use = SlotUse::kExpected) : SlotBase(name, use) {}

    Pointer Get() const { return m_Value.load(std::memory_order_acquire); }

    // Installing the owner that already holds the slot is harmless; any other owner is
    // refused (false) until the holder uninstalls.
    bool Install(Pointer owner)
    {
        Pointer expected = nullptr;
        if (owner == nullptr || m_Value.compare_exchange_strong(expected, owner, std::memory_order_acq_rel))
        {
            if (owner != nullptr)
                m_Installed.store(true, std::memory_order_release);
            return owner != nullptr;
        }
        if (expected == owner)
            return true;
        ReportSecondInstall(Name());
        return false;
    }

    // Empties the slot if `owner` holds it (a shutting-down owner never evicts its successor).
    void Uninstall(Pointer owner)
    {
        Pointer expected = owner;
        if (m_Value.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel))
            m_Installed.store(false, std::memory_order_release);
    }

    // Whoever holds it, gone; for the shut-down of a whole layer.
    void Clear() { Replace(nullptr); }

    // Puts `value` in regardless of the holder and returns the holder; the scoped form's tool.
    Pointer Replace(Pointer value)
    {
        Pointer previous = m_Value.exchange(value, std::memory_order_acq_rel);
        m_Installed.store(value != nullptr, std::memory_order_release);
        return previous;
    }

private:
    std::atomic<Pointer> m_Value{nullptr};
};

// Holds `value` in the slot for the scope (null empties it) and gives the slot back to its
// previous holder at the end.
template <class T>
class ScopedSlotInstall
{
public:
    ScopedSlotInstall(Slot<T>& slot, typename Slot<T>::Pointer value) : m_Slot(slot), m_Previous(slot.Replace(value)) {}
    ~ScopedSlotInstall() { m_Slot.Replace(m_Previous); }
    ScopedSlotInstall(const ScopedSlotInstall&) = delete;
    ScopedSlotInstall& operator=(const ScopedSlotInstall&) = delete;

private:
    Slot<T>& m_Slot;
    typename Slot<T>::Pointer m_Previous;
};

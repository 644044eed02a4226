#pragma once
// A plain call to a provider in the caller's own library (or below it) that a test can send
// elsewhere for a scope: to a fake, or to none. Outside such a scope the provider is called.
template <class F>
class ScopedTestHook;

template <class F>
class TestHook
{
public:
    F* Resolve(F* provider) const { return m_Replaced ? m_Fake : provider; }

private:
    friend class ScopedTestHook<F>;
    F* m_Fake = nullptr;
    bool m_Replaced = false;
};

template <class F>
class ScopedTestHook
{
public:
    ScopedTestHook(TestHook<F>& hook, F* fake) : m_Hook(hook), m_PreviousFake(hook.m_Fake), m_PreviousReplaced(hook.m_Replaced)
    {
        hook.m_Fake = fake;
        hook.m_Replaced = true;
    }
    ~ScopedTestHook()
    {
        m_Hook.m_Fake = m_PreviousFake;
        m_Hook.m_Replaced = m_PreviousReplaced;
    }
    ScopedTestHook(const ScopedTestHook&) = delete;
    ScopedTestHook& operator=(const ScopedTestHook&) = delete;

private:
    TestHook<F>& m_Hook;
    F* m_PreviousFake;
    bool m_PreviousReplaced;
};

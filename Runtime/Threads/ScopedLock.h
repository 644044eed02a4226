#pragma once
// One scope guard shape for every lock: acquires in its constructor, releases
// in its destructor.
template <typename Lock, void (Lock::*Acquire)(), void (Lock::*Release)()>
class ScopedLock
{
public:
    explicit ScopedLock(Lock& lock) : m_Lock(&lock) { (m_Lock->*Acquire)(); }
    ~ScopedLock() { (m_Lock->*Release)(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    Lock* m_Lock;
};

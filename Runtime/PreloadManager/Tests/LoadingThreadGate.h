#pragma once
// Holds a preload manager's loading thread at its first pass until Open(), so the frame that
// starts the thread cannot find anything performed yet; once open it stays open. Destroy it
// only while the thread is not between passes' callbacks (idle, performing or held).
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Threads/Semaphore.h"

class LoadingThreadGate
{
public:
    explicit LoadingThreadGate(PreloadManager& manager) : m_Manager(manager) { m_Manager.loadingThreadPass.Register(&Pass, this); }
    ~LoadingThreadGate() { m_Manager.loadingThreadPass.Unregister(&Pass, this); }
    LoadingThreadGate(const LoadingThreadGate&) = delete;
    LoadingThreadGate& operator=(const LoadingThreadGate&) = delete;

    void Open() { m_Open.Signal(); }

private:
    static void Pass(const void* self)
    {
        Semaphore& open = static_cast<const LoadingThreadGate*>(self)->m_Open;
        open.Wait();
        open.Signal();
    }

    PreloadManager& m_Manager;
    mutable Semaphore m_Open;
};

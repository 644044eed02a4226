#pragma once
// The process-wide first-in, first-out queue of GUI input events, filled by the shell and
// the touch-to-mouse simulation, drained by the GUI manager and scripts, emptied every frame.
#include <deque>
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Memory/LabelledSTLAllocator.h"

class GUIEventManager
{
public:
    // Drops the types that never travel through the queue.
    void QueueEvent(const InputEvent& event);
    // False on an empty queue (target untouched); else moves the oldest event into `target`.
    bool PopEvent(InputEvent& target);
    int GetEventCount() const { return int(m_Events.size()); }
    // 0 is the oldest; the caller keeps 0 <= index < count.
    const InputEvent& GetEventAt(int index) const { return m_Events[size_t(index)]; }
    void RemoveEventAt(int index);
    // Newest queued event of the display, or null.
    const InputEvent* FindLastEventOfDisplay(int display) const;
    void Clear() { m_Events.clear(); }

private:
    std::deque<InputEvent, LabelledSTLAllocator<InputEvent, kMemInputId>> m_Events;
};

GUIEventManager& GetGUIEventManager();

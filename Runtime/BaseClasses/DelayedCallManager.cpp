#include "Runtime/BaseClasses/DelayedCallManager.h"
#include <algorithm>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"

VX_IMPLEMENT_OBJECT(DelayedCallManager, DelayedCallManager, kTypeFlagsNone);

namespace
{

double ClockForMode(uint32_t mode)
{
    const TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        return 0;
    const bool fixed = (mode & DelayedCallFixedFrameRate) != 0;
    const bool dynamic = (mode & DelayedCallDynamicFrameRate) != 0;
    if (fixed && dynamic)
        return std::min(time->GetFixedTime().time, time->GetDynamicTime().time);
    if (fixed)
        return time->GetFixedTime().time;
    if (dynamic)
        return time->GetDynamicTime().time;
    return time->GetActiveTime().time;
}

int32_t CurrentFrame()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetFrameCount() : 0;
}

int DestroyDelayedObject(Object* object, void*)
{
    if (DestroyObjectHighLevelFunction* destroy = gDestroyObjectHighLevel.Get())
        destroy(object, false);
    else
        DeleteObjectInternal(object);
    return 0;
}
}

Slot<DestroyObjectHighLevelFunction> gDestroyObjectHighLevel("DestroyObjectHighLevel");

DelayedCallManager& GetDelayedCallManager() { return static_cast<DelayedCallManager&>(GetGlobalManager(kDelayedCallManagerSlot)); }
DelayedCallManager* GetDelayedCallManagerPtr() { return static_cast<DelayedCallManager*>(GetGlobalManagerPtr(kDelayedCallManagerSlot)); }

DelayedCallManager::DelayedCallManager(MemLabelId label, CreationMode mode) : GlobalGameManager(label, mode), m_NextIterator(m_Queue.end()) {}

DelayedCallManager::~DelayedCallManager() = default;

void DelayedCallManager::CleanupBeforeDestroy()
{
    ClearAll();
    GlobalGameManager::CleanupBeforeDestroy();
}

void DelayedCallManager::CallDelayed(DelayedCallFunction* callback, int32_t objectInstanceID, void* userData, DelayedCallCleanupFunction* cleanup, uint32_t mode, float delay, float repeatRate)
{
    DelayedCall call;
    call.time = double(delay) + ClockForMode(mode);
    call.frame = (mode & DelayedCallWaitOneFrame) ? CurrentFrame() + 1 : -1;
    call.repeatRate = repeatRate;
    call.repeat = repeatRate != 0.0f;
    call.userData = userData;
    call.callback = callback;
    call.cleanup = cleanup;
    call.objectInstanceID = objectInstanceID;
    call.mode = mode;
    call.timestamp = m_UpdateCounter;
    m_Queue.insert(call);
}

template <class Match>
void DelayedCallManager::CancelMatching(Match match)
{
    for (Queue::iterator it = m_Queue.begin(); it != m_Queue.end();)
    {
        if (!match(*it))
        {
            ++it;
            continue;
        }
        if (it == m_NextIterator)
            ++m_NextIterator;
        DelayedCall call = *it;
        it = m_Queue.erase(it);
        if (call.cleanup)
            call.cleanup(call.userData);
    }
}

void DelayedCallManager::CancelCallDelayed(int32_t objectInstanceID, DelayedCallFunction* callback, DelayedCallCompareFunction* compare, void* compareData)
{
    CancelMatching([&](const DelayedCall& c) {
        return c.objectInstanceID == objectInstanceID && c.callback == callback && (compare == nullptr || compare(c.userData, compareData));
    });
}

void DelayedCallManager::CancelCallDelayed2(int32_t objectInstanceID, DelayedCallFunction* first, DelayedCallFunction* second)
{
    CancelMatching([&](const DelayedCall& c) { return c.objectInstanceID == objectInstanceID && (c.callback == first || c.callback == second); });
}

bool DelayedCallManager::HasDelayedCall(int32_t objectInstanceID, DelayedCallFunction* callback, DelayedCallCompareFunction* compare, void* compareData) const
{
    for (const DelayedCall& c : m_Queue)
        if (c.objectInstanceID == objectInstanceID && c.callback == callback && (compare == nullptr || compare(c.userData, compareData)))
            return true;
    return false;
}

void DelayedCallManager::Update(uint32_t mask)
{
    const TimeManager* timeManager = GetTimeManagerPtr();
    const double now = timeManager ? timeManager->GetActiveTime().time : 0;
    const int32_t frame = timeManager ? timeManager->GetFrameCount() : 0;
    ++m_UpdateCounter;

    Queue::iterator it = m_Queue.begin();
    while (it != m_Queue.end() && !(it->time > now))
    {
        m_NextIterator = std::next(it);
        const DelayedCall& call = *it;
        if ((call.mode & mask) == 0 || call.timestamp == m_UpdateCounter || call.frame > frame)
        {
            it = m_NextIterator;
            continue;
        }

        Object* object = Object::IDToPointer(call.objectInstanceID);
        if (object == nullptr)
        {
            DelayedCall gone = call;
            m_Queue.erase(it);
            if (gone.cleanup)
                gone.cleanup(gone.userData);
        }
        else if (call.repeat)
        {
            DelayedCall next = call;
            next.time += double(next.repeatRate);
            if (next.mode & DelayedCallWaitOneFrame)
                next.frame = frame + 1;
            m_Queue.insert(next);
            m_Queue.erase(it);
            next.callback(object, next.userData);
        }
        else
        {
            DelayedCall once = call;
            m_Queue.erase(it);
            if (once.callback(object, once.userData) == 1 && once.cleanup)
                once.cleanup(once.userData);
        }
        it = m_NextIterator;
    }
    m_NextIterator = m_Queue.end();
}

void DelayedCallManager::ClearAll()
{
    while (!m_Queue.empty())
    {
        // Out of the queue before its callback runs, so nothing the callback cancels
        // can release this record a second time.
        DelayedCall call = *m_Queue.begin();
        m_Queue.erase(m_Queue.begin());
        if (call.mode & DelayedCallRunOnShutdown)
            if (Object* object = Object::IDToPointer(call.objectInstanceID))
                call.callback(object, call.userData);
        if (call.cleanup)
            call.cleanup(call.userData);
    }
    m_NextIterator = m_Queue.end();
}

void DestroyObjectDelayed(Object* object, float seconds)
{
    const uint32_t mode = DelayedCallFixedFrameRate | DelayedCallDynamicFrameRate | DelayedCallRunOnShutdown;
    if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
        manager->CallDelayed(&DestroyDelayedObject, object ? object->GetInstanceID() : 0, nullptr, nullptr, mode, seconds, 0.0f);
}

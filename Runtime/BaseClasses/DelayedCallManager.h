#pragma once
// The global manager that runs a callback for an object after a delay, once or
// repeatedly, at the player-loop stages named by each call's mode.
#include <cstdint>
#include <set>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Memory/LabelledSTLAllocator.h"
#include "Runtime/Utilities/Slot.h"

typedef int DelayedCallFunction(Object* object, void* userData);
typedef void DelayedCallCleanupFunction(void* userData);
typedef bool DelayedCallCompareFunction(void* userData, void* compareData);

enum DelayedCallMode : uint32_t
{
    DelayedCallFixedFrameRate = 1,
    DelayedCallDynamicFrameRate = 2,
    DelayedCallStartupFrame = 4,
    DelayedCallWaitOneFrame = 8,
    DelayedCallAfterSceneLoad = 16,
    DelayedCallStage32 = 32,
    DelayedCallRunOnShutdown = 64,
};

struct DelayedCall
{
    double time;
    int32_t frame;
    float repeatRate;
    bool repeat;
    void* userData;
    DelayedCallFunction* callback;
    DelayedCallCleanupFunction* cleanup;
    int32_t objectInstanceID;
    uint32_t mode;
    int32_t timestamp;

    bool operator<(const DelayedCall& other) const { return time < other.time; }
};

class DelayedCallManager : public GlobalGameManager
{
    VX_DECLARE_OBJECT(DelayedCallManager, GlobalGameManager)
public:
    DelayedCallManager(MemLabelId label, CreationMode mode);
    ~DelayedCallManager() override;

    void CleanupBeforeDestroy() override;
    virtual void Update(uint32_t mask);

    void CallDelayed(DelayedCallFunction* callback, int32_t objectInstanceID, void* userData, DelayedCallCleanupFunction* cleanup, uint32_t mode, float delay, float repeatRate);
    void CancelCallDelayed(int32_t objectInstanceID, DelayedCallFunction* callback, DelayedCallCompareFunction* compare, void* compareData);
    void CancelCallDelayed2(int32_t objectInstanceID, DelayedCallFunction* first, DelayedCallFunction* second);
    bool HasDelayedCall(int32_t objectInstanceID, DelayedCallFunction* callback, DelayedCallCompareFunction* compare, void* compareData) const;
    void ClearAll();

    size_t GetQueuedCallCount() const { return m_Queue.size(); }

private:
    // Equal times keep the order of queuing: a multiset inserts after its equals.
    typedef std::multiset<DelayedCall, std::less<DelayedCall>, LabelledSTLAllocator<DelayedCall, kMemManagerId>> Queue;

    template <class Match>
    void CancelMatching(Match match);

    Queue m_Queue;
    Queue::iterator m_NextIterator;
    int32_t m_UpdateCounter = 0;
};

DelayedCallManager& GetDelayedCallManager();
DelayedCallManager* GetDelayedCallManagerPtr();

// Destroys an object after `seconds`, even when the run ends before.
void DestroyObjectDelayed(Object* object, float seconds);

// The checked destroy of the scene system; null until it installs itself (then the
// object is deleted plainly).
typedef void DestroyObjectHighLevelFunction(Object* object, bool forceDestroy);
extern Slot<DestroyObjectHighLevelFunction> gDestroyObjectHighLevel;
inline DestroyObjectHighLevelFunction* GetDestroyObjectHighLevelFunction() { return gDestroyObjectHighLevel.Get(); }

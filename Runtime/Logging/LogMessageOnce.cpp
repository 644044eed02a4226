#include <new>
#include <set>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/LazyStatic.h"

namespace
{
struct LogOnceKey
{
    core::string message;
    int32_t mode;
    int32_t instanceID;
};

struct LogOnceKeyLess
{
    bool operator()(const LogOnceKey& a, const LogOnceKey& b) const
    {
        if (a.instanceID != b.instanceID)
            return a.instanceID < b.instanceID;
        if (a.mode != b.mode)
            return a.mode < b.mode;
        return a.message < b.message;
    }
};

// Tree nodes under the Utility label.
template <typename T>
struct UtilityAllocator
{
    typedef T value_type;
    UtilityAllocator() = default;
    template <typename U>
    UtilityAllocator(const UtilityAllocator<U>&) {}
    T* allocate(size_t n)
    {
        void* p = VX_MALLOC_ALIGNED(kMemUtility, n * sizeof(T), alignof(T) > VX_DEFAULT_ALIGN ? alignof(T) : VX_DEFAULT_ALIGN);
        if (!p)
            throw std::bad_alloc(); // already reported; the set stays as it was
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { VX_FREE(kMemUtility, p); }
    template <typename U>
    bool operator==(const UtilityAllocator<U>&) const { return true; }
    template <typename U>
    bool operator!=(const UtilityAllocator<U>&) const { return false; }
};

typedef std::set<LogOnceKey, LogOnceKeyLess, UtilityAllocator<LogOnceKey>> LogOnceSet;

LazyStaticObject<LogOnceSet> gLogMessagesOnce(kMemUtility, "Log System", "LogMessages");
} // namespace

void LogMessageOnce(const char* message, int32_t mode, int32_t instanceID)
{
    if (!message)
        message = "";
    if (LogOnceSet* seen = gLogMessagesOnce.GetIfCreated())
    {
        LogOnceKey probe{core::string(kMemUtility), mode, instanceID};
        probe.message.AssignExternal(message);
        if (seen->find(probe) != seen->end())
            return;
        try
        {
            seen->insert(LogOnceKey{core::string(message, kMemUtility), mode, instanceID});
        }
        catch (const std::bad_alloc&)
        {
            // Out of memory: the message is logged, just not remembered.
        }
    }

    LogEntry entry;
    entry.message = message;
    entry.line = 0;
    entry.mode = mode;
    entry.instanceID = instanceID;
    LogMessage(entry);
}

void ClearLogMessagesOnce()
{
    if (LogOnceSet* seen = gLogMessagesOnce.GetIfCreated())
        seen->clear();
}

#pragma once
// PropertyIdsOfRun: property ids a call site resolves once for each start-up of the name
// registry. A plain function-static would keep an earlier run's ids after a restart, where the
// same numbers name other properties.
#include <atomic>
#include <cstdint>
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Threads/Mutex.h"

template <class Ids>
class PropertyIdsOfRun
{
public:
    // `resolve` makes the ids; it runs again only once the registry has restarted.
    template <class Resolve>
    const Ids& Get(Resolve resolve)
    {
        const uint32_t run = FastPropertyNamesRun();
        if (m_Run.load(std::memory_order_acquire) != run)
        {
            SimpleLock::AutoLock lock(m_Lock);
            if (m_Run.load(std::memory_order_relaxed) != run)
            {
                m_Ids = resolve();
                m_Run.store(run, std::memory_order_release);
            }
        }
        return m_Ids;
    }

private:
    std::atomic<uint32_t> m_Run{~0u};
    SimpleLock m_Lock;
    Ids m_Ids{};
};

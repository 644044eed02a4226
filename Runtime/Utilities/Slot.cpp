#include "Runtime/Utilities/Slot.h"

#include <mutex>
#include <string>

#include "Runtime/Logging/LogAssert.h"

namespace
{
// Constant-initialised, so slots constructed by any translation unit's initialisers find it.
SlotBase* gFirstSlot = nullptr;
std::mutex& SlotListMutex()
{
    static std::mutex mutex;
    return mutex;
}
}

SlotBase::SlotBase(const char* name, SlotUse use) : m_Name(name), m_Use(use)
{
    std::lock_guard<std::mutex> lock(SlotListMutex());
    m_Next = gFirstSlot;
    gFirstSlot = this;
}

SlotBase::~SlotBase()
{
    std::lock_guard<std::mutex> lock(SlotListMutex());
    for (SlotBase** link = &gFirstSlot; *link != nullptr; link = &(*link)->m_Next)
    {
        if (*link == this)
        {
            *link = m_Next;
            break;
        }
    }
}

const SlotBase* SlotBase::First()
{
    std::lock_guard<std::mutex> lock(SlotListMutex());
    return gFirstSlot;
}

void SlotBase::ReportSecondInstall(const char* name)
{
    std::string message = std::string("The service \"") + name + "\" is already installed by another owner.";
    ErrorString(message.c_str());
}

#pragma once
// Fetches the device's advertising identifier and tracking setting from the platform and
// answers the listeners (the analytics service) that asked for them.
#include <list>
#include "Runtime/Memory/LabelledSTLAllocator.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Slot.h"

class IAdsIdListener
{
public:
    virtual void OnIdentifierFetched(const core::string& identifier, bool trackingEnabled, const core::string& errorText) = 0;
    virtual ~IAdsIdListener() = default;
};

// The platform's advertising services. Without them (this host) there is no identifier and
// tracking is off.
struct AdvertisingPlatform
{
    const char* (*getIdentifier)() = nullptr; // null when the platform gives none
    bool (*isTrackingEnabled)() = nullptr;
};
extern Slot<const AdvertisingPlatform> gAdvertisingPlatform;

class AdvertisingIdentifierProvider
{
public:
    AdvertisingIdentifierProvider() = default;

    // Queues the listener, fetches anew and answers every queued listener before returning.
    // The listener stays alive until answered.
    void RequestIdentifier(IAdsIdListener* listener);
    void AddListener(IAdsIdListener* listener);
    void NotifyListeners();
    // The result is available at once, so this answers true.
    bool FetchFromPlatform();

    const core::string& GetIdentifier() const { return m_Identifier; }
    bool IsTrackingEnabled() const { return m_TrackingEnabled; }
    size_t GetListenerCount();

private:
    core::string m_Identifier{kMemString};
    bool m_TrackingEnabled = false;
    core::string m_ErrorText{kMemString}; // nothing here sets it
    std::list<IAdsIdListener*, LabelledSTLAllocator<IAdsIdListener*, kMemDefaultId>> m_Listeners;
    Mutex m_Mutex; // guards the listener queue
};

// Null outside the span between the runtime initialisations and clean-ups.
AdvertisingIdentifierProvider* GetAdvertisingIdentifierProvider();

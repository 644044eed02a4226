#include "Runtime/BaseClasses/AdvertisingIdentifierProvider.h"
#include "Runtime/BaseClasses/ApplicationInfoCache.h"
#include "Runtime/Utilities/LazyStatic.h"

namespace
{
// The provider's record is set up and registered first, then the cache's.
LazyStaticObject<AdvertisingIdentifierProvider> s_Provider(kMemManager, "", "", 0, 16);
LazyStaticObject<ApplicationInfoCache> s_InfoCache(kMemManager, "", "", 0, 16);

}

AdvertisingIdentifierProvider* GetAdvertisingIdentifierProvider() { return s_Provider.GetIfCreated(); }
ApplicationInfoCache* GetApplicationInfoCache() { return s_InfoCache.GetIfCreated(); }

Slot<const AdvertisingPlatform> gAdvertisingPlatform("AdvertisingPlatform", SlotUse::kOptional);

void AdvertisingIdentifierProvider::RequestIdentifier(IAdsIdListener* listener)
{
    AddListener(listener);
    if (FetchFromPlatform())
        NotifyListeners();
}

void AdvertisingIdentifierProvider::AddListener(IAdsIdListener* listener)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Listeners.push_back(listener);
}

void AdvertisingIdentifierProvider::NotifyListeners()
{
    Mutex::AutoLock lock(m_Mutex);
    for (IAdsIdListener* listener : m_Listeners)
        listener->OnIdentifierFetched(m_Identifier, m_TrackingEnabled, m_ErrorText);
    m_Listeners.clear();
}

bool AdvertisingIdentifierProvider::FetchFromPlatform()
{
    const AdvertisingPlatform* platform = gAdvertisingPlatform.Get();
    const char* identifier = platform && platform->getIdentifier ? platform->getIdentifier() : nullptr;
    m_Identifier = identifier ? identifier : "";
    m_TrackingEnabled = platform && platform->isTrackingEnabled ? platform->isTrackingEnabled() : false;
    return true;
}

size_t AdvertisingIdentifierProvider::GetListenerCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Listeners.size();
}

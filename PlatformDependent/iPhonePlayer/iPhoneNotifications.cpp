#include "PlatformDependent/iPhonePlayer/iPhoneNotifications.h"
#include "Runtime/Memory/MemoryMacros.h"

LocalNotificationRecord* CreateLocalNotificationRecord(PlatformNotificationRef notification)
{
    return VX_NEW(LocalNotificationRecord, kMemDefault, LocalNotificationRecord{std::move(notification)});
}

RemoteNotificationRecord* CreateRemoteNotificationRecord(PlatformNotificationRef notification, const core::string& first, const core::string& second,
                                                         const core::string& third)
{
    return VX_NEW(RemoteNotificationRecord, kMemDefault, RemoteNotificationRecord{std::move(notification), {first, second, third}});
}

void ReleaseLocalNotification(void* record) { VX_DELETE(static_cast<LocalNotificationRecord*>(record), kMemDefault); }
void DestroyRemoteNotification(void* record) { VX_DELETE(static_cast<RemoteNotificationRecord*>(record), kMemDefault); }

namespace
{
std::vector<PlatformNotificationRef> gReceivedLocal;
}

void AddReceivedLocalNotification(PlatformNotificationRef notification)
{
    if (notification)
        gReceivedLocal.push_back(std::move(notification));
}

const std::vector<PlatformNotificationRef>& GetReceivedLocalNotifications() { return gReceivedLocal; }
void ClearReceivedLocalNotifications() { gReceivedLocal.clear(); }

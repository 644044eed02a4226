#pragma once
// The shell's records of local and remote notifications, which managed wrappers hold by
// address and release through the notification helper.
#include <memory>
#include <vector>
#include "Host/App/NotificationCenter.h"
#include "Runtime/Utilities/CoreString.h"

typedef std::shared_ptr<const host::app::Dictionary> PlatformNotificationRef;

struct LocalNotificationRecord
{
    PlatformNotificationRef notification;
};

struct RemoteNotificationRecord
{
    PlatformNotificationRef notification;
    core::string texts[3];
};

LocalNotificationRecord* CreateLocalNotificationRecord(PlatformNotificationRef notification);
RemoteNotificationRecord* CreateRemoteNotificationRecord(PlatformNotificationRef notification, const core::string& first, const core::string& second,
                                                         const core::string& third);
// Release the platform object (and the strings) and free the record; null does nothing.
void ReleaseLocalNotification(void* record);
void DestroyRemoteNotification(void* record);

// The local notifications the application received, at launch or while running, oldest first.
void AddReceivedLocalNotification(PlatformNotificationRef notification);
const std::vector<PlatformNotificationRef>& GetReceivedLocalNotifications();
void ClearReceivedLocalNotifications();

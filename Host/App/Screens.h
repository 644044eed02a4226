#pragma once
// The connected screens, the main one first. Plugging a screen in or out posts
// "UIScreenDidConnectNotification" or "UIScreenDidDisconnectNotification" with the screen as
// the notification's object; a screen is not owned and must outlive its connection.
#include <vector>
#include "Host/App/Views.h"

namespace host::app
{
const std::vector<Screen*>& GetScreens();
void ConnectScreen(Screen& screen);
void DisconnectScreen(Screen& screen);
extern const char* const kScreenDidConnectNotification;
extern const char* const kScreenDidDisconnectNotification;
// Back to the main screen alone (tests).
void ResetScreens();
} // namespace host::app

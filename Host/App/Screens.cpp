#include "Host/App/Screens.h"
#include <algorithm>
#include "Host/App/NotificationCenter.h"

namespace host::app
{
const char* const kScreenDidConnectNotification = "UIScreenDidConnectNotification";
const char* const kScreenDidDisconnectNotification = "UIScreenDidDisconnectNotification";

namespace
{
std::vector<Screen*>& Screens()
{
    static std::vector<Screen*> screens{&GetMainScreen()};
    return screens;
}
} // namespace

const std::vector<Screen*>& GetScreens() { return Screens(); }

void ConnectScreen(Screen& screen)
{
    std::vector<Screen*>& screens = Screens();
    if (std::find(screens.begin(), screens.end(), &screen) != screens.end())
        return;
    screens.push_back(&screen);
    GetDefaultNotificationCenter().Post(kScreenDidConnectNotification, &screen);
}

void DisconnectScreen(Screen& screen)
{
    std::vector<Screen*>& screens = Screens();
    const auto found = std::find(screens.begin(), screens.end(), &screen);
    if (found == screens.end() || &screen == &GetMainScreen())
        return;
    screens.erase(found);
    GetDefaultNotificationCenter().Post(kScreenDidDisconnectNotification, &screen);
}

void ResetScreens() { Screens().assign(1, &GetMainScreen()); }
} // namespace host::app

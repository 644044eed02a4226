#include "Modules/VexalWebRequest/Public/WebConnection.h"

Slot<IWebConnections> gWebConnections("WebConnections");

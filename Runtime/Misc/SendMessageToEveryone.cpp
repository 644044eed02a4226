#include "Runtime/Misc/SendMessageToEveryone.h"

Slot<SendMessageToEveryoneFunction> gSendMessageToEveryone("SendMessageToEveryone");

#include "Runtime/Misc/SendMessageToEveryone.h"

TestHook<SendMessageToEveryoneFunction> gSendMessageToEveryoneHook;

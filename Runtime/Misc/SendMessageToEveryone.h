#pragma once
// The player's way of telling every active game object an engine message (with a boolean
// argument when hasArgument): the object model's dispatch from engine start-up to shut-down,
// null outside it (nothing is sent).
#include "Runtime/Utilities/TestHook.h"

struct EngineMessage;

typedef void SendMessageToEveryoneFunction(const EngineMessage& message, bool hasArgument, bool argument);
SendMessageToEveryoneFunction* GetSendMessageToEveryone();
// Tests' recorder in its place.
extern TestHook<SendMessageToEveryoneFunction> gSendMessageToEveryoneHook;

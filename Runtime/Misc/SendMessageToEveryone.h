#pragma once
// The player's way of telling every active game object an engine message (with a boolean
// argument when hasArgument). Engine start-up installs the object model's dispatch unless
// something (a test's recorder) holds the slot already; before that nothing is sent.
#include "Runtime/Utilities/Slot.h"

struct EngineMessage;

typedef void SendMessageToEveryoneFunction(const EngineMessage& message, bool hasArgument, bool argument);
extern Slot<SendMessageToEveryoneFunction> gSendMessageToEveryone;

#pragma once
// Game controllers on the legacy input path: every connected controller polled once a
// frame onto the input manager's joystick keys and axes.
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Utilities/CoreString.h"

void UpdateJoysticks();
int32_t GetJoystickCount();
void GetJoystickName(int32_t index, char* buffer, int32_t bufferSize);
void GetJoystickNames(std::vector<core::string>& names);
// Back to a process that has not polled yet (tests).
void ResetJoysticks();

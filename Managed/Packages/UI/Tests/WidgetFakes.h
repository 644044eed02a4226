// Fakes of the natives the input field, drop-down and default controls reach beyond the UI's
// own: the platform number, the application's playing flag, the GUI event record (no queued
// events), the clipboard, and the built-in resources (none loaded); and the engine's own
// cloning and activity natives.
#pragma once
#include <cstdint>
#include "Host/ManagedRuntime/Object.h"

namespace uitests
{
// Registers them once per process, before any of their wrappers binds.
void InstallWidgetFakes();
// What the platform call answers; 0 until set.
int32_t& FakePlatform();
// The clipboard's text.
vexrt::String*& FakeClipboard();
} // namespace uitests

// Fakes of the natives the input field, drop-down and default controls reach beyond the UI's
// own: the platform number, the application's playing flag, the GUI event record (no queued
// events), the clipboard, and the built-in resources (none loaded); and the engine's own
// cloning and activity natives.
#pragma once
#include <cstdint>
#include "Host/ManagedRuntime/Object.h"
#include "Managed/Packages/UI/Tests/GraphicTestSupport.h"

namespace uitests
{
// Registers them once per process, before any of their wrappers binds.
void InstallWidgetFakes();
// What the platform call answers; 0 until set.
int32_t& FakePlatform();
// The clipboard's text.
vexrt::String*& FakeClipboard();

// A graphic scene with the fakes, an event system whose standalone module is already the
// current one (one frame run), and the platform editing in place.
class WidgetSceneTest : public GraphicSceneTest
{
protected:
    static void SetUpTestSuite()
    {
        GraphicSceneTest::SetUpTestSuite();
        InstallWidgetFakes();
    }
    void SetUp() override
    {
        GraphicSceneTest::SetUp();
        MakeStandaloneScene({});
        Frame();
        FakePlatform() = 0;
    }
};
} // namespace uitests

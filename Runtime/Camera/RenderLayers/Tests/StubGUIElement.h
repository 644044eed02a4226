#pragma once
// A GUI element of the tests: a fixed screen rectangle, and its name written to a log when it
// draws, with the camera rectangle it was given.
#include <string>
#include <vector>
#include "Runtime/Camera/RenderLayers/GUIElement.h"

class StubGUIElement : public GUIElement
{
    VX_DECLARE_OBJECT(StubGUIElement, GUIElement)
public:
    StubGUIElement(MemLabelId label, CreationMode mode) : GUIElement(label, mode) {}
    void RenderGUIElement(const Rectf& cameraRect, ShaderStateContext&) override
    {
        if (log != nullptr)
            log->push_back(name + " " + std::to_string(int(cameraRect.x)) + "," + std::to_string(int(cameraRect.y)) + "," +
                           std::to_string(int(cameraRect.width)) + "," + std::to_string(int(cameraRect.height)));
    }
    Rectf GetScreenRect(const Rectf&) override { return rect; }

    std::string name;
    Rectf rect;
    std::vector<std::string>* log = nullptr;
};

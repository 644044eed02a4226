// A fake managed GUI for the GUI manager tests: the entry points the engine calls by name, each
// recording its call, and a script class whose OnGUI runs what the test gives it.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "Host/ManagedRuntime/ManagedRuntime.h"

namespace imguitests
{
using namespace vexrt;
using Object = vexrt::Object;

// What the managed side saw, in order; plain native memory, not a managed field.
inline std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}
inline bool gEndFromExceptionAnswer = true;
inline int32_t gTargetDisplayMask = -1;
inline bool gTargetThrows = false;
// The body of the script's OnGUI; a throwing body raises from managed code.
inline std::function<void()> gOnGUI;
inline bool gOnGUIThrows = false;

#define VX_MEMBERS_GUIUtility(F, S, M, X) \
    M("BeginGUI", &GUIUtility::BeginGUI, MethodAttr::Private | MethodAttr::Static) \
    M("EndGUI", &GUIUtility::EndGUI, MethodAttr::Private | MethodAttr::Static) \
    M("EndGUIFromException", &GUIUtility::EndGUIFromException, MethodAttr::Private | MethodAttr::Static) \
    M("MarkGUIChanged", &GUIUtility::MarkGUIChanged, MethodAttr::Private | MethodAttr::Static) \
    M("TakeCapture", &GUIUtility::TakeCapture, MethodAttr::Private | MethodAttr::Static) \
    M("RemoveCapture", &GUIUtility::RemoveCapture, MethodAttr::Private | MethodAttr::Static)
class GUIUtility : public Object
{
    VX_CLASS(GUIUtility, Object, "VexalEngine", "GUIUtility", "VexalEngine.IMGUIModule.dll", TypeAttr::Public)
    static void BeginGUI(int32_t skinMode, int32_t instanceID, int32_t layout)
    {
        Calls().push_back("BeginGUI " + std::to_string(skinMode) + " " + std::to_string(instanceID != 0) + " " + std::to_string(layout));
    }
    static void EndGUI(int32_t layout) { Calls().push_back("EndGUI " + std::to_string(layout)); }
    static bool EndGUIFromException(Object* exception)
    {
        Calls().push_back(std::string("EndGUIFromException ") + (exception != nullptr ? "exception" : "null"));
        return gEndFromExceptionAnswer;
    }
    static void MarkGUIChanged() { Calls().push_back("MarkGUIChanged"); }
    static void TakeCapture() { Calls().push_back("TakeCapture"); }
    static void RemoveCapture() { Calls().push_back("RemoveCapture"); }
};

#define VX_MEMBERS_Event(F, S, M, X) \
    F(void*, m_Ptr, FieldAttr::Private) \
    M("Internal_MakeMasterEventCurrent", &Event::Internal_MakeMasterEventCurrent, MethodAttr::Private | MethodAttr::Static)
class Event : public Object
{
    VX_CLASS(Event, Object, "VexalEngine", "Event", "VexalEngine.IMGUIModule.dll", TypeAttr::Public)
    static void Internal_MakeMasterEventCurrent(int32_t display) { Calls().push_back("MakeMasterEventCurrent " + std::to_string(display)); }
};

#define VX_MEMBERS_GUITargetAttribute(F, S, M, X) \
    M("GetGUITargetAttrValue", &GUITargetAttribute::GetGUITargetAttrValue, MethodAttr::Private | MethodAttr::Static)
class GUITargetAttribute : public Object
{
    VX_CLASS(GUITargetAttribute, Object, "VexalEngine", "GUITargetAttribute", "VexalEngine.IMGUIModule.dll", TypeAttr::Public)
    static int32_t GetGUITargetAttrValue(Object*, String*)
    {
        if (gTargetThrows)
            Raise<InvalidOperationException>("no target");
        return gTargetDisplayMask;
    }
};

#define VX_MEMBERS_GUIScript(F, S, M, X) M("OnGUI", &GUIScript::OnGUI, MethodAttr::Private | MethodAttr::Static)
class GUIScript : public Object
{
    VX_CLASS(GUIScript, Object, "Game", "GUIScript", "VexalEngine.IMGUIModule.dll", TypeAttr::Public)
    static void OnGUI()
    {
        Calls().push_back("OnGUI");
        if (gOnGUI)
            gOnGUI();
        if (gOnGUIThrows)
            Raise<InvalidOperationException>("OnGUI failed");
    }
};
} // namespace imguitests

namespace imguitests
{
// The managed content as the style bindings read it.
#define VX_MEMBERS_GUIContent(F, S, M, X) \
    F(String*, m_Text, FieldAttr::Private) \
    F(Object*, m_Image, FieldAttr::Private) \
    F(String*, m_Tooltip, FieldAttr::Private)
class GUIContent : public Object
{
    VX_CLASS(GUIContent, Object, "VexalEngine", "GUIContent", "VexalEngine.IMGUIModule.dll", TypeAttr::Public)
};
} // namespace imguitests

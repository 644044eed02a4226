#pragma once
// The immediate-mode GUI's per-display state (current event, control IDs, keyboard focus, clip
// state, tint colours, depth), the per-behaviour control-ID table and the shared mouse capture;
// the context stack that says which display's dispatch is running.
#include <cstdint>
#include "Modules/IMGUI/GUIClip.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Utilities/DynamicArray.h"

struct InputEvent;

constexpr int32_t kGUIDisplayCount = 8;

struct GUIGlobalState
{
    int32_t nextControlID = 1;
    // 0: no control holds the mouse.
    int32_t hotControl = 0;
    bool suspended = false;
};
GUIGlobalState& GetGUIGlobalState();
void DestroyGUIGlobalState();

// The control IDs of one behaviour's OnGUI passes and its keyboard focus order.
struct ObjectGUIState
{
    enum TabState : int32_t
    {
        kBeforeFocused = 1,
        kFocusedMet = 2,
        kAfterFocusedFound = 3,
    };
    struct Entry
    {
        int32_t hint;
        int32_t controlID;
        bool focusable;
        Rectf rect;
    };

    int32_t tabState = kBeforeFocused;
    int32_t firstFocusable = -1;
    int32_t lastFocusable = -1;
    int32_t previousFocusable = -1;
    int32_t nextFocusable = -1;
    bool hasKeyboardFocus = false;
    dynamic_array<Entry> entries{kMemDynamicArray};
    int32_t cursor = 0;

    void BeginOnGUI();
};

struct CanvasGUIState
{
    GUIClipState m_GUIClipState;
};

class UTF16String;

struct GUIState
{
    explicit GUIState(int32_t display);
    ~GUIState();
    GUIState(const GUIState&) = delete;
    GUIState& operator=(const GUIState&) = delete;

    int32_t keyboardControl = 0;
    ColorRGBAf color{1, 1, 1, 1};
    ColorRGBAf backgroundColor{1, 1, 1, 1};
    ColorRGBAf contentColor{1, 1, 1, 1};
    int32_t changed = 0;
    int32_t depth = 1;
    UTF16String* mouseTooltip = nullptr;
    UTF16String* keyboardTooltip = nullptr;
    ObjectGUIState* currentIDList = nullptr;
    CanvasGUIState m_CanvasGUIState;
    int32_t mouseUsed = 0;
    GUIGlobalState* globalInput;
    InputEvent* currentEvent;
    bool ownsEvent = true;
    int32_t m_OnGUIDepth = 0;
    float m_PixelsPerPoint = 1.0f;
    int32_t displayIndex;

    void BeginOnGUI(ObjectGUIState& idList);
    void EndOnGUI();
    // Makes `event` current without owning it (an owned current event is freed first).
    void SetNativeEvent(InputEvent& event);
    // Calls the managed MarkGUIChanged when the value changes.
    void SetChanged(int32_t value);
    void SetMouseTooltip(const UTF16String& text);
    void SetKeyboardTooltip(const UTF16String& text);
};

// The state of the display whose dispatch is innermost, else display 0.
GUIState& GetGUIState();
// Null for a display outside 0..7 or before the states exist.
GUIState* GetGUIStateByIndex(int32_t display);
void CreateGUIStates();
void DestroyGUIStates();

// The context stack: which display's dispatch is running. A push beyond 128 is refused.
constexpr int32_t kGUIContextStackCapacity = 128;
bool PushGUIContext(int32_t display);
void PopGUIContext();
int32_t GetGUIContextDepth();

namespace GUIEvent
{
// The event type as OnGUI code sees it: presses and drags outside the visible area read as Ignore.
int32_t GetType(const GUIState& state, const InputEvent& event);
}

namespace GUIUtility
{
// Focus types: 0 native and 2 passive are not focusable; 1 keyboard and above 2 are.
int32_t GetControlID(GUIState& state, int32_t hint, int32_t focusType, const Rectf& rect);
int32_t GetKeyboardControl();
inline void ExitGUI() {}
} // namespace GUIUtility

// The next keyboard control after (or before) the focused one across the lists, front to back;
// 0 when none is focusable.
int32_t FindNextKeyboardControl(ObjectGUIState* const* lists, int32_t count, bool forward);

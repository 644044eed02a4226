#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Export/FeatureModuleScriptingClasses.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/UTF16String.h"

namespace
{
GUIGlobalState* s_Global = nullptr;
GUIState* s_States[kGUIDisplayCount] = {};
int32_t s_ContextStack[kGUIContextStackCapacity];
int32_t s_ContextTop = -1;
} // namespace

GUIGlobalState& GetGUIGlobalState()
{
    if (s_Global == nullptr)
        s_Global = new GUIGlobalState();
    return *s_Global;
}

void DestroyGUIGlobalState()
{
    delete s_Global;
    s_Global = nullptr;
}

void ObjectGUIState::BeginOnGUI()
{
    cursor = 0;
    firstFocusable = lastFocusable = previousFocusable = nextFocusable = -1;
    hasKeyboardFocus = false;
    tabState = kBeforeFocused;
}

GUIState::GUIState(int32_t display) : globalInput(&GetGUIGlobalState()), currentEvent(new InputEvent(display)), displayIndex(display)
{
    currentEvent->rawType = InputEvent::kIgnore;
}

GUIState::~GUIState()
{
    delete mouseTooltip;
    delete keyboardTooltip;
    if (ownsEvent)
        delete currentEvent;
}

void GUIState::BeginOnGUI(ObjectGUIState& idList)
{
    currentIDList = &idList;
    color = backgroundColor = contentColor = ColorRGBAf(1, 1, 1, 1);
    changed = 0;
    depth = 1;
    idList.BeginOnGUI();
    ++m_OnGUIDepth;
}

void GUIState::EndOnGUI()
{
    delete mouseTooltip;
    delete keyboardTooltip;
    mouseTooltip = keyboardTooltip = nullptr;
    currentIDList = nullptr;
    --m_OnGUIDepth;
}

void GUIState::SetNativeEvent(InputEvent& event)
{
    if (&event == currentEvent)
        return;
    if (ownsEvent)
        delete currentEvent;
    currentEvent = &event;
    ownsEvent = false;
}

void GUIState::SetChanged(int32_t value)
{
    const int32_t old = changed;
    changed = value;
    if (value != old)
        IMGUIModuleInvokers::GUIUtility_MarkGUIChanged();
}

namespace
{
void ReplaceTooltip(UTF16String*& slot, const UTF16String& text)
{
    UTF16String* copy = new UTF16String();
    copy->InitCopy(text, kMemUTF16String);
    delete slot;
    slot = copy;
}
} // namespace

void GUIState::SetMouseTooltip(const UTF16String& text) { ReplaceTooltip(mouseTooltip, text); }
void GUIState::SetKeyboardTooltip(const UTF16String& text) { ReplaceTooltip(keyboardTooltip, text); }

void CreateGUIStates()
{
    for (int32_t d = 0; d < kGUIDisplayCount; ++d)
        if (s_States[d] == nullptr)
            s_States[d] = new GUIState(d);
}

void DestroyGUIStates()
{
    for (GUIState*& state : s_States)
    {
        delete state;
        state = nullptr;
    }
    s_ContextTop = -1;
}

GUIState* GetGUIStateByIndex(int32_t display)
{
    if (display < 0 || display >= kGUIDisplayCount)
        return nullptr;
    return s_States[display];
}

GUIState& GetGUIState()
{
    const int32_t display = s_ContextTop >= 0 ? s_ContextStack[s_ContextTop] : 0;
    if (s_States[display] == nullptr)
        s_States[display] = new GUIState(display);
    return *s_States[display];
}

bool PushGUIContext(int32_t display)
{
    if (s_ContextTop + 1 >= kGUIContextStackCapacity)
    {
        ErrorString("GUI dispatch nested deeper than 128 levels; the event is not dispatched.");
        return false;
    }
    s_ContextStack[++s_ContextTop] = display;
    return true;
}

void PopGUIContext()
{
    if (s_ContextTop >= 0)
        --s_ContextTop;
}

int32_t GetGUIContextDepth() { return s_ContextTop + 1; }

namespace GUIEvent
{
int32_t GetType(const GUIState& state, const InputEvent& event)
{
    const int32_t type = int32_t(event.rawType);
    if (state.m_CanvasGUIState.m_GUIClipState.mouseInside != 0)
        return type;
    switch (type)
    {
        case InputEvent::kMouseDown:
        case InputEvent::kMouseUp:
        case InputEvent::kDragUpdated:
        case InputEvent::kDragPerform:
        case 16: return InputEvent::kIgnore;
        default: return type;
    }
}
} // namespace GUIEvent

namespace GUIUtility
{
int32_t GetControlID(GUIState& state, int32_t hint, int32_t focusType, const Rectf& rect)
{
    GUIGlobalState& global = *state.globalInput;
    ObjectGUIState* list = state.currentIDList;
    if (list == nullptr)
        return global.nextControlID++;
    const InputEvent& event = *state.currentEvent;
    if (event.rawType == InputEvent::kUsed)
        return -1;
    const bool focusable = focusType == 1 || focusType > 2;
    int32_t id = 0;
    size_t at = list->entries.size();
    for (size_t i = size_t(list->cursor); i < list->entries.size(); ++i)
        if (list->entries[i].hint == hint)
        {
            at = i;
            list->cursor = int32_t(i + 1);
            id = list->entries[i].controlID;
            break;
        }
    if (id == 0)
    {
        id = global.nextControlID++;
        list->entries.push_back(ObjectGUIState::Entry{hint, id, focusable, Rectf{-1, -1, -1, -1}});
        at = list->entries.size() - 1;
        list->cursor = int32_t(list->entries.size());
    }
    if (event.rawType == InputEvent::kKeyDown)
    {
        if (focusable)
        {
            if (list->tabState == ObjectGUIState::kFocusedMet)
            {
                list->nextFocusable = id;
                list->tabState = ObjectGUIState::kAfterFocusedFound;
            }
            else if (list->tabState == ObjectGUIState::kBeforeFocused)
            {
                if (list->firstFocusable == -1)
                    list->firstFocusable = id;
                if (id == state.keyboardControl)
                {
                    list->tabState = ObjectGUIState::kFocusedMet;
                    list->hasKeyboardFocus = true;
                }
                else
                    list->previousFocusable = id;
            }
            if (list->tabState >= ObjectGUIState::kBeforeFocused && list->tabState <= ObjectGUIState::kAfterFocusedFound)
                list->lastFocusable = id;
        }
        else if (id == state.keyboardControl)
        {
            list->tabState = ObjectGUIState::kFocusedMet;
            list->hasKeyboardFocus = true;
        }
    }
    if (event.rawType != InputEvent::kLayout && event.rawType != InputEvent::kUsed && focusable)
        list->entries[at].rect = rect;
    return id;
}

int32_t GetKeyboardControl() { return GetGUIState().keyboardControl; }
} // namespace GUIUtility

int32_t FindNextKeyboardControl(ObjectGUIState* const* lists, int32_t count, bool forward)
{
    if (count <= 0)
        return 0;
    int32_t focused = -1;
    for (int32_t i = 0; i < count; ++i)
        if (lists[i]->hasKeyboardFocus)
        {
            focused = i;
            break;
        }
    if (forward)
    {
        if (focused >= 0 && lists[focused]->nextFocusable != -1)
            return lists[focused]->nextFocusable;
        const int32_t start = focused >= 0 ? (focused + 1) % count : 0;
        for (int32_t k = 0; k < count; ++k)
        {
            const ObjectGUIState& list = *lists[(start + k) % count];
            if (list.firstFocusable != -1)
                return list.firstFocusable;
        }
        return 0;
    }
    if (focused >= 0 && lists[focused]->previousFocusable != -1)
        return lists[focused]->previousFocusable;
    const int32_t start = focused >= 0 ? (focused - 1 + count) % count : count - 1;
    for (int32_t k = 0; k < count; ++k)
    {
        const ObjectGUIState& list = *lists[(start - k + count) % count];
        if (list.lastFocusable != -1)
            return list.lastFocusable;
    }
    return 0;
}

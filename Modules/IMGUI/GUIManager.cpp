#include "Modules/IMGUI/GUIManager.h"
#include <algorithm>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Export/FeatureModuleScriptingClasses.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/FixedBlockAllocator.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/Word.h"

namespace
{
GUIManager* s_Manager = nullptr;

FixedBlockAllocator& NodePool() { return GetSharedFixedBlockPool<56>(); }

bool InvokeMonoBehaviour(void* behaviour, int32_t layoutType, int32_t skinMode, int32_t display)
{
    return static_cast<MonoBehaviour*>(behaviour)->DoGUI(layoutType, skinMode, display);
}
ObjectGUIState* MonoBehaviourState(void* behaviour) { return static_cast<ObjectGUIState*>(static_cast<MonoBehaviour*>(behaviour)->GetGUIState()); }

void SetMouseMoved()
{
    if (ScriptingMethodPtr method = FindScriptingMethodByClassName("VexalEngine.CoreModule.dll", "VexalEngine", "SendMouseEvents", "SetMouseMoved"))
        ScriptingInvocation(method).Invoke();
}
} // namespace

GUIManager::GUIManager() = default;

GUIManager::~GUIManager()
{
    ClearSorted();
    while (!m_Behaviours.empty())
        m_Behaviours.begin()->RemoveFromList();
}

void GUIManager::AddGUIBehaviour(ObjectListNode<MonoBehaviour>& node)
{
    if (&node == &m_Behaviours)
        return;
    node.RemoveFromList();
    m_Behaviours.push_back(node);
}

void GUIManager::ClearSorted()
{
    for (SortedNode* node : m_Sorted)
        NodePool().Deallocate(node);
    m_Sorted.clear();
}

bool GUIManager::Invoke(const GUIBehaviourRecord& record, int32_t layoutType, int32_t display)
{
    if (Object::IDToPointer(record.instanceID) == nullptr)
        return false;
    return record.invoke(record.behaviour, layoutType, 0, display);
}

void GUIManager::WarnDisplayOutOfRange(int32_t display)
{
    // Once per index: a managed event can carry any display number.
    if (m_WarnedDisplays.Insert(display).second)
        WarningString(Format("GUI event for display %d is not dispatched: displays are 0 to 7.", display).c_str());
}

void GUIManager::DoGUIEvent(InputEvent& event, bool isInput)
{
    dynamic_array<GUIBehaviourCandidate> candidates(kMemTempAlloc);
    for (ObjectListNode<MonoBehaviour>* node = m_Behaviours.begin(); node != m_Behaviours.end(); node = node->GetNext())
    {
        MonoBehaviour* behaviour = node->GetOwner();
        candidates.push_back(GUIBehaviourCandidate{GUIBehaviourRecord{behaviour, behaviour->GetInstanceID(), &InvokeMonoBehaviour, &MonoBehaviourState},
                                                   behaviour->GetGUIClassValue(), behaviour->GetUseGUILayout()});
    }
    DoGUIEvent(event, isInput, candidates);
}

void GUIManager::DoGUIEvent(InputEvent& event, bool isInput, const dynamic_array<GUIBehaviourCandidate>& candidates)
{
    const int32_t display = event.displayIndex;
    GUIState* statePtr = GetGUIStateByIndex(display);
    if (statePtr == nullptr)
    {
        WarnDisplayOutOfRange(display);
        return;
    }
    if (!PushGUIContext(display))
        return;
    GUIState& state = *statePtr;
    state.m_PixelsPerPoint = 1.0f;
    IMGUIModuleInvokers::Event_Internal_MakeMasterEventCurrent(display);
    *state.currentEvent = event;
    const int32_t stored = m_KeyboardControls[display];
    state.keyboardControl = stored == -1 ? 0 : stored;
    InputEvent& current = *state.currentEvent;

    if (candidates.empty())
        m_MouseUsed = false;
    else
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
            if (screen->GetRequestedCursorLock() == 1)
                current.mousePosition = Vector2f(-10000, -10000);
        int32_t tabDirection = 0;
        if (current.rawType == InputEvent::kKeyDown && (current.character == 9 || current.character == 25))
            tabDirection = (current.modifiers & InputEvent::kShift) != 0 ? -1 : 1;

        dynamic_array<GUIBehaviourRecord> records(kMemTempAlloc);
        records.reserve(candidates.size());
        bool usedByPlain = false;
        for (const GUIBehaviourCandidate& candidate : candidates)
        {
            if ((candidate.displayMask & (1 << display)) == 0)
                continue;
            if (candidate.usesLayout)
                records.push_back(candidate.record);
            else if (!usedByPlain)
                usedByPlain = Invoke(candidate.record, 0, display);
        }

        // Cleared on every dispatch, not only before a layout pass: the last dispatch's records
        // may belong to another display.
        ClearSorted();
        if (!records.empty())
        {
            const InputEvent::Type type = current.rawType;
            current.rawType = InputEvent::kLayout;
            for (const GUIBehaviourRecord& record : records)
            {
                if (Object::IDToPointer(record.instanceID) == nullptr)
                    continue;
                Invoke(record, 1, display);
                SortedNode* node = static_cast<SortedNode*>(NodePool().Allocate());
                if (node == nullptr)
                    continue;
                *node = SortedNode{nullptr, nullptr, state.depth, record};
                m_Sorted.push_back(node);
            }
            std::stable_sort(m_Sorted.begin(), m_Sorted.end(), [](const SortedNode* a, const SortedNode* b) { return a->depth < b->depth; });
            for (size_t i = 0; i < m_Sorted.size(); ++i)
            {
                m_Sorted[i]->prev = i > 0 ? m_Sorted[i - 1] : nullptr;
                m_Sorted[i]->next = i + 1 < m_Sorted.size() ? m_Sorted[i + 1] : nullptr;
            }
            current.rawType = type;
        }

        bool used = usedByPlain;
        if (isInput)
        {
            state.mouseUsed = m_MouseUsed ? 1 : 0;
            if (!usedByPlain)
                for (SortedNode* node : m_Sorted)
                    if (Invoke(node->record, 1, display))
                    {
                        used = true;
                        break;
                    }
            if (event.rawType == InputEvent::kMouseDown && !used)
                state.keyboardControl = 0;
            if (event.rawType == InputEvent::kMouseDown || event.rawType == InputEvent::kMouseUp)
                state.mouseUsed = (state.mouseUsed != 0 || used) ? 1 : 0;
        }
        else
        {
            m_MouseUsed = false;
            state.mouseUsed = 0;
            for (size_t i = m_Sorted.size(); i-- > 0;)
                Invoke(m_Sorted[i]->record, 1, display);
        }

        if (tabDirection != 0 && !used && !m_Sorted.empty())
        {
            dynamic_array<ObjectGUIState*> lists(kMemTempAlloc);
            for (SortedNode* node : m_Sorted)
                if (ObjectGUIState* list = node->record.state(node->record.behaviour))
                    lists.push_back(list);
            int32_t next = FindNextKeyboardControl(lists.data(), int32_t(lists.size()), tabDirection == 1);
            if (next == -1)
                next = 0;
            if (next != state.keyboardControl)
                state.keyboardControl = next;
        }
        m_MouseUsed = state.mouseUsed != 0;
        if (m_MouseUsed)
            SetMouseMoved();
        event.rawType = current.rawType;
    }
    m_KeyboardControls[display] = state.keyboardControl;
    PopGUIContext();
}

void GUIManager::SendQueuedEvents()
{
    if (s_Manager != nullptr)
        s_Manager->DispatchQueuedEvents(GetGUIEventManager(), [](InputEvent& event) { s_Manager->DoGUIEvent(event, true); });
}

void GUIManager::DispatchQueuedEvents(GUIEventManager& queue, const std::function<void(InputEvent&)>& dispatch)
{
    for (int32_t d = 0; d < kGUIDisplayCount; ++d)
        if (const InputEvent* last = queue.FindLastEventOfDisplay(d))
            m_LastEvents[d] = *last;
    dynamic_array<int32_t> used(kMemTempAlloc);
    for (int32_t i = 0; i < queue.GetEventCount(); ++i)
    {
        InputEvent copy = queue.GetEventAt(i);
        if (copy.rawType == InputEvent::kMouseMove)
            continue;
        dispatch(copy);
        if (copy.rawType == InputEvent::kUsed)
            used.push_back(i);
    }
    for (size_t k = used.size(); k-- > 0;)
        if (used[k] < queue.GetEventCount())
            queue.RemoveEventAt(used[k]);
}

void GUIManager::RepaintDisplay(int32_t display)
{
    if (s_Manager == nullptr || display < 0 || display >= kGUIDisplayCount)
        return;
    InputEvent repaint = s_Manager->m_LastEvents[display];
    repaint.rawType = InputEvent::kRepaint;
    repaint.displayIndex = display;
    s_Manager->DoGUIEvent(repaint, false);
}

GUIManager* GetGUIManager() { return s_Manager; }

void InitializeGUIManager()
{
    if (s_Manager == nullptr)
        s_Manager = new GUIManager();
    CreateGUIStates();
}

void CleanupGUIManager()
{
    DestroyGUIStates();
    delete s_Manager;
    s_Manager = nullptr;
}

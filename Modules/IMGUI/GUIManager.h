#pragma once
// GUIManager: the behaviours that define OnGUI and the two ways events reach them each frame: the
// queued input events (player-loop "PreUpdate/IMGUISendQueuedEvents") and one Repaint per display.
#include <cstdint>
#include <functional>
#include "Modules/IMGUI/GUIState.h"
#include "Runtime/BaseClasses/ObjectListNode.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Utilities/DynamicArray.h"

class GUIEventManager;
class MonoBehaviour;

// One behaviour of a dispatch: how to run its OnGUI and where its control-ID table is.
struct GUIBehaviourRecord
{
    void* behaviour;
    int32_t instanceID;
    // Runs the behaviour's OnGUI; true when the event ended as Used.
    bool (*invoke)(void* behaviour, int32_t layoutType, int32_t skinMode, int32_t display);
    ObjectGUIState* (*state)(void* behaviour);
};
static_assert(sizeof(GUIBehaviourRecord) == 32, "a sorted node of depth and record fits the 56-byte pool block");

// A behaviour as the gathering step sees it.
struct GUIBehaviourCandidate
{
    GUIBehaviourRecord record;
    int32_t displayMask;
    bool usesLayout;
};

class GUIManager
{
public:
    GUIManager();
    ~GUIManager();
    GUIManager(const GUIManager&) = delete;
    GUIManager& operator=(const GUIManager&) = delete;

    // Links the node at the tail (unlinking it first); linking the list head does nothing.
    void AddGUIBehaviour(ObjectListNode<MonoBehaviour>& node);
    // One dispatch of the caller's event to every behaviour of the list; the event's type is
    // written back (Used when a control consumed it).
    void DoGUIEvent(InputEvent& event, bool isInput);
    // The same over behaviours already gathered, in list order.
    void DoGUIEvent(InputEvent& event, bool isInput, const dynamic_array<GUIBehaviourCandidate>& candidates);

    // The player-loop step: every queued event but mouse moves, each through `dispatch`; the
    // events that ended Used leave the queue, the others stay for scripts to read.
    static void SendQueuedEvents();
    void DispatchQueuedEvents(GUIEventManager& queue, const std::function<void(InputEvent&)>& dispatch);
    static void RepaintDisplay(int32_t display);

    bool GetMouseUsed() const { return m_MouseUsed; }
    int32_t GetStoredKeyboardControl(int32_t display) const { return m_KeyboardControls[display]; }
    const InputEvent& GetLastEvent(int32_t display) const { return m_LastEvents[display]; }

private:
    struct SortedNode
    {
        SortedNode* prev;
        SortedNode* next;
        int32_t depth;
        GUIBehaviourRecord record;
    };
    static_assert(sizeof(SortedNode) <= 56);

    void ClearSorted();
    bool Invoke(const GUIBehaviourRecord& record, int32_t layoutType, int32_t display);
    void WarnDisplayOutOfRange(int32_t display);

    ObjectListNode<MonoBehaviour> m_Behaviours;
    bool m_MouseUsed = false;
    dynamic_array<SortedNode*> m_Sorted{kMemEditorGui};
    InputEvent m_LastEvents[kGUIDisplayCount];
    int32_t m_KeyboardControls[kGUIDisplayCount] = {};
    SortedIntVector m_WarnedDisplays;
};

GUIManager* GetGUIManager();
void InitializeGUIManager();
void CleanupGUIManager();

#include "Managed/Packages/UI/EventSystem/EventData.h"
#include "Managed/Packages/UI/EventSystem/EventSystem.h"

namespace VexalEngine::EventSystems
{
namespace
{
std::string Labelled(const char* label, vexrt::Object* value) { return std::string(label) + TextOf(value); }
std::string ValueText(float value) { return TextOf(vexrt::Box(value)); }
std::string ValueText(int32_t value) { return std::to_string(value); }
std::string ValueText(Vector2 value) { return TextOf(value.ToString()); }
std::string ValueText(Vector3 value) { return TextOf(value.ToString()); }
template <class Value>
std::string LabelledValue(const char* label, const Value& value)
{
    return std::string(label) + ValueText(value);
}
std::string Flag(const char* label, bool value) { return std::string(label) + (value ? "True" : "False"); }
} // namespace

void RaycastResult::Clear()
{
    m_GameObject = nullptr;
    module = nullptr;
    distance = 0.0f;
    index = 0.0f;
    depth = 0;
    sortingLayer = 0;
    sortingOrder = 0;
    worldPosition = Vector3{0.0f, 0.0f, 0.0f};
    worldNormal = Vector3{0.0f, 1.0f, 0.0f};
    screenPosition = Vector2{0.0f, 0.0f};
}

vexrt::String* RaycastResult::ToString() const
{
    if (!get_isValid())
        return vexrt::NewStringUTF8("");
    std::string text = Labelled("Name: ", m_GameObject) + "\n" + Labelled("module: ", module) + "\n" + LabelledValue("distance: ", distance) + "\n" +
                       LabelledValue("index : ", index) + "\n" + LabelledValue("depth: ", depth) + "\n" + LabelledValue("worldNormal: ", worldNormal) + "\n" +
                       LabelledValue("worldPosition: ", worldPosition) + "\n" + LabelledValue("screenPosition: ", screenPosition) + "\n" +
                       LabelledValue("module.sortOrderPriority: ", module->get_sortOrderPriority()) + "\n" +
                       LabelledValue("module.renderOrderPriority: ", module->get_renderOrderPriority()) + "\n" + LabelledValue("sortingLayer: ", sortingLayer) +
                       "\n" + LabelledValue("sortingOrder: ", sortingOrder);
    return vexrt::NewStringUTF8(text.c_str());
}

void BaseEventData::Bind(EventSystem* system)
{
    m_EventSystem = system;
    m_Used = false;
}

BaseEventData* BaseEventData::Create(EventSystem* system)
{
    auto* data = vexrt::New<BaseEventData>();
    data->Bind(system);
    return data;
}

EventSystem* BaseEventData::eventSystem() const { return static_cast<EventSystem*>(m_EventSystem); }
BaseInputModule* BaseEventData::get_currentInputModule() { return eventSystem()->get_currentInputModule(); }
GameObject* BaseEventData::get_selectedObject() { return eventSystem()->get_currentSelectedGameObject(); }
void BaseEventData::set_selectedObject(GameObject* value) { eventSystem()->SetSelectedGameObject(value, this); }

AxisEventData* AxisEventData::Create(EventSystem* system)
{
    auto* data = vexrt::New<AxisEventData>();
    data->Bind(system);
    data->moveVector = Vector2{0.0f, 0.0f};
    data->moveDir = MoveDirection::None;
    return data;
}

PointerEventData* PointerEventData::Create(EventSystem* system)
{
    auto* data = vexrt::New<PointerEventData>();
    data->hovered = GameObjectList::Create();
    data->Bind(system);
    data->eligibleForClick = false;
    data->pointerId = -1;
    data->useDragThreshold = true;
    data->dragging = false;
    data->button = InputButton::Left;
    return data;
}

void PointerEventData::set_pointerPress(GameObject* value)
{
    if (Same(m_PointerPress, value))
        return;
    lastPress = m_PointerPress;
    m_PointerPress = value;
}

Camera* PointerEventData::get_enterEventCamera() { return IsNull(pointerCurrentRaycast.module) ? nullptr : pointerCurrentRaycast.module->get_eventCamera(); }
Camera* PointerEventData::get_pressEventCamera() { return IsNull(pointerPressRaycast.module) ? nullptr : pointerPressRaycast.module->get_eventCamera(); }

vexrt::String* PointerEventData::ToString()
{
    std::string text = LabelledValue("<b>Position</b>: ", position) + "\n" + LabelledValue("<b>delta</b>: ", delta) + "\n" +
                       Flag("<b>eligibleForClick</b>: ", eligibleForClick) + "\n" + Labelled("<b>pointerEnter</b>: ", pointerEnter) + "\n" +
                       Labelled("<b>pointerPress</b>: ", m_PointerPress) + "\n" + Labelled("<b>lastPointerPress</b>: ", lastPress) + "\n" +
                       Labelled("<b>pointerDrag</b>: ", pointerDrag) + "\n" + Flag("<b>Use Drag Threshold</b>: ", useDragThreshold) + "\n" +
                       "<b>Current Raycast:</b>\n" + TextOf(pointerCurrentRaycast.ToString()) + "\n" + "<b>Press Raycast:</b>\n" +
                       TextOf(pointerPressRaycast.ToString()) + "\n";
    return vexrt::NewStringUTF8(text.c_str());
}
} // namespace VexalEngine::EventSystems

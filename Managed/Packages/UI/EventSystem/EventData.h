// What the event system hands to handlers: a hit under a pointer (`RaycastResult`), and the
// event data records, from the used flag up to everything about one pointer.
#pragma once
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Vector.h"
#include "Managed/Packages/UI/EventSystem/BaseRaycaster.h"

namespace VexalEngine::EventSystems
{
class EventSystem;
class BaseInputModule;

#define VX_VALUES_MoveDirection(V) V(Left, 0) V(Up, 1) V(Right, 2) V(Down, 3) V(None, 4)
VX_ENUM(MoveDirection, int32_t, "VexalEngine.EventSystems", "MoveDirection", kUIImage)

#define VX_VALUES_InputButton(V) V(Left, 0) V(Right, 1) V(Middle, 2)
VX_ENUM(InputButton, int32_t, "VexalEngine.EventSystems", "InputButton", kUIImage)

// One hit; all zero is "no hit".
#define VX_MEMBERS_RaycastResult(F, S, M, X) \
    F(GameObject*, m_GameObject, FieldAttr::Private) \
    F(BaseRaycaster*, module, FieldAttr::Public) \
    F(float, distance, FieldAttr::Public) \
    F(float, index, FieldAttr::Public) \
    F(int32_t, depth, FieldAttr::Public) \
    F(int32_t, sortingLayer, FieldAttr::Public) \
    F(int32_t, sortingOrder, FieldAttr::Public) \
    F(Vector3, worldPosition, FieldAttr::Public) \
    F(Vector3, worldNormal, FieldAttr::Public) \
    F(Vector2, screenPosition, FieldAttr::Public)
struct RaycastResult
{
    VX_STRUCT(RaycastResult, "VexalEngine.EventSystems", "RaycastResult", kUIImage, TypeAttr::Public)
    GameObject* get_gameObject() const { return m_GameObject; }
    void set_gameObject(GameObject* value) { m_GameObject = value; }
    // The raycaster first, then the object, both by engine-object equality.
    bool get_isValid() const { return !IsNull(module) && !IsNull(m_GameObject); }
    void Clear();
    vexrt::String* ToString() const;
};

#define VX_MEMBERS_AbstractEventData(F, S, M, X) F(bool, m_Used, FieldAttr::Family)
class AbstractEventData : public vexrt::Object
{
    VX_CLASS(AbstractEventData, vexrt::Object, "VexalEngine.EventSystems", "AbstractEventData", kUIImage, TypeAttr::Public | TypeAttr::Abstract)
    virtual void Reset() { m_Used = false; }
    virtual void Use() { m_Used = true; }
    virtual bool get_used() { return m_Used; }
};

// Bound to one event system for life; its selection reads and writes go there.
#define VX_MEMBERS_BaseEventData(F, S, M, X) F(UIBehaviour*, m_EventSystem, FieldAttr::Private | FieldAttr::InitOnly)
class BaseEventData : public AbstractEventData
{
    VX_CLASS(BaseEventData, AbstractEventData, "VexalEngine.EventSystems", "BaseEventData", kUIImage, TypeAttr::Public)
    static BaseEventData* Create(EventSystem* eventSystem);
    EventSystem* eventSystem() const;
    BaseInputModule* get_currentInputModule();
    GameObject* get_selectedObject();
    void set_selectedObject(GameObject* value);

protected:
    void Bind(EventSystem* eventSystem);
};

#define VX_MEMBERS_AxisEventData(F, S, M, X) \
    F(Vector2, moveVector, FieldAttr::Private) \
    F(MoveDirection, moveDir, FieldAttr::Private)
class AxisEventData : public BaseEventData
{
    VX_CLASS(AxisEventData, BaseEventData, "VexalEngine.EventSystems", "AxisEventData", kUIImage, TypeAttr::Public)
    static AxisEventData* Create(EventSystem* eventSystem);
    Vector2 get_moveVector() const { return moveVector; }
    void set_moveVector(Vector2 value) { moveVector = value; }
    MoveDirection get_moveDir() const { return moveDir; }
    void set_moveDir(MoveDirection value) { moveDir = value; }
};

using GameObjectList = vexrt::List<GameObject*>;

// Everything about one mouse button or touch: what it is over, pressed and drags, where, and
// its click history. Input modules keep one per pointer id and reuse it frame after frame.
#define VX_MEMBERS_PointerEventData(F, S, M, X) \
    F(GameObject*, pointerEnter, FieldAttr::Public) \
    F(GameObject*, m_PointerPress, FieldAttr::Private) \
    F(GameObject*, lastPress, FieldAttr::Public) \
    F(GameObject*, rawPointerPress, FieldAttr::Public) \
    F(GameObject*, pointerDrag, FieldAttr::Public) \
    F(RaycastResult, pointerCurrentRaycast, FieldAttr::Public) \
    F(RaycastResult, pointerPressRaycast, FieldAttr::Public) \
    F(GameObjectList*, hovered, FieldAttr::Public | FieldAttr::InitOnly) \
    F(bool, eligibleForClick, FieldAttr::Public) \
    F(int32_t, pointerId, FieldAttr::Public) \
    F(Vector2, position, FieldAttr::Public) \
    F(Vector2, delta, FieldAttr::Public) \
    F(Vector2, pressPosition, FieldAttr::Public) \
    F(Vector3, worldPosition, FieldAttr::Public) \
    F(Vector3, worldNormal, FieldAttr::Public) \
    F(float, clickTime, FieldAttr::Public) \
    F(int32_t, clickCount, FieldAttr::Public) \
    F(Vector2, scrollDelta, FieldAttr::Public) \
    F(bool, useDragThreshold, FieldAttr::Public) \
    F(bool, dragging, FieldAttr::Public) \
    F(InputButton, button, FieldAttr::Public)
class PointerEventData : public BaseEventData
{
    VX_CLASS(PointerEventData, BaseEventData, "VexalEngine.EventSystems", "PointerEventData", kUIImage, TypeAttr::Public)
    static PointerEventData* Create(EventSystem* eventSystem);
    GameObject* get_pointerPress() const { return m_PointerPress; }
    // A real change only: `lastPress` keeps the value before the last change.
    void set_pointerPress(GameObject* value);
    bool IsPointerMoving() const { return Vector2::SqrMagnitude(delta) > 0.0f; }
    bool IsScrolling() const { return Vector2::SqrMagnitude(scrollDelta) > 0.0f; }
    Camera* get_enterEventCamera();
    Camera* get_pressEventCamera();
    vexrt::String* ToString() override;
};
} // namespace VexalEngine::EventSystems

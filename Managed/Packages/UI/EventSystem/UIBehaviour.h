// The base of every UI component: the engine's per-component messages as virtual handlers that
// do nothing until a component overrides them, and the active and destroyed queries.
#pragma once
#include <string>
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/MonoBehaviour.h"
#include "Managed/Engine/SetupCoroutine.h"
#include "Managed/Packages/UI/EventSystem/CheckedReferences.h"

namespace VexalEngine::EventSystems
{
namespace FieldAttr = vexrt::FieldAttr;
namespace MethodAttr = vexrt::MethodAttr;
namespace TypeAttr = vexrt::TypeAttr;

inline constexpr const char* kUIImage = "VexalEngine.UI.dll";
inline constexpr uint16_t kHandler = MethodAttr::Virtual | 0x4; // family: protected

#define VX_MEMBERS_UIBehaviour(F, S, M, X) \
    M("Awake", &UIBehaviour::Awake, kHandler) \
    M("OnEnable", &UIBehaviour::OnEnable, kHandler) \
    M("Start", &UIBehaviour::Start, kHandler) \
    M("OnDisable", &UIBehaviour::OnDisable, kHandler) \
    M("OnDestroy", &UIBehaviour::OnDestroy, kHandler) \
    M("IsActive", &UIBehaviour::IsActive, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnRectTransformDimensionsChange", &UIBehaviour::OnRectTransformDimensionsChange, kHandler) \
    M("OnBeforeTransformParentChanged", &UIBehaviour::OnBeforeTransformParentChanged, kHandler) \
    M("OnTransformParentChanged", &UIBehaviour::OnTransformParentChanged, kHandler) \
    M("OnDidApplyAnimationProperties", &UIBehaviour::OnDidApplyAnimationProperties, kHandler) \
    M("OnCanvasGroupChanged", &UIBehaviour::OnCanvasGroupChanged, kHandler) \
    M("OnCanvasHierarchyChanged", &UIBehaviour::OnCanvasHierarchyChanged, kHandler) \
    M("IsDestroyed", &UIBehaviour::IsDestroyed, MethodAttr::Public)
class UIBehaviour : public MonoBehaviour
{
    VX_CLASS(UIBehaviour, MonoBehaviour, "VexalEngine.EventSystems", "UIBehaviour", kUIImage, TypeAttr::Public | TypeAttr::Abstract)
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual bool IsActive() { return get_isActiveAndEnabled(); }
    virtual void OnRectTransformDimensionsChange() {}
    virtual void OnBeforeTransformParentChanged() {}
    virtual void OnTransformParentChanged() {}
    virtual void OnDidApplyAnimationProperties() {}
    virtual void OnCanvasGroupChanged() {}
    virtual void OnCanvasHierarchyChanged() {}
    // True once the native component is gone.
    bool IsDestroyed() { return Object::op_Equality(this, nullptr); }
};

// Engine-object equality and truth, as the package's null tests use them.
inline bool IsNull(Object* object) { return Object::op_Equality(object, nullptr); }
inline bool Same(Object* a, Object* b) { return Object::op_Equality(a, b); }

inline GameObject* OwnGameObject(Component* component) { return static_cast<GameObject*>(vexrt::Ref(component)->get_gameObject()); }

// The diagnostic text of any managed object; "Null" for none.
std::string TextOf(vexrt::Object* object);
} // namespace VexalEngine::EventSystems

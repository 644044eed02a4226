// Sets its root canvas's scale factor and reference pixels per unit each frame, so a UI made
// for one resolution keeps its proportions on any screen size or density.
#pragma once
#include "Managed/Engine/Canvas/Canvas.h"
#include "Managed/Engine/Vector.h"
#include "Managed/Packages/UI/Core/PackageNames.h"
#include "Managed/Packages/UI/EventSystem/UIBehaviour.h"

namespace VexalEngine::UI
{
using namespace EventSystems;

#define VX_VALUES_ScaleMode(V) V(ConstantPixelSize, 0) V(ScaleWithScreenSize, 1) V(ConstantPhysicalSize, 2)
VX_ENUM(ScaleMode, int32_t, "VexalEngine.UI", "ScaleMode", kUIImage)
#define VX_VALUES_ScreenMatchMode(V) V(MatchWidthOrHeight, 0) V(Expand, 1) V(Shrink, 2)
VX_ENUM(ScreenMatchMode, int32_t, "VexalEngine.UI", "ScreenMatchMode", kUIImage)
#define VX_VALUES_PhysicalUnit(V) V(Centimeters, 0) V(Millimeters, 1) V(Inches, 2) V(Points, 3) V(Picas, 4)
VX_ENUM(PhysicalUnit, int32_t, "VexalEngine.UI", "Unit", kUIImage)

#define VX_MEMBERS_CanvasScaler(F, S, M, X) \
    F(ScaleMode, m_UiScaleMode, FieldAttr::Private, SerializeField) \
    F(float, m_ReferencePixelsPerUnit, FieldAttr::Family, SerializeField) \
    F(float, m_ScaleFactor, FieldAttr::Family, SerializeField) \
    F(Vector2, m_ReferenceResolution, FieldAttr::Family, SerializeField) \
    F(ScreenMatchMode, m_ScreenMatchMode, FieldAttr::Family, SerializeField) \
    F(float, m_MatchWidthOrHeight, FieldAttr::Family, SerializeField) \
    F(PhysicalUnit, m_PhysicalUnit, FieldAttr::Family, SerializeField) \
    F(float, m_FallbackScreenDPI, FieldAttr::Family, SerializeField) \
    F(float, m_DefaultSpriteDPI, FieldAttr::Family, SerializeField) \
    F(float, m_DynamicPixelsPerUnit, FieldAttr::Family, SerializeField) \
    F(Canvas*, m_Canvas, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(float, m_PrevScaleFactor, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(float, m_PrevReferencePixelsPerUnit, FieldAttr::Private | FieldAttr::NotSerialized) \
    M(".ctor", &CanvasScaler::Ctor, kProtected | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_uiScaleMode", &CanvasScaler::get_uiScaleMode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_uiScaleMode", &CanvasScaler::set_uiScaleMode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_referencePixelsPerUnit", &CanvasScaler::get_referencePixelsPerUnit, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_referencePixelsPerUnit", &CanvasScaler::set_referencePixelsPerUnit, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_scaleFactor", &CanvasScaler::get_scaleFactor, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_scaleFactor", &CanvasScaler::set_scaleFactor, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_referenceResolution", &CanvasScaler::get_referenceResolution, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_referenceResolution", &CanvasScaler::set_referenceResolution, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_screenMatchMode", &CanvasScaler::get_screenMatchMode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_screenMatchMode", &CanvasScaler::set_screenMatchMode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_matchWidthOrHeight", &CanvasScaler::get_matchWidthOrHeight, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_matchWidthOrHeight", &CanvasScaler::set_matchWidthOrHeight, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_physicalUnit", &CanvasScaler::get_physicalUnit, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_physicalUnit", &CanvasScaler::set_physicalUnit, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_fallbackScreenDPI", &CanvasScaler::get_fallbackScreenDPI, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_fallbackScreenDPI", &CanvasScaler::set_fallbackScreenDPI, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_defaultSpriteDPI", &CanvasScaler::get_defaultSpriteDPI, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_defaultSpriteDPI", &CanvasScaler::set_defaultSpriteDPI, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_dynamicPixelsPerUnit", &CanvasScaler::get_dynamicPixelsPerUnit, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_dynamicPixelsPerUnit", &CanvasScaler::set_dynamicPixelsPerUnit, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Update", &CanvasScaler::Update, EventSystems::kHandler) \
    M("Handle", &CanvasScaler::Handle, kProtected | MethodAttr::Virtual) \
    M("HandleWorldCanvas", &CanvasScaler::HandleWorldCanvas, kProtected | MethodAttr::Virtual) \
    M("HandleConstantPixelSize", &CanvasScaler::HandleConstantPixelSize, kProtected | MethodAttr::Virtual) \
    M("HandleScaleWithScreenSize", &CanvasScaler::HandleScaleWithScreenSize, kProtected | MethodAttr::Virtual) \
    M("HandleConstantPhysicalSize", &CanvasScaler::HandleConstantPhysicalSize, kProtected | MethodAttr::Virtual) \
    M("SetScaleFactor", &CanvasScaler::SetScaleFactor, kProtected) \
    M("SetReferencePixelsPerUnit", &CanvasScaler::SetReferencePixelsPerUnit, kProtected)
class CanvasScaler : public EventSystems::UIBehaviour
{
    VX_CLASS(CanvasScaler, EventSystems::UIBehaviour, "VexalEngine.UI", "CanvasScaler", kUIImage, TypeAttr::Public)
    void Ctor();

    ScaleMode get_uiScaleMode() const { return m_UiScaleMode; }
    void set_uiScaleMode(ScaleMode value) { m_UiScaleMode = value; }
    float get_referencePixelsPerUnit() const { return m_ReferencePixelsPerUnit; }
    void set_referencePixelsPerUnit(float value) { m_ReferencePixelsPerUnit = value; }
    float get_scaleFactor() const { return m_ScaleFactor; }
    void set_scaleFactor(float value) { m_ScaleFactor = value > 0.01f ? value : 0.01f; }
    Vector2 get_referenceResolution() const { return m_ReferenceResolution; }
    void set_referenceResolution(Vector2 value);
    ScreenMatchMode get_screenMatchMode() const { return m_ScreenMatchMode; }
    void set_screenMatchMode(ScreenMatchMode value) { m_ScreenMatchMode = value; }
    float get_matchWidthOrHeight() const { return m_MatchWidthOrHeight; }
    void set_matchWidthOrHeight(float value) { m_MatchWidthOrHeight = value; }
    PhysicalUnit get_physicalUnit() const { return m_PhysicalUnit; }
    void set_physicalUnit(PhysicalUnit value) { m_PhysicalUnit = value; }
    float get_fallbackScreenDPI() const { return m_FallbackScreenDPI; }
    void set_fallbackScreenDPI(float value) { m_FallbackScreenDPI = value; }
    float get_defaultSpriteDPI() const { return m_DefaultSpriteDPI; }
    void set_defaultSpriteDPI(float value) { m_DefaultSpriteDPI = value > 1.0f ? value : 1.0f; }
    float get_dynamicPixelsPerUnit() const { return m_DynamicPixelsPerUnit; }
    void set_dynamicPixelsPerUnit(float value) { m_DynamicPixelsPerUnit = value; }

    void Update() { Handle(); }

protected:
    void OnEnable() override;
    void OnDisable() override;
    virtual void Handle();
    virtual void HandleWorldCanvas();
    virtual void HandleConstantPixelSize();
    virtual void HandleScaleWithScreenSize();
    virtual void HandleConstantPhysicalSize();
    // Each writes the canvas only when the value changed.
    void SetScaleFactor(float scaleFactor);
    void SetReferencePixelsPerUnit(float referencePixelsPerUnit);
};
} // namespace VexalEngine::UI

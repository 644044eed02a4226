#include "Managed/Packages/UI/Layout/CanvasScaler.h"
#include <cmath>
#include "Managed/Engine/Display.h"
#include "Managed/Engine/Mathf.h"
#include "Managed/Engine/Screen.h"

namespace VexalEngine::UI
{
using EventSystems::IsNull;

namespace
{
constexpr int32_t kRenderModeWorldSpace = 2;

// How many of the unit make an inch.
float UnitsPerInch(PhysicalUnit unit)
{
    switch (unit)
    {
        case PhysicalUnit::Centimeters: return 2.54f;
        case PhysicalUnit::Millimeters: return 25.4f;
        case PhysicalUnit::Inches: return 1.0f;
        case PhysicalUnit::Points: return 72.0f;
        case PhysicalUnit::Picas: return 6.0f;
        default: return 1.0f;
    }
}

// Strictly inside (-0.00001, 0.00001) becomes 0.00001 with the component's sign, 0 counting as positive.
float AwayFromZero(float component)
{
    constexpr float kMin = 0.00001f;
    return component > -kMin && component < kMin ? Mathf::Sign(component) * kMin : component;
}
} // namespace

void CanvasScaler::Ctor()
{
    m_UiScaleMode = ScaleMode::ConstantPixelSize;
    m_ReferencePixelsPerUnit = 100.0f;
    m_ScaleFactor = 1.0f;
    m_ReferenceResolution = Vector2{800, 600};
    m_ScreenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    m_MatchWidthOrHeight = 0.0f;
    m_PhysicalUnit = PhysicalUnit::Points;
    m_FallbackScreenDPI = 96.0f;
    m_DefaultSpriteDPI = 96.0f;
    m_DynamicPixelsPerUnit = 1.0f;
    m_PrevScaleFactor = 1.0f;
    m_PrevReferencePixelsPerUnit = 100.0f;
    MonoBehaviour::Ctor();
}

void CanvasScaler::set_referenceResolution(Vector2 value)
{
    m_ReferenceResolution = Vector2{AwayFromZero(value.x), AwayFromZero(value.y)};
}

void CanvasScaler::OnEnable()
{
    UIBehaviour::OnEnable();
    m_Canvas = GetComponent<Canvas>();
    Handle();
}

void CanvasScaler::OnDisable()
{
    SetScaleFactor(1.0f);
    SetReferencePixelsPerUnit(100.0f);
    UIBehaviour::OnDisable();
}

void CanvasScaler::Handle()
{
    if (IsNull(m_Canvas) || !m_Canvas->get_isRootCanvas())
        return;
    if (m_Canvas->get_renderMode() == kRenderModeWorldSpace)
    {
        HandleWorldCanvas();
        return;
    }
    switch (m_UiScaleMode)
    {
        case ScaleMode::ConstantPixelSize: HandleConstantPixelSize(); break;
        case ScaleMode::ScaleWithScreenSize: HandleScaleWithScreenSize(); break;
        case ScaleMode::ConstantPhysicalSize: HandleConstantPhysicalSize(); break;
        default: break;
    }
}

void CanvasScaler::HandleWorldCanvas()
{
    SetScaleFactor(m_DynamicPixelsPerUnit);
    SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}

void CanvasScaler::HandleConstantPixelSize()
{
    SetScaleFactor(m_ScaleFactor);
    SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}

void CanvasScaler::HandleScaleWithScreenSize()
{
    Vector2 screenSize{float(Screen::get_width()), float(Screen::get_height())};
    const int32_t displayIndex = m_Canvas->get_targetDisplay();
    if (displayIndex > 0 && Display::displays && displayIndex < int32_t(Display::displays->Length()))
    {
        vexrt::Ref display = Display::displays->Elements()[displayIndex];
        screenSize = Vector2{float(display->get_renderingWidth()), float(display->get_renderingHeight())};
    }
    float scale = 0.0f;
    switch (m_ScreenMatchMode)
    {
        case ScreenMatchMode::MatchWidthOrHeight:
        {
            const float logWidth = Mathf::Log(screenSize.x / m_ReferenceResolution.x, 2.0f);
            const float logHeight = Mathf::Log(screenSize.y / m_ReferenceResolution.y, 2.0f);
            const float blended = Mathf::Lerp(logWidth, logHeight, m_MatchWidthOrHeight);
            scale = Mathf::Pow(2.0f, blended);
            break;
        }
        case ScreenMatchMode::Expand:
            scale = Mathf::Min(screenSize.x / m_ReferenceResolution.x, screenSize.y / m_ReferenceResolution.y);
            break;
        case ScreenMatchMode::Shrink:
            scale = Mathf::Max(screenSize.x / m_ReferenceResolution.x, screenSize.y / m_ReferenceResolution.y);
            break;
        default: break;
    }
    SetScaleFactor(scale);
    SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}

void CanvasScaler::HandleConstantPhysicalSize()
{
    const float currentDpi = Screen::get_dpi();
    const float dpi = currentDpi == 0.0f ? m_FallbackScreenDPI : currentDpi;
    const float targetDPI = UnitsPerInch(m_PhysicalUnit);
    SetScaleFactor(dpi / targetDPI);
    SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit * targetDPI / m_DefaultSpriteDPI);
}

void CanvasScaler::SetScaleFactor(float scaleFactor)
{
    if (scaleFactor == m_PrevScaleFactor)
        return;
    m_Canvas->set_scaleFactor(scaleFactor);
    m_PrevScaleFactor = scaleFactor;
}

void CanvasScaler::SetReferencePixelsPerUnit(float referencePixelsPerUnit)
{
    if (referencePixelsPerUnit == m_PrevReferencePixelsPerUnit)
        return;
    m_Canvas->set_referencePixelsPerUnit(referencePixelsPerUnit);
    m_PrevReferencePixelsPerUnit = referencePixelsPerUnit;
}
} // namespace VexalEngine::UI

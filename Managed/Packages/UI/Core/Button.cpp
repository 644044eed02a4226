#include "Managed/Packages/UI/Core/Button.h"
#include "Managed/Engine/Time.h"

namespace VexalEngine::UI
{
void Button::Ctor()
{
    m_OnClick = vexrt::New<ButtonClickedEvent>();
    m_OnClick->Ctor();
    Selectable::Ctor();
}

void Button::Press()
{
    if (!IsActive() || !IsInteractable())
        return;
    UISystemProfilerApi::AddMarker(vexrt::NewStringUTF8("Button.onClick"), this);
    m_OnClick->Invoke();
}

void Button::OnPointerClick(PointerEventData* eventData)
{
    if (vexrt::Ref(eventData)->button != InputButton::Left)
        return;
    Press();
}

void Button::OnSubmit(BaseEventData*)
{
    Press();
    // A listener may have disabled or locked the button.
    if (!IsActive() || !IsInteractable())
        return;
    DoStateTransition(SelectionState::Pressed, false);
    StartCoroutine(MonoBehaviour::AsRoutine(OnFinishSubmit().enumerator));
}

vexrt::Coroutine Button::OnFinishSubmit()
{
    const float fadeTime = get_colors().get_fadeDuration();
    float elapsedTime = 0.0f;
    while (elapsedTime < fadeTime)
    {
        elapsedTime += Time::get_unscaledDeltaTime();
        co_yield nullptr;
    }
    DoStateTransition(get_currentSelectionState(), false);
}
} // namespace VexalEngine::UI

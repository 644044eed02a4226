#include <algorithm>
#include <string>
#include <tuple>
#include <vector>
#include "Managed/Engine/Mathf.h"
#include "Managed/Engine/Quaternion.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/Time.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Menus/MenuTypes.h"

namespace Brellix::Game
{
using VexalEngine::Mathf;
using VexalEngine::Resolution;
using VexalEngine::Screen;

namespace
{
Vector3 ModeVector(const Resolution& mode) { return Vector3{float(mode.m_Width), float(mode.m_Height), float(mode.m_RefreshRate)}; }
bool SameMode(const Resolution& a, const Resolution& b) { return (ModeVector(a) - ModeVector(b)).get_sqrMagnitude() < 1e-10f; }

vexrt::String* ModeLabel(const Resolution& mode)
{
    const std::string label = std::to_string(mode.m_Width) + kResolutionSizeSeparator + std::to_string(mode.m_Height) + kResolutionRateSeparator +
                              std::to_string(mode.m_RefreshRate) + kResolutionRateSuffix;
    return GameText(label.c_str());
}

// Set by Apply for the reloaded scene's options, whose menu opens on them again.
bool gReopenAfterApply = false;
} // namespace

ResolutionArray* DistinctSortedModes(ResolutionArray* reported)
{
    std::vector<Resolution> modes(NotNull(reported)->Elements(), reported->Elements() + reported->Length());
    const auto key = [](const Resolution& m) { return std::make_tuple(m.m_Width, m.m_Height, m.m_RefreshRate); };
    std::sort(modes.begin(), modes.end(), [&](const Resolution& a, const Resolution& b) { return key(a) < key(b); });
    modes.erase(std::unique(modes.begin(), modes.end(), [&](const Resolution& a, const Resolution& b) { return key(a) == key(b); }), modes.end());
    ResolutionArray* sorted = ResolutionArray::New(int32_t(modes.size()));
    std::copy(modes.begin(), modes.end(), sorted->Elements());
    return sorted;
}

void ResolutionOptions::Start()
{
    fullScreen = Screen::get_fullScreen();
    Alive(fullScreenToggle)->set_isOn(fullScreen);
    selectedResolution = Screen::get_currentResolution();
    BuildList();
    if (gReopenAfterApply)
    {
        gReopenAfterApply = false;
        StartCoroutine(ReopenMenu());
    }
}

vexrt::Coroutine ResolutionOptions::ReopenMenu()
{
    co_yield nullptr;
    if (!VexalEngine::Object::op_Implicit(MenuNavigation::Instance) || !VexalEngine::Object::op_Implicit(MenuNavigation::Instance->menuButton))
        co_return;
    MainMenu* toggle = GameObjectOf(MenuNavigation::Instance->menuButton)->GetComponent<MainMenu>();
    if (VexalEngine::Object::op_Implicit(toggle) && !toggle->isOpen)
        toggle->ToggleMenu();
}

void ResolutionOptions::BuildList()
{
    Alive(panelBehaviour)->set_enabled(true);
    resolutions = DistinctSortedModes(NotNull(Screen::get_resolutions()));
    options = GameObjectList::Create();
    for (uint32_t i = 0; i < resolutions->Length(); ++i)
    {
        vexrt::String* label = ModeLabel(resolutions->Elements()[i]);
        auto* option = static_cast<GameObject*>(VexalEngine::Object::Instantiate(Alive(static_cast<VexalEngine::Object*>(optionPrefab)), Alive(optionParent), false));
        option->set_name(label);
        Alive(option->GetComponent<UIText>())->set_text(label);
        options->Add(option);
    }
    const Resolution current = Screen::get_currentResolution();
    for (int32_t i = 0; i < options->get_Count(); ++i)
    {
        auto* placed = static_cast<Transform*>(vexrt::Ref(options->get_Item(i))->get_transform());
        if (SameMode(resolutions->Elements()[i], current))
        {
            placed->set_localPosition(Vector3{0.0f, 0.0f, 0.0f});
            index = i;
        }
        else
            placed->set_position(Alive(leftPosition)->get_position());
    }
}

void ResolutionOptions::Step(int32_t direction)
{
    index = StepOptionCarousel(options, index, direction, leftPosition, rightPosition, previousIndex);
    selectedResolution = ElementOf(resolutions, index);
}

void ResolutionOptions::Apply()
{
    Screen::SetResolution(selectedResolution.get_width(), selectedResolution.get_height(), fullScreen);
    gReopenAfterApply = true;
    VexalEngine::SceneManagement::SceneManager::LoadSceneByIndex(VexalEngine::SceneManagement::SceneManager::GetActiveScene().get_buildIndex());
}

void ResolutionOptions::ToggleFullScreen()
{
    fullScreen = Alive(fullScreenToggle)->get_isOn();
    Screen::set_fullScreen(fullScreen);
}

void SpectrumBars::Start()
{
    source = GetComponent<AudioSource>();
    samples = FloatArray::New(kBinCount);
    spectrum = FloatArray::New(kBinCount);
    sampleRate = VexalEngine::AudioSettings::get_outputSampleRate();
    LayOutInCircle();
}

namespace
{
Transform* NewCube()
{
    return static_cast<Transform*>(Alive(GameObject::CreatePrimitive(VexalEngine::PrimitiveType::Cube))->get_transform());
}
} // namespace

void SpectrumBars::LayOutInCircle()
{
    heights = FloatArray::New(barCount);
    bars = TransformArray::New(barCount);
    for (int32_t i = 0; i < barCount; ++i)
    {
        const float angle = float(i) / float(barCount) * 2.0f * 3.1415927f;
        const Vector3 at{Mathf::Cos(angle) * 10.0f, Mathf::Sin(angle) * 10.0f, 0.0f};
        Transform* cube = NewCube();
        cube->set_position(at);
        cube->set_rotation(VexalEngine::Quaternion::LookRotation(Vector3::get_forward(), at));
        bars->Elements()[i] = cube;
    }
}

void SpectrumBars::LayOutInLine()
{
    heights = FloatArray::New(barCount);
    bars = TransformArray::New(barCount);
    for (int32_t i = 0; i < barCount; ++i)
    {
        Transform* cube = NewCube();
        cube->set_position(Vector3{float(i), 0.0f, 0.0f});
        bars->Elements()[i] = cube;
    }
}

void SpectrumBars::Analyse()
{
    Alive(source)->GetOutputData(samples, 0);
    float sum = 0.0f;
    for (int32_t i = 0; i < kBinCount; ++i)
        sum += samples->Elements()[i] * samples->Elements()[i];
    rms = Mathf::Sqrt(sum / float(kBinCount));
    decibels = 20.0f * Mathf::Log10(rms / 0.1f);
    source->GetSpectrumData(spectrum, 0, VexalEngine::FFTWindow(5));
}

void SpectrumBars::UpdateBars()
{
    if (barCount < 1)
        return;
    const int32_t binsPerBar = TruncateToInt32(double(bandPortion * float(kBinCount))) / barCount;
    const int32_t step = binsPerBar < 0 ? 0 : binsPerBar;
    const float fall = VexalEngine::Time::get_deltaTime() * fallSpeed;
    for (int32_t i = 0, bin = 0; i < barCount; ++i, bin += step)
    {
        float sum = 0.0f;
        for (int32_t j = 0; j < binsPerBar; ++j)
            sum += ElementOf(spectrum, bin + j);
        // No bins per bar leaves the average undefined (0 / 0): such bars only fall.
        const float average = sum / float(binsPerBar);
        float& height = ElementOf(heights, i);
        height -= fall;
        if (height < average * heightScale)
            height = average * heightScale;
        if (height > maxHeight)
            height = maxHeight;
        Alive(ElementOf(bars, i))->set_localScale(Vector3{1.0f, 1.0f, 1.0f} + Vector3{0.0f, 1.0f, 0.0f} * height);
    }
}

void ReactorSettingsBroadcaster::OnStart()
{
    vexrt::ArrayOf<MusicReactor*>* reactors = VexalEngine::Object::FindObjectsOfType<MusicReactor>();
    for (uint32_t i = 0; i < NotNull(reactors)->Length(); ++i)
    {
        auto reactor = ElementOf(reactors, int32_t(i));
        reactor->spectrum = spectrum;
        reactor->threshold = threshold;
        reactor->hysteresis = hysteresis;
        reactor->band = band;
    }
}
} // namespace Brellix::Game

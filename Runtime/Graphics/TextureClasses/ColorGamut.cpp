#include "Runtime/Graphics/TextureClasses/ColorGamut.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

Slot<MainScreenIsDisplayP3Function> gMainScreenIsDisplayP3("MainScreenIsDisplayP3");

namespace
{
bool CanShow(int32_t gamut)
{
    if (gamut == kColorGamutSRGB)
        return true;
    if (gamut != kColorGamutDisplayP3 || !GetGraphicsCaps().hasWideColor)
        return false;
    MainScreenIsDisplayP3Function* p3 = gMainScreenIsDisplayP3.Get();
    return p3 != nullptr && p3();
}

ColorGamutChoice s_Choice;
} // namespace

int32_t ColorGamutChoice::Get(int32_t frameKey)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (m_Cached.empty())
    {
        if (settings != nullptr)
            m_Cached = settings->GetColorGamuts();
        m_Chosen = m_Cached.empty() ? int32_t(kColorGamutSRGB) : m_Cached[0];
    }
    if (frameKey == m_FrameKey)
        return m_Chosen;

    int32_t chosen = kColorGamutSRGB;
    if (settings != nullptr)
        for (int32_t gamut : settings->GetColorGamuts())
            if (CanShow(gamut))
            {
                chosen = gamut;
                break;
            }
    m_Chosen = chosen;
    m_FrameKey = frameKey;
    return chosen;
}

int32_t GetActiveColorGamut()
{
    const TimeManager* time = GetTimeManagerPtr();
    return s_Choice.Get(time != nullptr ? time->GetFrameCount() : -1);
}

bool IsWideColorSupported() { return CanShow(kColorGamutDisplayP3); }

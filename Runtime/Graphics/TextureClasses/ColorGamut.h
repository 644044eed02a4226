#pragma once
// The colour gamut the display surface uses: the first gamut of the player settings' list
// that the device and the main screen can show, chosen once per frame.
#include <cstdint>
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Slot.h"

enum ColorGamut : int32_t
{
    kColorGamutSRGB = 0,
    kColorGamutDisplayP3 = 3,
};

// Whether the main screen reports the Display P3 gamut; the shell installs it.
typedef bool MainScreenIsDisplayP3Function();
extern Slot<MainScreenIsDisplayP3Function> gMainScreenIsDisplayP3;

class ColorGamutChoice
{
public:
    // frameKey: the time manager's frame count, -1 without one. The same key answers the
    // last choice again.
    int32_t Get(int32_t frameKey);

private:
    dynamic_array<int32_t> m_Cached{kMemDynamicArray};
    int32_t m_Chosen = kColorGamutSRGB;
    int32_t m_FrameKey = -1;
};

int32_t GetActiveColorGamut();
// Whether the device and the main screen can show Display P3.
bool IsWideColorSupported();

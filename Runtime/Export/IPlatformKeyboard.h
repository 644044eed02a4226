#pragma once
// The platform's one on-screen keyboard, which every managed TouchScreenKeyboard drives. The
// platform layer's keyboard provides it; without it there is no keyboard to show.
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Slot.h"

class IPlatformKeyboard
{
public:
    virtual ~IPlatformKeyboard() = default;
    // Configures the keyboard and shows it.
    virtual void Open(const core::string& text, int32_t type, bool autocorrection, bool multiline, bool secure, bool alert,
                      const core::string& placeholder, int32_t characterLimit) = 0;
    virtual void SetCharacterLimit(int32_t limit) = 0;
    // False until the first keyboard was opened.
    virtual bool Exists() = 0;
    virtual core::string GetText() = 0;
    virtual void SetText(const core::string& text) = 0;
    virtual void SetHideInput(bool hide) = 0;
    virtual bool IsActive() = 0;
    virtual void Show() = 0;
    virtual void LoseFocus() = 0;
    virtual int32_t GetStatus() = 0;
    virtual void GetSelection(int32_t& start, int32_t& length) = 0;
    virtual void SetSelection(int32_t start, int32_t length) = 0;
};

extern Slot<IPlatformKeyboard> gPlatformKeyboard;

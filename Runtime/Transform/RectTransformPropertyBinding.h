#pragma once
// Lets animation curves drive a rect transform's layout values: eleven float properties found
// by the hash of their names, written through the rect transform's own setters. Made and
// registered with the RectTransform class only when the animation module is there.
#include <cstdint>
#include "Runtime/Transform/GenericPropertyBinding.h"

class RectTransformPropertyBinding : public GenericPropertyBindingT<16>
{
public:
    static constexpr int32_t kCustomIndex = 28;
    static void RegisterProperties();
    static void UnregisterProperties();
    static RectTransformPropertyBinding* GetInstance();
};

#include "Runtime/Math/Color.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Utilities/Word.h"

namespace ColorRGBA
{
static uint8_t ToByte(float v)
{
    // NaN would otherwise reach the byte cast.
    if (!(v > 0.0f))
        return 0;
    v = std::min(v, 1.0f);
    return uint8_t(v * 255.0f + 0.5f);
}

ColorRGBA32 FromColorRGBAf(const ColorRGBAf& c) { return ColorRGBA32(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)); }

ColorRGBAf ToColorRGBAf(const ColorRGBA32& c) { return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }
} // namespace ColorRGBA

static float Saturate(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

ColorRGBAf ColorTemperatureToRGB(float kelvin)
{
    const float x = kelvin < 1000.0f ? 1.0f : std::min(kelvin, 40000.0f) / 1000.0f;
    const float x2 = x * x;
    float r = 1.0f, g, b = 1.0f;
    if (x >= 6.57f)
        r = Saturate((0.216422f * x + 1.35651f + 0.000633715f * x2) / (0.918711f * x - 3.24223f));
    if (x < 6.57f)
        g = (414.271f * x - 399.809f + 111.543f * x2) / (164.143f * x + 2779.24f + 84.7356f * x2);
    else
        g = (734.616f * x + 1370.38f + 0.689955f * x2) / (1699.87f * x - 4625.69f);
    g = Saturate(g);
    if (x <= 6.57f)
        b = Saturate((-523.53f * x + 348.963f + 183.62f * x2) / (-214.52f * x + 2848.82f + 78.8614f * x2));
    return ColorRGBAf(r, g, b, 1.0f);
}

static bool IsHexDigit(char c) { return IsDigitASCII(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

namespace
{
struct NamedColor
{
    const char* name;
    ColorRGBA32 color;
};
const NamedColor kNamedColors[] = {
    {"red", {255, 0, 0, 255}},
    {"cyan", {0, 255, 255, 255}},
    {"blue", {0, 0, 255, 255}},
    {"darkblue", {0, 0, 160, 255}},
    {"lightblue", {173, 216, 230, 255}},
    {"purple", {128, 0, 128, 255}},
    {"yellow", {255, 255, 0, 255}},
    {"lime", {0, 255, 0, 255}},
    {"fuchsia", {255, 0, 255, 255}},
    {"white", {255, 255, 255, 255}},
    {"silver", {192, 192, 192, 255}},
    {"grey", {128, 128, 128, 255}},
    {"black", {0, 0, 0, 255}},
    {"orange", {255, 165, 0, 255}},
    {"brown", {165, 42, 42, 255}},
    {"maroon", {128, 0, 0, 255}},
    {"green", {0, 128, 0, 255}},
    {"olive", {128, 128, 0, 255}},
    {"navy", {0, 0, 128, 255}},
    {"teal", {0, 128, 128, 255}},
    {"aqua", {0, 255, 255, 255}},
    {"magenta", {255, 0, 255, 255}},
    {"transparent", {0, 0, 0, 0}},
};
} // namespace

bool ParseHtmlColor(const core::string& text, ColorRGBA32& output)
{
    output = ColorRGBA32(255, 255, 255, 255);
    const char* s = text.c_str();
    const size_t length = text.size();
    if (length > 0 && s[0] == '#')
    {
        if (length > 9)
            return false;
        for (size_t i = 1; i < length; ++i)
            if (!IsHexDigit(s[i]))
                return false;
        char digits[8];
        size_t digitCount = length - 1;
        if (length == 4 || length == 5)
        {
            for (size_t i = 0; i < digitCount; ++i)
                digits[2 * i] = digits[2 * i + 1] = s[1 + i];
            digitCount *= 2;
        }
        else if (length == 7 || length == 9)
            std::memcpy(digits, s + 1, digitCount);
        else
            return false;
        uint8_t bytes[4] = {255, 255, 255, 255};
        HexToBytes(digits, digitCount / 2, bytes);
        output = ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
        return true;
    }
    for (const NamedColor& named : kNamedColors)
        if (CompareCaseInsensitive(s, named.name) == 0)
        {
            output = named.color;
            return true;
        }
    return false;
}

Slot<ActiveColorSpaceQuery> gActiveColorSpaceQuery("ActiveColorSpaceQuery");

int GetActiveColorSpace()
{
    ActiveColorSpaceQuery* query = gActiveColorSpaceQuery.Get();
    return query != nullptr ? query() : -1;
}

// A NaN fails every comparison and takes the last branch.
float GammaToLinearSpace(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 2.2f);
}

float LinearToGammaSpace(float value)
{
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return value * 12.92f;
    if (value < 1.0f)
        return 1.055f * std::pow(value, 0.4166667f) - 0.055f;
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 0.45454547f);
}

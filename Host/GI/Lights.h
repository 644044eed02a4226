#pragma once
// The light payloads of the kit's update-light command, laid out as the worker reads them.
#include <cstdint>

namespace host::gi::Enlighten
{
enum LightKind : int32_t
{
    kSpotlightKind = 0,
    kPointLightKind = 1,
    kDirectionalLightKind = 2,
};

struct DirectionalLight
{
    int32_t m_Type = kDirectionalLightKind;
    uint8_t m_Flag = 0;
    uint64_t m_Reserved = 0;
    float m_Direction[4] = {0, 0, 0, 1};
    float m_Color[4] = {0, 0, 0, 0};
    int32_t m_Value = -1;
    uint8_t m_Unused[12];
};
static_assert(sizeof(DirectionalLight) == 64);

struct PointLight
{
    int32_t m_Type = kPointLightKind;
    uint8_t m_Flag = 0;
    uint64_t m_Reserved = 0;
    float m_Position[4] = {0, 0, 0, 1};
    float m_Color[4] = {0, 0, 0, 0};
    int32_t m_Value = 0;
    float m_Range = 0;
    const float* m_Falloff = nullptr;
};
static_assert(sizeof(PointLight) == 64);

struct Spotlight
{
    int32_t m_Type = kSpotlightKind;
    uint8_t m_Flag = 0;
    uint64_t m_Reserved = 0;
    float m_Position[4] = {0, 0, 0, 1};
    float m_Direction[4] = {0, 0, 0, 1};
    float m_Color[4] = {0, 0, 0, 0};
    int32_t m_Value = 0;
    float m_Range = 0;
    float m_SpotAngle = 0;
    float m_InnerSpotAngle = 0;
    const float* m_Falloff = nullptr;
    uint8_t m_Unused[8];
};
static_assert(sizeof(Spotlight) == 96);
} // namespace host::gi::Enlighten

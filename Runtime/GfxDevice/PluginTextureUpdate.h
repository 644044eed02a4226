#pragma once
// A native plug-in's texture update. The parameters start with a layout flag (0 the first
// layout, anything else the second) and hold, 8 bytes on, the record the plug-in receives.
// Record byte offsets:
//   first:  data 0 (64-bit), user data 8, texture id 12, format 16, width 20, height 24, bytes per pixel 28
//   second: data 0 (64-bit), texture id 8 (64-bit), user data 16, format 20, width 24, height 28, bytes per pixel 32
#include <cstdint>
#include <cstring>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

inline constexpr size_t kPluginTextureUpdateSize = 48;

class PluginTextureUpdate
{
public:
    explicit PluginTextureUpdate(void* parameters)
        : m_Record(static_cast<uint8_t*>(parameters) + 8), m_SecondLayout(*static_cast<const uint8_t*>(parameters) != 0)
    {
    }

    // An id past 32 bits reads as the largest, which the resource table refuses as out of range.
    TextureID Texture() const
    {
        uint64_t id = 0;
        if (m_SecondLayout)
            std::memcpy(&id, m_Record + 8, 8);
        else
        {
            uint32_t id32 = 0;
            std::memcpy(&id32, m_Record + 12, 4);
            id = id32;
        }
        return TextureID{int32_t(uint32_t(id > 0xFFFFFFFFu ? 0xFFFFFFFFu : id))};
    }

    // Describes the texture, clears the data pointer, and calls the plug-in at the update's
    // begin and end; `upload` takes what the plug-in handed over in between.
    template <typename Upload>
    void Run(PluginTextureUpdateFunc callback, uint32_t format, uint32_t width, uint32_t height, uint32_t bytesPerPixel, Upload&& upload)
    {
        const uint32_t description[4] = {format, width, height, bytesPerPixel};
        std::memcpy(m_Record + (m_SecondLayout ? 20 : 16), description, sizeof(description));
        std::memset(m_Record, 0, 8);
        callback(m_SecondLayout ? 9 : 7, m_Record);
        void* data = nullptr;
        std::memcpy(&data, m_Record, sizeof(data));
        if (data != nullptr)
            upload(static_cast<const uint8_t*>(data));
        callback(m_SecondLayout ? 10 : 8, m_Record);
    }

private:
    uint8_t* m_Record;
    bool m_SecondLayout;
};

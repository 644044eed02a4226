#pragma once
// A Metal vertex and fragment program pair reading one float3 position (channel 0 at input 0),
// made through the device's program creation from version-2 envelopes.
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"

inline const char kMetalPositionSource[] = "struct In { float3 pos [[attribute(0)]]; };\n"
                                           "vertex float4 vert(In v [[stage_in]]) { return float4(v.pos, 1); }\n"
                                           "fragment half4 frag() { return half4(1); }\n";

// The header's nine words, the entry name with its NUL at 36, then the source.
inline std::vector<uint8_t> MetalProgramEnvelope(const std::string& entry, const char* source)
{
    const uint32_t words[9] = {kMetalProgramMagic, 36, 2, 36 + uint32_t(entry.size()) + 1, 0, 0, 0, 0, 0};
    const size_t sourceLength = std::strlen(source);
    std::vector<uint8_t> bytes(sizeof(words) + entry.size() + 1 + sourceLength, 0);
    std::memcpy(bytes.data(), words, sizeof(words));
    std::memcpy(bytes.data() + sizeof(words), entry.data(), entry.size());
    std::memcpy(bytes.data() + sizeof(words) + entry.size() + 1, source, sourceLength);
    return bytes;
}

inline void MakeMetalPositionPrograms(GfxDevice& device, GpuProgram* programs[2])
{
    for (int32_t type : {23, 24})
    {
        const std::vector<uint8_t> envelope = MetalProgramEnvelope(type == 23 ? "vert" : "frag", kMetalPositionSource);
        GpuProgramCreateInfo info;
        info.channelMask = 1;
        info.channelBindings[0] = 0;
        info.code = envelope.data();
        info.codeSize = envelope.size();
        programs[type - 23] = device.CreateGpuProgram(type, nullptr, &info);
    }
}

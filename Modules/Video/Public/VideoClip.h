#pragma once
// A stored video clip: what it carries about its video and audio tracks, and where its
// encoded data lies (a byte range of a file beside the serialized file).
#include <cstdint>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

class VideoClip : public NamedObject
{
    VX_DECLARE_OBJECT(VideoClip, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    VideoClip(MemLabelId label, CreationMode mode) : NamedObject(label, mode) {}

    uint16_t GetAudioTrackCount() const { return uint16_t(m_AudioChannelCount.size()); }

    core::string m_OriginalPath{kMemVideo};
    uint32_t m_ProxyWidth = 0;
    uint32_t m_ProxyHeight = 0;
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint32_t m_PixelAspecRatioNum = 1;
    uint32_t m_PixelAspecRatioDen = 1;
    double m_FrameRate = 0;
    uint64_t m_FrameCount = 0;
    int32_t m_Format = 6;
    dynamic_array<uint16_t> m_AudioChannelCount{kMemDynamicArray};
    dynamic_array<uint32_t> m_AudioSampleRate{kMemDynamicArray};
    dynamic_array<core::string> m_AudioLanguage{kMemVideo};
    StreamedResource m_ExternalResources;
    bool m_HasSplitAlpha = false;
};

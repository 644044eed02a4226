#pragma once
// The frame store of an animator's recorder: per frame a copy of the avatar memory and of the
// controller memory with the frame's time, so a recorded run can be played back at any time.
#include <cstdint>
#include "Runtime/Animation/Evaluation/TessikAllocators.h"
#include "Runtime/Utilities/DynamicArray.h"

struct AvatarMemory;
struct ControllerMemory;

class AvatarPlayback
{
public:
    explicit AvatarPlayback(MemLabelId label) : m_Allocator(label) {}
    virtual ~AvatarPlayback();
    AvatarPlayback(const AvatarPlayback&) = delete;
    AvatarPlayback& operator=(const AvatarPlayback&) = delete;

    // -1 refuses recording, 0 appends without end, n > 0 keeps a ring of the last n frames.
    void SetFrameLimit(int32_t limit);
    int32_t GetFrameLimit() const { return m_FrameLimit; }

    void RecordFrame(const AvatarMemory& avatar, const ControllerMemory& controller, float deltaTime);
    // The time of the frame chosen for `time` and its two copies (owned by the store), or 0
    // with the outputs untouched when nothing was recorded.
    float PlayFrame(float time, AvatarMemory*& avatar, ControllerMemory*& controller);
    float GetCurrentFrameTime() const;
    float GetStopTime() const;
    size_t GetFrameCount() const { return m_Frames.size(); }

private:
    struct Frame
    {
        AvatarMemory* avatar;
        ControllerMemory* controller;
        float time;
    };
    void FreeFrame(Frame& frame);
    int32_t Next(int32_t index) const { return m_FrameLimit > 0 ? (index + 1) % m_FrameLimit : index + 1; }

    dynamic_array<Frame> m_Frames{kMemAnimation};
    int32_t m_FrameLimit = -1;
    int32_t m_StartIndex = -1;
    int32_t m_StopIndex = -1;
    int32_t m_Cursor = -1;
    tessik::memory::HeapAllocator m_Allocator;
};

#include "Runtime/Animation/AvatarPlayback.h"
#include "Runtime/Animation/Evaluation/AnimationMemory.h"
#include "Runtime/Animation/Evaluation/AvatarConstant.h"
#include "Runtime/Logging/LogAssert.h"

AvatarPlayback::~AvatarPlayback()
{
    for (Frame& frame : m_Frames)
        FreeFrame(frame);
}

void AvatarPlayback::FreeFrame(Frame& frame)
{
    if (frame.avatar != nullptr)
        m_Allocator.Deallocate(frame.avatar);
    if (frame.controller != nullptr)
        m_Allocator.Deallocate(frame.controller);
    frame.avatar = nullptr;
    frame.controller = nullptr;
}

void AvatarPlayback::SetFrameLimit(int32_t limit)
{
    for (Frame& frame : m_Frames)
        FreeFrame(frame);
    m_Frames.clear();
    m_FrameLimit = limit;
    m_StartIndex = m_StopIndex = m_Cursor = -1;
}

void AvatarPlayback::RecordFrame(const AvatarMemory& avatar, const ControllerMemory& controller, float deltaTime)
{
    if (m_FrameLimit == -1)
    {
        WarningString("Could not record Animator. Frame allocation has failed.");
        return;
    }
    Frame frame;
    frame.time = m_StartIndex != -1 ? m_Frames[size_t(m_Cursor)].time + deltaTime : 0.0f;
    frame.avatar = CopyAvatarMemoryToBlob(avatar, m_Allocator);
    frame.controller = CopyControllerMemoryToBlob(controller, m_Allocator);

    m_Cursor = Next(m_Cursor);
    if (m_StartIndex == -1 || m_StartIndex == m_Cursor)
        m_StartIndex = Next(m_StartIndex);
    m_StopIndex = m_Cursor;
    if (size_t(m_Cursor) < m_Frames.size())
    {
        FreeFrame(m_Frames[size_t(m_Cursor)]);
        m_Frames[size_t(m_Cursor)] = frame;
    }
    else
        m_Frames.push_back(frame);
}

float AvatarPlayback::PlayFrame(float time, AvatarMemory*& avatar, ControllerMemory*& controller)
{
    if (m_StartIndex == -1)
        return 0.0f;
    int32_t chosen = m_StartIndex;
    for (int32_t i = m_StartIndex;; i = Next(i))
    {
        if (m_Frames[size_t(i)].time <= time)
            chosen = i;
        else
            break;
        if (i == m_StopIndex)
            break;
    }
    m_Cursor = chosen;
    Frame& frame = m_Frames[size_t(chosen)];
    avatar = frame.avatar;
    controller = frame.controller;
    // The state machines pick up the restored state at their next evaluation.
    for (uint32_t i = 0; i < controller->m_StateMachineCount; ++i)
        controller->m_StateMachineMemory[i]->m_PlayablesDirty = true;
    return frame.time;
}

float AvatarPlayback::GetCurrentFrameTime() const { return m_Cursor == -1 ? -1.0f : m_Frames[size_t(m_Cursor)].time; }

float AvatarPlayback::GetStopTime() const { return m_Cursor == -1 ? -1.0f : m_Frames[size_t(m_StopIndex)].time; }

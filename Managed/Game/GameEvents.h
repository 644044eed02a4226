// The game's serializable engine events: each closes an engine event over its arguments, so a
// scene can store calls to it.
#pragma once
#include "Managed/Game/GameTypes.h"

namespace Brellix::Game
{

using CheckpointEventBase = VexalEvent<int32_t, Vector3>;
using IntEventBase = VexalEvent<int32_t>;
using CrossFadeEventBase = VexalEvent<AudioSourceList*, AudioSourceList*, float>;

// A checkpoint reached: its index and its respawn point.
#define VX_MEMBERS_CheckpointEvent(F, S, M, X) \
    M(".ctor", &CheckpointEvent::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName)
class CheckpointEvent : public CheckpointEventBase
{
    VX_CLASS(CheckpointEvent, CheckpointEventBase, kGameNamespace, "CheckpointEvent", kGameImage, TypeAttr::Public | TypeAttr::Serializable)
    void Ctor() { VexalEngine::Events::VexalEventBase::Ctor(); }
};

// A value handed on, as a zone's value when the player enters it.
#define VX_MEMBERS_IntEvent(F, S, M, X) M(".ctor", &IntEvent::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName)
class IntEvent : public IntEventBase
{
    VX_CLASS(IntEvent, IntEventBase, kGameNamespace, "IntEvent", kGameImage, TypeAttr::Public | TypeAttr::Serializable)
    void Ctor() { VexalEngine::Events::VexalEventBase::Ctor(); }
};

// A cross-fade: the sources to fade in, those to fade out, and the fade's seconds.
#define VX_MEMBERS_CrossFadeEvent(F, S, M, X) \
    M(".ctor", &CrossFadeEvent::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName)
class CrossFadeEvent : public CrossFadeEventBase
{
    VX_CLASS(CrossFadeEvent, CrossFadeEventBase, kGameNamespace, "CrossFadeEvent", kGameImage,
             TypeAttr::Public | TypeAttr::Serializable)
    void Ctor() { VexalEngine::Events::VexalEventBase::Ctor(); }
};

} // namespace Brellix::Game

// Described once (Audio/AudioTypes.cpp).
#define VX_GAME_EVENT_SHARED_INSTANCES(X) \
    X(Brellix::Game::CheckpointEventBase) \
    X(Brellix::Game::IntEventBase) \
    X(Brellix::Game::CrossFadeEventBase)
VX_GAME_EVENT_SHARED_INSTANCES(VX_INSTANCE_DESCRIBED_ELSEWHERE)

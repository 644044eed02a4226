#pragma once
// What the renderer scene asks of the renderer components it holds: their scene handle,
// their registration, their game object's scene mask and their visibility messages. The
// renderer component module installs it; without it the scene keeps nodes for nobody.
#include <cstdint>
#include "Runtime/Utilities/Slot.h"

class BaseRenderer;

class IRendererSceneClient
{
public:
    virtual ~IRendererSceneClient() = default;

    virtual void SetSceneHandle(BaseRenderer& renderer, int32_t handle) = 0;
    virtual int32_t GetSceneHandle(const BaseRenderer& renderer) = 0;
    // Added when enabled and active, removed otherwise; node flags refreshed.
    virtual void RefreshRegistration(BaseRenderer& renderer) = 0;
    virtual uint64_t GetSceneMask(const BaseRenderer& renderer) = 0;
    virtual void BecameVisible(BaseRenderer& renderer) = 0;
    virtual void BecameInvisible(BaseRenderer& renderer) = 0;
};

extern Slot<IRendererSceneClient> gRendererSceneClient;

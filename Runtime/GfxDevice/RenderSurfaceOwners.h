#pragma once
// Which render texture owns a render surface, so that a surface handed back by the device or
// kept by a script leads to its texture. One per device: the device set-up creates it and
// the device's destruction destroys it.
#include "Runtime/Utilities/HashMap.h"

struct RenderSurfaceBase;
class RenderTexture;

class RenderSurfaceOwners
{
public:
    // A null surface is not entered.
    void Register(RenderSurfaceBase* surface, RenderTexture* owner);
    void Unregister(RenderSurfaceBase* surface);
    // Null when the surface has no owner.
    RenderTexture* Find(const RenderSurfaceBase* surface) const;
    size_t size() const { return m_Owners.size(); }

private:
    core::hash_map<const RenderSurfaceBase*, RenderTexture*> m_Owners{kMemRenderer};
};

void CreateRenderSurfaceOwners();
void DestroyRenderSurfaceOwners();
// Null while no device is set up.
RenderSurfaceOwners* GetRenderSurfaceOwners();

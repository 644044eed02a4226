#include "Runtime/GfxDevice/RenderSurfaceOwners.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
RenderSurfaceOwners* s_Owners = nullptr;
}

void RenderSurfaceOwners::Register(RenderSurfaceBase* surface, RenderTexture* owner)
{
    if (surface != nullptr)
        m_Owners[surface] = owner;
}

void RenderSurfaceOwners::Unregister(RenderSurfaceBase* surface) { m_Owners.erase(surface); }

RenderTexture* RenderSurfaceOwners::Find(const RenderSurfaceBase* surface) const
{
    auto it = m_Owners.find(surface);
    return it != m_Owners.end() ? it->second : nullptr;
}

void CreateRenderSurfaceOwners()
{
    if (s_Owners == nullptr)
        s_Owners = VX_NEW(RenderSurfaceOwners, kMemRenderer);
}

void DestroyRenderSurfaceOwners()
{
    if (s_Owners != nullptr)
        VX_DELETE(s_Owners, kMemRenderer);
    s_Owners = nullptr;
}

RenderSurfaceOwners* GetRenderSurfaceOwners() { return s_Owners; }

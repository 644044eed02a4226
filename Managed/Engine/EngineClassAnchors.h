// Engine classes that scripts reach only through their bases, declared so that the engine's class
// tables find them by name: each carries the empty method those tables look up to keep it, and
// the stand-in for a script whose class could not be loaded.
#pragma once
#include "Managed/Engine/Renderer.h"

namespace VexalEngine
{
#define VX_MEMBERS_MeshFilter(F, S, M, X) M("DontStripMeshFilter", &MeshFilter::DontStripMeshFilter, MethodAttr::Private | MethodAttr::Static)
class MeshFilter : public Component
{
    VX_CLASS(MeshFilter, Component, "VexalEngine", "MeshFilter", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    static void DontStripMeshFilter() {}
};

#define VX_MEMBERS_MeshRenderer(F, S, M, X) M("DontStripMeshRenderer", &MeshRenderer::DontStripMeshRenderer, MethodAttr::Private | MethodAttr::Static)
class MeshRenderer : public Renderer
{
    VX_CLASS(MeshRenderer, Renderer, "VexalEngine", "MeshRenderer", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    static void DontStripMeshRenderer() {}
};

#define VX_MEMBERS_PreloadData(F, S, M, X) M("PreloadDataDontStripMe", &PreloadData::PreloadDataDontStripMe, MethodAttr::Private | MethodAttr::Static)
class PreloadData : public Object
{
    VX_CLASS(PreloadData, Object, "VexalEngine", "PreloadData", "VexalEngine.CoreModule.dll", TypeAttr::Sealed)
    static void PreloadDataDontStripMe() {}
};

#define VX_MEMBERS_LowerResBlitTexture(F, S, M, X) \
    M("LowerResBlitTextureDontStripMe", &LowerResBlitTexture::LowerResBlitTextureDontStripMe, MethodAttr::Private | MethodAttr::Static)
class LowerResBlitTexture : public Object
{
    VX_CLASS(LowerResBlitTexture, Object, "VexalEngine", "LowerResBlitTexture", "VexalEngine.CoreModule.dll", TypeAttr::Sealed)
    static void LowerResBlitTextureDontStripMe() {}
};

#define VX_MEMBERS_FailedToLoadScriptObject(F, S, M, X)
class FailedToLoadScriptObject : public Object
{
    VX_CLASS(FailedToLoadScriptObject, Object, "VexalEngine", "FailedToLoadScriptObject", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};
} // namespace VexalEngine

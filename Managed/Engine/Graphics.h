// Drawing outside the renderer components: the immediate-mode GL interface, debug gizmos, the
// GUI layer's hit test, the graphics blits, one-frame mesh draws and the render-target setter.
#pragma once
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/Component.h"
#include "Managed/Engine/Material.h"
#include "Managed/Engine/Mesh.h"
#include "Managed/Engine/RenderTexture.h"
#include "Managed/Engine/UnboundInternalCalls.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(GL_Vertex3, "VexalEngine.GL::Vertex3(System.Single,System.Single,System.Single)", void (*)(float, float, float));
VX_MANAGED_ICALL(GL_TexCoord3, "VexalEngine.GL::TexCoord3(System.Single,System.Single,System.Single)", void (*)(float, float, float));
VX_MANAGED_ICALL(GL_PushMatrix, "VexalEngine.GL::PushMatrix()", void (*)());
VX_MANAGED_ICALL(GL_PopMatrix, "VexalEngine.GL::PopMatrix()", void (*)());
VX_MANAGED_ICALL(GL_LoadOrtho, "VexalEngine.GL::LoadOrtho()", void (*)());
VX_MANAGED_ICALL(GL_Begin, "VexalEngine.GL::Begin(System.Int32)", void (*)(int32_t));
VX_MANAGED_ICALL(GL_End, "VexalEngine.GL::End()", void (*)());
VX_MANAGED_ICALL(GL_GLClear_Injected, "VexalEngine.GL::GLClear_Injected(System.Boolean,System.Boolean,VexalEngine.Color&,System.Single)",
                 void (*)(ScriptingBool, ScriptingBool, const ColorRGBAf*, float));
VX_MANAGED_ICALL(Gizmos_DrawLine_Injected, "VexalEngine.Gizmos::DrawLine_Injected(VexalEngine.Vector3&,VexalEngine.Vector3&)",
                 void (*)(const Vector3f*, const Vector3f*));
VX_MANAGED_ICALL(Gizmos_DrawWireSphere_Injected, "VexalEngine.Gizmos::DrawWireSphere_Injected(VexalEngine.Vector3&,System.Single)",
                 void (*)(const Vector3f*, float));
VX_MANAGED_ICALL(Gizmos_DrawSphere_Injected, "VexalEngine.Gizmos::DrawSphere_Injected(VexalEngine.Vector3&,System.Single)",
                 void (*)(const Vector3f*, float));
VX_MANAGED_ICALL(Gizmos_DrawCube_Injected, "VexalEngine.Gizmos::DrawCube_Injected(VexalEngine.Vector3&,VexalEngine.Vector3&)",
                 void (*)(const Vector3f*, const Vector3f*));
VX_MANAGED_ICALL(Gizmos_set_color_Injected, "VexalEngine.Gizmos::set_color_Injected(VexalEngine.Color&)", void (*)(const ColorRGBAf*));
VX_MANAGED_ICALL(Gizmos_set_matrix_Injected, "VexalEngine.Gizmos::set_matrix_Injected(VexalEngine.Matrix4x4&)", void (*)(const Matrix4x4f*));
VX_MANAGED_ICALL(GUILayer_HitTest_Injected, "VexalEngine.GUILayer::HitTest_Injected(VexalEngine.Vector2&)", ScriptingObjectPtr (*)(ScriptingObjectPtr, const Vector2f*));
VX_MANAGED_ICALL(Graphics_Blit2, "VexalEngine.Graphics::Blit2(VexalEngine.Texture,VexalEngine.RenderTexture)", void (*)(ScriptingObjectPtr, ScriptingObjectPtr));
VX_MANAGED_ICALL(Graphics_Internal_BlitMaterial,
                 "VexalEngine.Graphics::Internal_BlitMaterial(VexalEngine.Texture,VexalEngine.RenderTexture,VexalEngine.Material,System.Int32,System.Boolean)",
                 void (*)(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, int32_t, ScriptingBool));
VX_MANAGED_ICALL(Graphics_Internal_DrawMesh_Injected,
                 "VexalEngine.Graphics::Internal_DrawMesh_Injected(VexalEngine.Mesh,System.Int32,VexalEngine.Matrix4x4&,VexalEngine.Material,System.Int32,"
                 "VexalEngine.Camera,VexalEngine.MaterialPropertyBlock,VexalEngine.Rendering.ShadowCastingMode,System.Boolean)",
                 void (*)(ScriptingObjectPtr, int32_t, const Matrix4x4f*, ScriptingObjectPtr, int32_t, ScriptingObjectPtr, ScriptingObjectPtr, int32_t,
                          ScriptingBool));
VX_MANAGED_ICALL(Graphics_Internal_GetMaxDrawMeshInstanceCount, "VexalEngine.Graphics::Internal_GetMaxDrawMeshInstanceCount()", int32_t (*)());
VX_MANAGED_ICALL(Graphics_Internal_SetMRTSimple_Injected,
                 "VexalEngine.Graphics::Internal_SetMRTSimple_Injected(VexalEngine.RenderBuffer[],VexalEngine.RenderBuffer&,System.Int32,VexalEngine.CubemapFace,System.Int32)",
                 void (*)(ScriptingArrayPtr, ::RenderBuffer*, int32_t, int32_t, int32_t));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
#define VX_MEMBERS_GL(F, S, M, X) \
    M("Vertex3", &GL::Vertex3, MethodAttr::Public) \
    M("TexCoord3", &GL::TexCoord3, MethodAttr::Public) \
    M("TexCoord2", &GL::TexCoord2, MethodAttr::Public) \
    M("PushMatrix", &GL::PushMatrix, MethodAttr::Public) \
    M("PopMatrix", &GL::PopMatrix, MethodAttr::Public) \
    M("LoadOrtho", &GL::LoadOrtho, MethodAttr::Public) \
    M("Begin", &GL::Begin, MethodAttr::Public) \
    M("End", &GL::End, MethodAttr::Public) \
    M("GLClear", &GL::GLClear, MethodAttr::Private) \
    M("Clear", &GL::Clear, MethodAttr::Public)
class GL : public vexrt::Object
{
    VX_CLASS(GL, vexrt::Object, "VexalEngine", "GL", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    static void Vertex3(float x, float y, float z) { icalls::GL_Vertex3(x, y, z); }
    static void TexCoord3(float x, float y, float z) { icalls::GL_TexCoord3(x, y, z); }
    static void TexCoord2(float x, float y) { TexCoord3(x, y, 0.0f); }
    static void PushMatrix() { icalls::GL_PushMatrix(); }
    static void PopMatrix() { icalls::GL_PopMatrix(); }
    static void LoadOrtho() { icalls::GL_LoadOrtho(); }
    // Lines 1, line strip 2, triangles 4, triangle strip 5, quads 7; the engine refuses others.
    static void Begin(int32_t mode) { icalls::GL_Begin(mode); }
    static void End() { icalls::GL_End(); }
    static void GLClear(bool clearDepth, bool clearColor, Color backgroundColor, float depth)
    {
        icalls::GL_GLClear_Injected(clearDepth ? 1 : 0, clearColor ? 1 : 0, reinterpret_cast<const ColorRGBAf*>(&backgroundColor), depth);
    }
    static void Clear(bool clearDepth, bool clearColor, Color backgroundColor) { GLClear(clearDepth, clearColor, backgroundColor, 1.0f); }
};

// Debug drawing; the player's engine draws none of it.
#define VX_MEMBERS_Gizmos(F, S, M, X) \
    M("DrawLine", &Gizmos::DrawLine, MethodAttr::Public) \
    M("DrawWireSphere", &Gizmos::DrawWireSphere, MethodAttr::Public) \
    M("DrawSphere", &Gizmos::DrawSphere, MethodAttr::Public) \
    M("DrawCube", &Gizmos::DrawCube, MethodAttr::Public) \
    M("set_color", &Gizmos::set_color, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_matrix", &Gizmos::set_matrix, MethodAttr::Public | MethodAttr::SpecialName)
class Gizmos : public vexrt::Object
{
    VX_CLASS(Gizmos, vexrt::Object, "VexalEngine", "Gizmos", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    static const Vector3f* V(const Vector3& v) { return reinterpret_cast<const Vector3f*>(&v); }
    static void DrawLine(Vector3 from, Vector3 to) { icalls::Gizmos_DrawLine_Injected(V(from), V(to)); }
    static void DrawWireSphere(Vector3 center, float radius) { icalls::Gizmos_DrawWireSphere_Injected(V(center), radius); }
    static void DrawSphere(Vector3 center, float radius) { icalls::Gizmos_DrawSphere_Injected(V(center), radius); }
    static void DrawCube(Vector3 center, Vector3 size) { icalls::Gizmos_DrawCube_Injected(V(center), V(size)); }
    static void set_color(Color value) { icalls::Gizmos_set_color_Injected(reinterpret_cast<const ColorRGBAf*>(&value)); }
    static void set_matrix(const Matrix4x4& value) { icalls::Gizmos_set_matrix_Injected(reinterpret_cast<const Matrix4x4f*>(&value)); }
};

// The camera component that finds the GUI element under a screen point.
#define VX_MEMBERS_GUILayer(F, S, M, X) \
    M("HitTest", static_cast<Object* (GUILayer::*)(Vector3)>(&GUILayer::HitTest), MethodAttr::Public) \
    M("HitTest", static_cast<Object* (GUILayer::*)(Vector2)>(&GUILayer::HitTest), MethodAttr::Public)
class GUILayer : public Behaviour
{
    VX_CLASS(GUILayer, Behaviour, "VexalEngine", "GUILayer", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    // The depth of the point plays no part.
    Object* HitTest(Vector3 screenPosition) { return HitTest(Vector2{screenPosition.x, screenPosition.y}); }
    Object* HitTest(Vector2 screenPosition)
    {
        return static_cast<Object*>(FromScripting(icalls::GUILayer_HitTest_Injected(this, reinterpret_cast<const Vector2f*>(&screenPosition))));
    }
};

using RenderBufferArray = vexrt::ArrayOf<RenderBuffer>;

#define VX_MEMBERS_Graphics(F, S, M, X) \
    S(int32_t, kMaxDrawMeshInstanceCount, FieldAttr::Assembly) \
    M(".cctor", &Graphics::StaticCtor, MethodAttr::Private | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("Blit", static_cast<void (*)(Texture*, RenderTexture*)>(&Graphics::Blit), MethodAttr::Public) \
    M("Blit", static_cast<void (*)(Texture*, RenderTexture*, Material*, int32_t)>(&Graphics::Blit), MethodAttr::Public) \
    M("DrawMesh", static_cast<void (*)(Mesh*, Matrix4x4, Material*, int32_t)>(&Graphics::DrawMesh), MethodAttr::Public) \
    M("DrawMesh", static_cast<void (*)(Mesh*, Matrix4x4, Material*, int32_t, Camera*, int32_t, MaterialPropertyBlock*, int32_t, bool)>(&Graphics::DrawMesh), \
      MethodAttr::Public) \
    M("SetRenderTarget", &Graphics::SetRenderTarget, MethodAttr::Public) \
    M("SetRenderTargetImpl", &Graphics::SetRenderTargetImpl, MethodAttr::Private) \
    M("Internal_SetMRTSimple", &Graphics::Internal_SetMRTSimple, MethodAttr::Private)
class Graphics : public vexrt::Object
{
    VX_CLASS(Graphics, vexrt::Object, "VexalEngine", "Graphics", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    static void StaticCtor() { kMaxDrawMeshInstanceCount = icalls::Graphics_Internal_GetMaxDrawMeshInstanceCount(); }
    static void Blit(Texture* source, RenderTexture* dest) { icalls::Graphics_Blit2(ToScripting(source), ToScripting(dest)); }
    static void Blit(Texture* source, RenderTexture* dest, Material* material, int32_t pass)
    {
        icalls::Graphics_Internal_BlitMaterial(ToScripting(source), ToScripting(dest), ToScripting(material), pass, 1);
    }
    // Drawn this frame by every camera (or the given one); cast shadows 0 off, 1 on, 2 two-sided,
    // 3 shadows only.
    static void DrawMesh(Mesh* mesh, Matrix4x4 matrix, Material* material, int32_t layer) { DrawMesh(mesh, matrix, material, layer, nullptr, 0, nullptr, 1, true); }
    static void DrawMesh(Mesh* mesh, Matrix4x4 matrix, Material* material, int32_t layer, Camera* camera, int32_t submeshIndex, MaterialPropertyBlock* properties,
                         int32_t castShadows, bool receiveShadows)
    {
        if (!VexalEngine::Object::op_Implicit(mesh))
            vexrt::RaiseArgumentNull("mesh");
        icalls::Graphics_Internal_DrawMesh_Injected(ToScripting(mesh), submeshIndex, reinterpret_cast<const Matrix4x4f*>(&matrix), ToScripting(material), layer,
                                                    ToScripting(camera), ToScripting(properties), castShadows, receiveShadows ? 1 : 0);
    }
    static void SetRenderTarget(RenderBufferArray* colorBuffers, RenderBuffer depthBuffer) { SetRenderTargetImpl(colorBuffers, depthBuffer, 0, -1, 0); }
    static void SetRenderTargetImpl(RenderBufferArray* colorBuffers, RenderBuffer depthBuffer, int32_t mipLevel, int32_t face, int32_t depthSlice)
    {
        Internal_SetMRTSimple(colorBuffers, depthBuffer, mipLevel, face, depthSlice);
    }
    static void Internal_SetMRTSimple(RenderBufferArray* colorBuffers, RenderBuffer depthBuffer, int32_t mipLevel, int32_t face, int32_t depthSlice)
    {
        icalls::Graphics_Internal_SetMRTSimple_Injected(reinterpret_cast<ScriptingArrayPtr>(colorBuffers), reinterpret_cast<::RenderBuffer*>(&depthBuffer),
                                                        mipLevel, face, depthSlice);
    }
};
} // namespace VexalEngine

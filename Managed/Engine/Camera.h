// The camera component as scripts see it: its settings, its transforms between world, viewport
// and screen space, picking, the list of cameras, command buffers and its render callbacks.
#pragma once
#include "Managed/Engine/Component.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Matrix4x4.h"
#include "Managed/Engine/Ray.h"
#include "Managed/Engine/Rect.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Managed/Engine/ValueTypes.h"
#include "Managed/Engine/Vector.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Transform/RectTransform.h"

namespace VexalEngine::icalls
{
using CameraSelf = ScriptingObjectPtr;
VX_MANAGED_ICALL(Camera_get_nearClipPlane, "VexalEngine.Camera::get_nearClipPlane()", float (*)(CameraSelf));
VX_MANAGED_ICALL(Camera_set_nearClipPlane, "VexalEngine.Camera::set_nearClipPlane(System.Single)", void (*)(CameraSelf, float));
VX_MANAGED_ICALL(Camera_get_farClipPlane, "VexalEngine.Camera::get_farClipPlane()", float (*)(CameraSelf));
VX_MANAGED_ICALL(Camera_set_farClipPlane, "VexalEngine.Camera::set_farClipPlane(System.Single)", void (*)(CameraSelf, float));
VX_MANAGED_ICALL(Camera_get_fieldOfView, "VexalEngine.Camera::get_fieldOfView()", float (*)(CameraSelf));
VX_MANAGED_ICALL(Camera_set_fieldOfView, "VexalEngine.Camera::set_fieldOfView(System.Single)", void (*)(CameraSelf, float));
VX_MANAGED_ICALL(Camera_get_actualRenderingPath, "VexalEngine.Camera::get_actualRenderingPath()", int32_t (*)(CameraSelf));
VX_MANAGED_ICALL(Camera_get_allowHDR, "VexalEngine.Camera::get_allowHDR()", ScriptingBool (*)(CameraSelf));
VX_MANAGED_ICALL(Camera_get_orthographicSize, "VexalEngine.Camera::get_orthographicSize()", float (*)(CameraSelf));
VX_MANAGED_ICALL(Camera_set_orthographicSize, "VexalEngine.Camera::set_orthographicSize(System.Single)", void (*)(CameraSelf, float));
VX_MANAGED_ICALL(Camera_get_orthographic, "VexalEngine.Camera::get_orthographic()", ScriptingBool (*)(CameraSelf));
VX_MANAGED_ICALL(Camera_get_depth, "VexalEngine.Camera::get_depth()", float (*)(CameraSelf));
VX_MANAGED_ICALL(Camera_get_aspect, "VexalEngine.Camera::get_aspect()", float (*)(CameraSelf));
VX_MANAGED_ICALL(Camera_set_aspect, "VexalEngine.Camera::set_aspect(System.Single)", void (*)(CameraSelf, float));
VX_MANAGED_ICALL(Camera_get_cullingMask, "VexalEngine.Camera::get_cullingMask()", int32_t (*)(CameraSelf));
VX_MANAGED_ICALL(Camera_get_eventMask, "VexalEngine.Camera::get_eventMask()", int32_t (*)(CameraSelf));
VX_MANAGED_ICALL(Camera_get_clearFlags, "VexalEngine.Camera::get_clearFlags()", int32_t (*)(CameraSelf));
VX_MANAGED_ICALL(Camera_get_depthTextureMode, "VexalEngine.Camera::get_depthTextureMode()", int32_t (*)(CameraSelf));
VX_MANAGED_ICALL(Camera_set_depthTextureMode, "VexalEngine.Camera::set_depthTextureMode(VexalEngine.DepthTextureMode)", void (*)(CameraSelf, int32_t));
VX_MANAGED_ICALL(Camera_get_pixelWidth, "VexalEngine.Camera::get_pixelWidth()", int32_t (*)(CameraSelf));
VX_MANAGED_ICALL(Camera_get_pixelHeight, "VexalEngine.Camera::get_pixelHeight()", int32_t (*)(CameraSelf));
VX_MANAGED_ICALL(Camera_get_targetTexture, "VexalEngine.Camera::get_targetTexture()", ScriptingObjectPtr (*)(CameraSelf));
VX_MANAGED_ICALL(Camera_get_targetDisplay, "VexalEngine.Camera::get_targetDisplay()", int32_t (*)(CameraSelf));
VX_MANAGED_ICALL(Camera_set_useJitteredProjectionMatrixForTransparentRendering, "VexalEngine.Camera::set_useJitteredProjectionMatrixForTransparentRendering(System.Boolean)", void (*)(CameraSelf, ScriptingBool));
VX_MANAGED_ICALL(Camera_ResetProjectionMatrix, "VexalEngine.Camera::ResetProjectionMatrix()", void (*)(CameraSelf));
VX_MANAGED_ICALL(Camera_get_backgroundColor_Injected, "VexalEngine.Camera::get_backgroundColor_Injected(VexalEngine.Color&)",
                 void (*)(CameraSelf, ColorRGBAf*));
VX_MANAGED_ICALL(Camera_set_backgroundColor_Injected, "VexalEngine.Camera::set_backgroundColor_Injected(VexalEngine.Color&)",
                 void (*)(CameraSelf, const ColorRGBAf*));
VX_MANAGED_ICALL(Camera_get_rect_Injected, "VexalEngine.Camera::get_rect_Injected(VexalEngine.Rect&)", void (*)(CameraSelf, Rectf*));
VX_MANAGED_ICALL(Camera_set_rect_Injected, "VexalEngine.Camera::set_rect_Injected(VexalEngine.Rect&)", void (*)(CameraSelf, const Rectf*));
VX_MANAGED_ICALL(Camera_get_pixelRect_Injected, "VexalEngine.Camera::get_pixelRect_Injected(VexalEngine.Rect&)", void (*)(CameraSelf, Rectf*));
VX_MANAGED_ICALL(Camera_set_pixelRect_Injected, "VexalEngine.Camera::set_pixelRect_Injected(VexalEngine.Rect&)", void (*)(CameraSelf, const Rectf*));
VX_MANAGED_ICALL(Camera_get_worldToCameraMatrix_Injected, "VexalEngine.Camera::get_worldToCameraMatrix_Injected(VexalEngine.Matrix4x4&)",
                 void (*)(CameraSelf, Matrix4x4f*));
VX_MANAGED_ICALL(Camera_get_projectionMatrix_Injected, "VexalEngine.Camera::get_projectionMatrix_Injected(VexalEngine.Matrix4x4&)",
                 void (*)(CameraSelf, Matrix4x4f*));
VX_MANAGED_ICALL(Camera_set_projectionMatrix_Injected, "VexalEngine.Camera::set_projectionMatrix_Injected(VexalEngine.Matrix4x4&)",
                 void (*)(CameraSelf, const Matrix4x4f*));
VX_MANAGED_ICALL(Camera_set_nonJitteredProjectionMatrix_Injected, "VexalEngine.Camera::set_nonJitteredProjectionMatrix_Injected(VexalEngine.Matrix4x4&)",
                 void (*)(CameraSelf, const Matrix4x4f*));
VX_MANAGED_ICALL(Camera_WorldToScreenPoint_Injected,
                 "VexalEngine.Camera::WorldToScreenPoint_Injected(VexalEngine.Vector3&,VexalEngine.Camera/MonoOrStereoscopicEye,VexalEngine.Vector3&)",
                 void (*)(CameraSelf, const Vector3f*, int32_t, Vector3f*));
VX_MANAGED_ICALL(Camera_ViewportToWorldPoint_Injected,
                 "VexalEngine.Camera::ViewportToWorldPoint_Injected(VexalEngine.Vector3&,VexalEngine.Camera/MonoOrStereoscopicEye,VexalEngine.Vector3&)",
                 void (*)(CameraSelf, const Vector3f*, int32_t, Vector3f*));
VX_MANAGED_ICALL(Camera_ScreenToWorldPoint_Injected,
                 "VexalEngine.Camera::ScreenToWorldPoint_Injected(VexalEngine.Vector3&,VexalEngine.Camera/MonoOrStereoscopicEye,VexalEngine.Vector3&)",
                 void (*)(CameraSelf, const Vector3f*, int32_t, Vector3f*));
VX_MANAGED_ICALL(Camera_ScreenToViewportPoint_Injected, "VexalEngine.Camera::ScreenToViewportPoint_Injected(VexalEngine.Vector3&,VexalEngine.Vector3&)",
                 void (*)(CameraSelf, const Vector3f*, Vector3f*));
VX_MANAGED_ICALL(Camera_ScreenPointToRay_Injected,
                 "VexalEngine.Camera::ScreenPointToRay_Injected(VexalEngine.Vector2&,VexalEngine.Camera/MonoOrStereoscopicEye,VexalEngine.Ray&)",
                 void (*)(CameraSelf, const Vector2f*, int32_t, ::Ray*));
VX_MANAGED_ICALL(Camera_RaycastTry_Injected, "VexalEngine.Camera::RaycastTry_Injected(VexalEngine.Ray&,System.Single,System.Int32)",
                 ScriptingObjectPtr (*)(CameraSelf, const ::Ray*, float, int32_t));
VX_MANAGED_ICALL(Camera_RaycastTry2D_Injected, "VexalEngine.Camera::RaycastTry2D_Injected(VexalEngine.Ray&,System.Single,System.Int32)",
                 ScriptingObjectPtr (*)(CameraSelf, const ::Ray*, float, int32_t));
VX_MANAGED_ICALL(Camera_get_main, "VexalEngine.Camera::get_main()", ScriptingObjectPtr (*)());
VX_MANAGED_ICALL(Camera_get_current, "VexalEngine.Camera::get_current()", ScriptingObjectPtr (*)());
VX_MANAGED_ICALL(Camera_GetAllCamerasCount, "VexalEngine.Camera::GetAllCamerasCount()", int32_t (*)());
VX_MANAGED_ICALL(Camera_GetAllCamerasImpl, "VexalEngine.Camera::GetAllCamerasImpl(VexalEngine.Camera[])", int32_t (*)(ScriptingArrayPtr));
VX_MANAGED_ICALL(Camera_AddCommandBufferImpl,
                 "VexalEngine.Camera::AddCommandBufferImpl(VexalEngine.Rendering.CameraEvent,VexalEngine.Rendering.CommandBuffer)",
                 void (*)(CameraSelf, int32_t, ScriptingObjectPtr));
VX_MANAGED_ICALL(Camera_RemoveCommandBufferImpl,
                 "VexalEngine.Camera::RemoveCommandBufferImpl(VexalEngine.Rendering.CameraEvent,VexalEngine.Rendering.CommandBuffer)",
                 void (*)(CameraSelf, int32_t, ScriptingObjectPtr));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
class Camera;
using CameraCallback = vexrt::Action<Camera*>;
using CameraArray = vexrt::ArrayOf<Camera*>;

#define VX_MEMBERS_Camera(F, S, M, X) \
    S(CameraCallback*, preCullHandlers, FieldAttr::Private) \
    S(CameraCallback*, preRenderHandlers, FieldAttr::Private) \
    S(CameraCallback*, postRenderHandlers, FieldAttr::Private) \
    M("get_nearClipPlane", &Camera::get_nearClipPlane, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_fieldOfView", &Camera::get_fieldOfView, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_orthographicSize", &Camera::get_orthographicSize, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_backgroundColor", &Camera::get_backgroundColor, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_rect", &Camera::get_rect, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_pixelRect", &Camera::get_pixelRect, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_projectionMatrix", &Camera::get_projectionMatrix, MethodAttr::Public | MethodAttr::SpecialName) \
    M("WorldToScreenPoint", static_cast<Vector3 (Camera::*)(Vector3)>(&Camera::WorldToScreenPoint), MethodAttr::Public) \
    M("ScreenToWorldPoint", static_cast<Vector3 (Camera::*)(Vector3)>(&Camera::ScreenToWorldPoint), MethodAttr::Public) \
    M("ViewportToWorldPoint", static_cast<Vector3 (Camera::*)(Vector3)>(&Camera::ViewportToWorldPoint), MethodAttr::Public) \
    M("ScreenToViewportPoint", &Camera::ScreenToViewportPoint, MethodAttr::Public) \
    M("ScreenPointToRay", static_cast<Ray (Camera::*)(Vector3)>(&Camera::ScreenPointToRay), MethodAttr::Public) \
    M("get_main", &Camera::get_main, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_current", &Camera::get_current, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_allCamerasCount", &Camera::get_allCamerasCount, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetAllCameras", &Camera::GetAllCameras, MethodAttr::Public) \
    M("AddCommandBuffer", &Camera::AddCommandBuffer, MethodAttr::Public) \
    M("RemoveCommandBuffer", &Camera::RemoveCommandBuffer, MethodAttr::Public) \
    M("FireOnPreCull", &Camera::FireOnPreCull, MethodAttr::Private) \
    M("FireOnPreRender", &Camera::FireOnPreRender, MethodAttr::Private) \
    M("FireOnPostRender", &Camera::FireOnPostRender, MethodAttr::Private)
class Camera : public Behaviour
{
    VX_CLASS(Camera, Behaviour, "VexalEngine", "Camera", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)

    // 0 and 1 pick one eye of a stereo camera; 2 the ordinary view.
    enum MonoOrStereoscopicEye : int32_t
    {
        Left = 0,
        Right = 1,
        Mono = 2
    };

    // ---- Settings ----
    float get_nearClipPlane() { return icalls::Camera_get_nearClipPlane(this); }
    void set_nearClipPlane(float v) { icalls::Camera_set_nearClipPlane(this, v); }
    float get_farClipPlane() { return icalls::Camera_get_farClipPlane(this); }
    void set_farClipPlane(float v) { icalls::Camera_set_farClipPlane(this, v); }
    float get_fieldOfView() { return icalls::Camera_get_fieldOfView(this); }
    void set_fieldOfView(float v) { icalls::Camera_set_fieldOfView(this, v); }
    int32_t get_actualRenderingPath() { return icalls::Camera_get_actualRenderingPath(this); }
    bool get_allowHDR() { return icalls::Camera_get_allowHDR(this) != 0; }
    float get_orthographicSize() { return icalls::Camera_get_orthographicSize(this); }
    void set_orthographicSize(float v) { icalls::Camera_set_orthographicSize(this, v); }
    bool get_orthographic() { return icalls::Camera_get_orthographic(this) != 0; }
    float get_depth() { return icalls::Camera_get_depth(this); }
    float get_aspect() { return icalls::Camera_get_aspect(this); }
    void set_aspect(float v) { icalls::Camera_set_aspect(this, v); }
    int32_t get_cullingMask() { return icalls::Camera_get_cullingMask(this); }
    int32_t get_eventMask() { return icalls::Camera_get_eventMask(this); }
    int32_t get_clearFlags() { return icalls::Camera_get_clearFlags(this); }
    int32_t get_depthTextureMode() { return icalls::Camera_get_depthTextureMode(this); }
    void set_depthTextureMode(int32_t v) { icalls::Camera_set_depthTextureMode(this, v); }
    int32_t get_pixelWidth() { return icalls::Camera_get_pixelWidth(this); }
    int32_t get_pixelHeight() { return icalls::Camera_get_pixelHeight(this); }
    vexrt::Object* get_targetTexture() { return FromScripting(icalls::Camera_get_targetTexture(this)); }
    int32_t get_targetDisplay() { return icalls::Camera_get_targetDisplay(this); }
    void set_useJitteredProjectionMatrixForTransparentRendering(bool v)
    {
        icalls::Camera_set_useJitteredProjectionMatrixForTransparentRendering(this, v ? 1 : 0);
    }
    void ResetProjectionMatrix() { icalls::Camera_ResetProjectionMatrix(this); }

    // ---- Value-type properties, by address ----
    Color get_backgroundColor() { return GetInjected<Color>(icalls::Camera_get_backgroundColor_Injected); }
    void set_backgroundColor(Color v) { SetInjected(icalls::Camera_set_backgroundColor_Injected, v); }
    Rect get_rect() { return GetInjected<Rect>(icalls::Camera_get_rect_Injected); }
    void set_rect(Rect v) { SetInjected(icalls::Camera_set_rect_Injected, v); }
    Rect get_pixelRect() { return GetInjected<Rect>(icalls::Camera_get_pixelRect_Injected); }
    void set_pixelRect(Rect v) { SetInjected(icalls::Camera_set_pixelRect_Injected, v); }
    Matrix4x4 get_worldToCameraMatrix() { return GetInjected<Matrix4x4>(icalls::Camera_get_worldToCameraMatrix_Injected); }
    Matrix4x4 get_projectionMatrix() { return GetInjected<Matrix4x4>(icalls::Camera_get_projectionMatrix_Injected); }
    void set_projectionMatrix(Matrix4x4 v) { SetInjected(icalls::Camera_set_projectionMatrix_Injected, v); }
    void set_nonJitteredProjectionMatrix(Matrix4x4 v) { SetInjected(icalls::Camera_set_nonJitteredProjectionMatrix_Injected, v); }

    // ---- Space transforms and picking; the one-argument forms use the ordinary view ----
    Vector3 WorldToScreenPoint(Vector3 p, MonoOrStereoscopicEye eye) { return Project(icalls::Camera_WorldToScreenPoint_Injected, p, eye); }
    Vector3 WorldToScreenPoint(Vector3 p) { return WorldToScreenPoint(p, Mono); }
    Vector3 ViewportToWorldPoint(Vector3 p, MonoOrStereoscopicEye eye) { return Project(icalls::Camera_ViewportToWorldPoint_Injected, p, eye); }
    Vector3 ViewportToWorldPoint(Vector3 p) { return ViewportToWorldPoint(p, Mono); }
    Vector3 ScreenToWorldPoint(Vector3 p, MonoOrStereoscopicEye eye) { return Project(icalls::Camera_ScreenToWorldPoint_Injected, p, eye); }
    Vector3 ScreenToWorldPoint(Vector3 p) { return ScreenToWorldPoint(p, Mono); }
    Vector3 ScreenToViewportPoint(Vector3 p)
    {
        Vector3 result{};
        icalls::Camera_ScreenToViewportPoint_Injected(this, As<Vector3f>(&p), As<Vector3f>(&result));
        return result;
    }
    Ray ScreenPointToRay(Vector2 pos, MonoOrStereoscopicEye eye)
    {
        Ray result{};
        icalls::Camera_ScreenPointToRay_Injected(this, As<Vector2f>(&pos), int32_t(eye), As<::Ray>(&result));
        return result;
    }
    Ray ScreenPointToRay(Vector3 pos, MonoOrStereoscopicEye eye) { return ScreenPointToRay(Vector2{pos.x, pos.y}, eye); }
    Ray ScreenPointToRay(Vector3 pos) { return ScreenPointToRay(pos, Mono); }
    vexrt::Object* RaycastTry(Ray ray, float distance, int32_t layerMask)
    {
        return FromScripting(icalls::Camera_RaycastTry_Injected(this, As<::Ray>(&ray), distance, layerMask));
    }
    vexrt::Object* RaycastTry2D(Ray ray, float distance, int32_t layerMask)
    {
        return FromScripting(icalls::Camera_RaycastTry2D_Injected(this, As<::Ray>(&ray), distance, layerMask));
    }

    // ---- All cameras ----
    static Camera* get_main() { return static_cast<Camera*>(FromScripting(icalls::Camera_get_main())); }
    static Camera* get_current() { return static_cast<Camera*>(FromScripting(icalls::Camera_get_current())); }
    static int32_t get_allCamerasCount() { return icalls::Camera_GetAllCamerasCount(); }
    static int32_t GetAllCameras(CameraArray* cameras);

    // ---- Command buffers (a CommandBuffer object) at one of the camera's events ----
    void AddCommandBuffer(int32_t evt, vexrt::Object* buffer);
    void RemoveCommandBuffer(int32_t evt, vexrt::Object* buffer);

    // ---- Entry points: the engine's culling and rendering of this camera ----
    static void FireOnPreCull(Camera* cam) { Fire(preCullHandlers, cam); }
    static void FireOnPreRender(Camera* cam) { Fire(preRenderHandlers, cam); }
    static void FireOnPostRender(Camera* cam) { Fire(postRenderHandlers, cam); }

private:
    template <class Native, class Managed>
    static Native* As(Managed* p)
    {
        static_assert(sizeof(Native) == sizeof(Managed), "crosses by address as its native mirror");
        return reinterpret_cast<Native*>(p);
    }
    template <class V, class Native>
    V GetInjected(vexrt::InternalCall<void (*)(ScriptingObjectPtr, Native*)>& call)
    {
        V result{};
        call(this, As<Native>(&result));
        return result;
    }
    template <class V, class Native>
    void SetInjected(vexrt::InternalCall<void (*)(ScriptingObjectPtr, const Native*)>& call, V value)
    {
        call(this, As<Native>(&value));
    }
    Vector3 Project(vexrt::InternalCall<void (*)(ScriptingObjectPtr, const Vector3f*, int32_t, Vector3f*)>& call, Vector3 p, MonoOrStereoscopicEye eye)
    {
        Vector3 result{};
        call(this, As<Vector3f>(&p), int32_t(eye), As<Vector3f>(&result));
        return result;
    }
    static void Fire(CameraCallback* handlers, Camera* cam)
    {
        if (handlers)
            handlers->Invoke(cam);
    }
};

} // namespace VexalEngine

#include "Runtime/Camera/CameraBindings.h"
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Interfaces/IPhysics2D.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace CameraScripting
{
namespace
{
RectInt UnscaledPixelRect(Camera& camera) { return RoundRectToPixelRect(camera.GetScreenViewportRect(false)); }

// The cast's direction of unit length, or false when the ray cannot hit anything.
bool PrepareCast(const Ray& ray, float distance, Vector3f& direction)
{
    if (!(distance >= 1.1920929e-7f))
        return false;
    const float length = Magnitude(ray.direction);
    if (!(length > 0.00001f))
        return false;
    direction = ray.direction / length;
    return true;
}

int32_t CastLayers(const Camera& camera) { return int32_t(camera.GetCullingMask() & camera.GetState().m_EventMask & ~4u); }
} // namespace

int32_t GetPixelWidth(Camera& camera) { return UnscaledPixelRect(camera).width; }
int32_t GetPixelHeight(Camera& camera) { return UnscaledPixelRect(camera).height; }

// No 3D physics module is built, so no collider can be hit.
GameObject* RaycastTry(Camera&, const Ray&, float) { return nullptr; }

GameObject* RaycastTry2D(Camera& camera, const Ray& ray, float distance)
{
    Vector3f direction;
    IPhysics2D* physics = GetIPhysics2D();
    GameObject* owner = camera.GetGameObjectPtr();
    if (!physics || !owner || !PrepareCast(ray, distance, direction))
        return nullptr;
    RaycastHit2D hit{};
    if (!physics->GetFirstRayIntersection(physics->GetPhysicsSceneHandle(*owner), ray.origin, direction, distance, CastLayers(camera), hit))
        return nullptr;
    return physics->GetRayHitGameObject(hit);
}

int32_t GetAllCamerasCount() { return GetRenderManager().GetCameraCount(); }

int32_t GetAllCameras(dynamic_array<Object*>& cameras)
{
    const RenderManager& manager = GetRenderManager();
    size_t written = 0;
    for (const RenderManager::CameraList* list : {&manager.GetOnScreenCameras(), &manager.GetOffScreenCameras()})
        for (int32_t id : *list)
        {
            if (written == cameras.size())
                return int32_t(written);
            // A camera destroyed during the camera loop keeps its slot, as null.
            cameras[written++] = Object::IDToPointer(id);
        }
    return int32_t(written);
}
} // namespace CameraScripting

namespace CameraBindings
{
namespace
{
Camera& Self(ScriptingObjectPtr self) { return *RequireNativeObject<Camera>(self); }

RenderingCommandBuffer& RequireEventAndBuffer(int32_t event, ScriptingObjectPtr buffer)
{
    if (uint32_t(event) >= uint32_t(kCameraEventCount))
        Scripting::RaiseArgumentException("Invalid CameraEvent value \"%d\".", event);
    void* native = GetCachedPtrFromScriptingWrapper(buffer);
    if (!native)
        RaiseArgumentNullExceptionForBinding("buffer");
    return *static_cast<RenderingCommandBuffer*>(native);
}
} // namespace

float get_nearClipPlane(ScriptingObjectPtr self) { return Self(self).GetNear(); }
void set_nearClipPlane(ScriptingObjectPtr self, float value) { Self(self).SetNear(value); }
float get_farClipPlane(ScriptingObjectPtr self) { return Self(self).GetFar(); }
void set_farClipPlane(ScriptingObjectPtr self, float value) { Self(self).SetFar(value); }
float get_fieldOfView(ScriptingObjectPtr self) { return Self(self).GetFieldOfView(); }
void set_fieldOfView(ScriptingObjectPtr self, float value) { Self(self).SetFieldOfView(value); }
int32_t get_actualRenderingPath(ScriptingObjectPtr self) { return Self(self).CalculateRenderingPath(); }
ScriptingBool get_allowHDR(ScriptingObjectPtr self) { return Self(self).GetHDR(); }
float get_orthographicSize(ScriptingObjectPtr self) { return Self(self).GetOrthographicSize(); }
void set_orthographicSize(ScriptingObjectPtr self, float value) { Self(self).SetOrthographicSize(value); }
ScriptingBool get_orthographic(ScriptingObjectPtr self) { return Self(self).GetOrthographic(); }
float get_depth(ScriptingObjectPtr self) { return Self(self).GetDepth(); }
float get_aspect(ScriptingObjectPtr self) { return Self(self).GetAspect(); }
void set_aspect(ScriptingObjectPtr self, float value) { Self(self).SetAspect(value); }
int32_t get_cullingMask(ScriptingObjectPtr self) { return int32_t(Self(self).GetCullingMask()); }
int32_t get_eventMask(ScriptingObjectPtr self) { return int32_t(Self(self).GetState().m_EventMask); }
void get_backgroundColor_Injected(ScriptingObjectPtr self, ColorRGBAf* out) { *out = Self(self).GetBackgroundColor(); }
void set_backgroundColor_Injected(ScriptingObjectPtr self, const ColorRGBAf* value) { Self(self).SetBackgroundColor(*value); }
int32_t get_clearFlags(ScriptingObjectPtr self) { return int32_t(Self(self).GetClearFlags()); }
int32_t get_depthTextureMode(ScriptingObjectPtr self) { return Self(self).GetDepthTextureMode(); }
void set_depthTextureMode(ScriptingObjectPtr self, int32_t mode) { Self(self).SetDepthTextureMode(mode); }
void get_rect_Injected(ScriptingObjectPtr self, Rectf* out) { *out = Self(self).GetNormalizedViewportRect(); }
void set_rect_Injected(ScriptingObjectPtr self, const Rectf* value) { Self(self).SetNormalizedViewportRect(*value); }
void get_pixelRect_Injected(ScriptingObjectPtr self, Rectf* out) { *out = Self(self).GetScreenViewportRect(); }
void set_pixelRect_Injected(ScriptingObjectPtr self, const Rectf* value) { Self(self).SetScreenViewportRect(*value); }
int32_t get_pixelWidth(ScriptingObjectPtr self) { return CameraScripting::GetPixelWidth(Self(self)); }
int32_t get_pixelHeight(ScriptingObjectPtr self) { return CameraScripting::GetPixelHeight(Self(self)); }
ScriptingObjectPtr get_targetTexture(ScriptingObjectPtr self) { return Scripting::ScriptingWrapperFor(Self(self).GetTargetTexture()); }
int32_t get_targetDisplay(ScriptingObjectPtr self) { return Self(self).GetTargetDisplay(); }
void get_worldToCameraMatrix_Injected(ScriptingObjectPtr self, Matrix4x4f* out) { *out = Self(self).GetWorldToCameraMatrix(); }
void get_projectionMatrix_Injected(ScriptingObjectPtr self, Matrix4x4f* out) { *out = Self(self).GetProjectionMatrix(); }
void set_projectionMatrix_Injected(ScriptingObjectPtr self, const Matrix4x4f* value) { Self(self).SetProjectionMatrix(*value); }
void set_nonJitteredProjectionMatrix_Injected(ScriptingObjectPtr self, const Matrix4x4f* value) { Self(self).SetNonJitteredProjectionMatrix(*value); }
void set_useJitteredProjectionMatrixForTransparentRendering(ScriptingObjectPtr self, ScriptingBool value)
{
    Self(self).SetUseJitteredForTransparent(ScriptingBoolToBool(value));
}
void ResetProjectionMatrix(ScriptingObjectPtr self) { Self(self).ResetProjectionMatrix(); }

void WorldToScreenPoint_Injected(ScriptingObjectPtr self, const Vector3f* position, int32_t eye, Vector3f* out)
{
    *out = Self(self).WorldToScreenPoint(*position, eye);
}
void ViewportToWorldPoint_Injected(ScriptingObjectPtr self, const Vector3f* position, int32_t eye, Vector3f* out)
{
    *out = Self(self).ViewportToWorldPoint(*position, eye);
}
void ScreenToWorldPoint_Injected(ScriptingObjectPtr self, const Vector3f* position, int32_t eye, Vector3f* out)
{
    *out = Self(self).ScreenToWorldPoint(*position, eye);
}
void ScreenToViewportPoint_Injected(ScriptingObjectPtr self, const Vector3f* position, Vector3f* out) { *out = Self(self).ScreenToViewportPoint(*position); }
void ScreenPointToRay_Injected(ScriptingObjectPtr self, const Vector2f* position, int32_t eye, Ray* out) { *out = Self(self).ScreenPointToRay(*position, eye); }

ScriptingObjectPtr RaycastTry_Injected(ScriptingObjectPtr self, const Ray* ray, float distance, int32_t)
{
    return Scripting::ScriptingWrapperFor(CameraScripting::RaycastTry(Self(self), *ray, distance));
}
ScriptingObjectPtr RaycastTry2D_Injected(ScriptingObjectPtr self, const Ray* ray, float distance, int32_t)
{
    return Scripting::ScriptingWrapperFor(CameraScripting::RaycastTry2D(Self(self), *ray, distance));
}

ScriptingObjectPtr get_main() { return Scripting::ScriptingWrapperFor(FindMainCamera()); }
ScriptingObjectPtr get_current() { return Scripting::ScriptingWrapperFor(GetRenderManager().GetCurrentCamera()); }
int32_t GetAllCamerasCount() { return CameraScripting::GetAllCamerasCount(); }

int32_t GetAllCamerasImpl(ScriptingArrayPtr cameras)
{
    if (!cameras)
        RaiseArgumentNullExceptionForBinding("cam");
    ScriptingOutArray<Object*> native(cameras);
    const int32_t written = CameraScripting::GetAllCameras(native.Get());
    native.Get().resize_uninitialized(size_t(written)); // only those are written back
    return written;
}

void AddCommandBufferImpl(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer)
{
    Camera& camera = Self(self);
    camera.AddCommandBuffer(event, &RequireEventAndBuffer(event, buffer));
}

void RemoveCommandBufferImpl(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer)
{
    Camera& camera = Self(self);
    camera.RemoveCommandBuffer(event, &RequireEventAndBuffer(event, buffer));
}
} // namespace CameraBindings

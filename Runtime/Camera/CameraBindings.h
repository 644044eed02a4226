#pragma once
// Native halves of the managed camera: its settings, conversions between world, viewport and
// screen space, picking through it, the list of all cameras and its command buffers.
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/RectTransform.h"

class Camera;

// The natives that exist only for scripts.
namespace CameraScripting
{
// The rounded screen viewport's size, without dynamic-resolution scaling.
int32_t GetPixelWidth(Camera& camera);
int32_t GetPixelHeight(Camera& camera);
// The game object a ray through the camera hits within the distance, on the camera's culling
// and event layers less layer 2; null for none, a too short distance or no direction.
// No 3D physics module is built here, so the 3D cast always answers null.
GameObject* RaycastTry(Camera& camera, const Ray& ray, float distance);
GameObject* RaycastTry2D(Camera& camera, const Ray& ray, float distance);
int32_t GetAllCamerasCount();
// Overwrites the first elements with the on-screen cameras, then the off-screen ones, never
// past the array's end; answers how many it wrote.
int32_t GetAllCameras(dynamic_array<Object*>& cameras);
} // namespace CameraScripting

namespace CameraBindings
{
float get_nearClipPlane(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Camera::get_nearClipPlane", get_nearClipPlane);
void set_nearClipPlane(ScriptingObjectPtr self, float value);
VX_INTERNAL_CALL("VexalEngine.Camera::set_nearClipPlane", set_nearClipPlane);
float get_farClipPlane(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Camera::get_farClipPlane", get_farClipPlane);
void set_farClipPlane(ScriptingObjectPtr self, float value);
VX_INTERNAL_CALL("VexalEngine.Camera::set_farClipPlane", set_farClipPlane);
float get_fieldOfView(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Camera::get_fieldOfView", get_fieldOfView);
void set_fieldOfView(ScriptingObjectPtr self, float value);
VX_INTERNAL_CALL("VexalEngine.Camera::set_fieldOfView", set_fieldOfView);
int32_t get_actualRenderingPath(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Camera::get_actualRenderingPath", get_actualRenderingPath);
ScriptingBool get_allowHDR(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Camera::get_allowHDR", get_allowHDR);
float get_orthographicSize(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Camera::get_orthographicSize", get_orthographicSize);
void set_orthographicSize(ScriptingObjectPtr self, float value);
VX_INTERNAL_CALL("VexalEngine.Camera::set_orthographicSize", set_orthographicSize);
ScriptingBool get_orthographic(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Camera::get_orthographic", get_orthographic);
float get_depth(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Camera::get_depth", get_depth);
float get_aspect(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Camera::get_aspect", get_aspect);
void set_aspect(ScriptingObjectPtr self, float value);
VX_INTERNAL_CALL("VexalEngine.Camera::set_aspect", set_aspect);
int32_t get_cullingMask(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Camera::get_cullingMask", get_cullingMask);
int32_t get_eventMask(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Camera::get_eventMask", get_eventMask);
void get_backgroundColor_Injected(ScriptingObjectPtr self, ColorRGBAf* out);
VX_INTERNAL_CALL("VexalEngine.Camera::get_backgroundColor_Injected", get_backgroundColor_Injected);
void set_backgroundColor_Injected(ScriptingObjectPtr self, const ColorRGBAf* value);
VX_INTERNAL_CALL("VexalEngine.Camera::set_backgroundColor_Injected", set_backgroundColor_Injected);
int32_t get_clearFlags(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Camera::get_clearFlags", get_clearFlags);
int32_t get_depthTextureMode(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Camera::get_depthTextureMode", get_depthTextureMode);
void set_depthTextureMode(ScriptingObjectPtr self, int32_t mode);
VX_INTERNAL_CALL("VexalEngine.Camera::set_depthTextureMode", set_depthTextureMode);
void get_rect_Injected(ScriptingObjectPtr self, Rectf* out);
VX_INTERNAL_CALL("VexalEngine.Camera::get_rect_Injected", get_rect_Injected);
void set_rect_Injected(ScriptingObjectPtr self, const Rectf* value);
VX_INTERNAL_CALL("VexalEngine.Camera::set_rect_Injected", set_rect_Injected);
void get_pixelRect_Injected(ScriptingObjectPtr self, Rectf* out);
VX_INTERNAL_CALL("VexalEngine.Camera::get_pixelRect_Injected", get_pixelRect_Injected);
void set_pixelRect_Injected(ScriptingObjectPtr self, const Rectf* value);
VX_INTERNAL_CALL("VexalEngine.Camera::set_pixelRect_Injected", set_pixelRect_Injected);
int32_t get_pixelWidth(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Camera::get_pixelWidth", get_pixelWidth);
int32_t get_pixelHeight(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Camera::get_pixelHeight", get_pixelHeight);
ScriptingObjectPtr get_targetTexture(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Camera::get_targetTexture", get_targetTexture);
int32_t get_targetDisplay(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Camera::get_targetDisplay", get_targetDisplay);
void get_worldToCameraMatrix_Injected(ScriptingObjectPtr self, Matrix4x4f* out);
VX_INTERNAL_CALL("VexalEngine.Camera::get_worldToCameraMatrix_Injected", get_worldToCameraMatrix_Injected);
void get_projectionMatrix_Injected(ScriptingObjectPtr self, Matrix4x4f* out);
VX_INTERNAL_CALL("VexalEngine.Camera::get_projectionMatrix_Injected", get_projectionMatrix_Injected);
void set_projectionMatrix_Injected(ScriptingObjectPtr self, const Matrix4x4f* value);
VX_INTERNAL_CALL("VexalEngine.Camera::set_projectionMatrix_Injected", set_projectionMatrix_Injected);
void set_nonJitteredProjectionMatrix_Injected(ScriptingObjectPtr self, const Matrix4x4f* value);
VX_INTERNAL_CALL("VexalEngine.Camera::set_nonJitteredProjectionMatrix_Injected", set_nonJitteredProjectionMatrix_Injected);
void set_useJitteredProjectionMatrixForTransparentRendering(ScriptingObjectPtr self, ScriptingBool value);
VX_INTERNAL_CALL("VexalEngine.Camera::set_useJitteredProjectionMatrixForTransparentRendering", set_useJitteredProjectionMatrixForTransparentRendering);
void ResetProjectionMatrix(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Camera::ResetProjectionMatrix", ResetProjectionMatrix);

void WorldToScreenPoint_Injected(ScriptingObjectPtr self, const Vector3f* position, int32_t eye, Vector3f* out);
VX_INTERNAL_CALL("VexalEngine.Camera::WorldToScreenPoint_Injected", WorldToScreenPoint_Injected);
void ViewportToWorldPoint_Injected(ScriptingObjectPtr self, const Vector3f* position, int32_t eye, Vector3f* out);
VX_INTERNAL_CALL("VexalEngine.Camera::ViewportToWorldPoint_Injected", ViewportToWorldPoint_Injected);
void ScreenToWorldPoint_Injected(ScriptingObjectPtr self, const Vector3f* position, int32_t eye, Vector3f* out);
VX_INTERNAL_CALL("VexalEngine.Camera::ScreenToWorldPoint_Injected", ScreenToWorldPoint_Injected);
void ScreenToViewportPoint_Injected(ScriptingObjectPtr self, const Vector3f* position, Vector3f* out);
VX_INTERNAL_CALL("VexalEngine.Camera::ScreenToViewportPoint_Injected", ScreenToViewportPoint_Injected);
void ScreenPointToRay_Injected(ScriptingObjectPtr self, const Vector2f* position, int32_t eye, Ray* out);
VX_INTERNAL_CALL("VexalEngine.Camera::ScreenPointToRay_Injected", ScreenPointToRay_Injected);
// The layer-mask argument is not used: the camera's own layers decide.
ScriptingObjectPtr RaycastTry_Injected(ScriptingObjectPtr self, const Ray* ray, float distance, int32_t layerMask);
VX_INTERNAL_CALL("VexalEngine.Camera::RaycastTry_Injected", RaycastTry_Injected);
ScriptingObjectPtr RaycastTry2D_Injected(ScriptingObjectPtr self, const Ray* ray, float distance, int32_t layerMask);
VX_INTERNAL_CALL("VexalEngine.Camera::RaycastTry2D_Injected", RaycastTry2D_Injected);

ScriptingObjectPtr get_main();
VX_INTERNAL_CALL("VexalEngine.Camera::get_main", get_main);
ScriptingObjectPtr get_current();
VX_INTERNAL_CALL("VexalEngine.Camera::get_current", get_current);
int32_t GetAllCamerasCount();
VX_INTERNAL_CALL("VexalEngine.Camera::GetAllCamerasCount", GetAllCamerasCount);
// Elements past the cameras written keep what they held.
int32_t GetAllCamerasImpl(ScriptingArrayPtr cameras);
VX_INTERNAL_CALL("VexalEngine.Camera::GetAllCamerasImpl", GetAllCamerasImpl);
// An event outside 0-24 raises ArgumentException, as the managed side does.
void AddCommandBufferImpl(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer);
VX_INTERNAL_CALL("VexalEngine.Camera::AddCommandBufferImpl", AddCommandBufferImpl);
void RemoveCommandBufferImpl(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer);
VX_INTERNAL_CALL("VexalEngine.Camera::RemoveCommandBufferImpl", RemoveCommandBufferImpl);
} // namespace CameraBindings

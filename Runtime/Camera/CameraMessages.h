#pragma once
// The three camera messages: the engine message to every component of the camera's game
// object, and, while scripts run, the managed camera's static hook with the camera.
class Camera;

enum CameraMessage
{
    kCameraMessagePreCull,
    kCameraMessagePreRender,
    kCameraMessagePostRender,
};

void SendCameraEngineMessage(Camera& camera, CameraMessage message);
void InvokeManagedCameraHook(Camera& camera, CameraMessage message);
// The engine message, then the managed hook.
void SendCameraMessage(Camera& camera, CameraMessage message);

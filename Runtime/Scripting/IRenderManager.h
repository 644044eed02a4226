#pragma once
// The render manager and its cameras, as the layers below rendering reach them: script
// behaviours' image filters and OnRenderObject receivers, and the player frame's camera
// passes. Reached through gRenderManager; absent until the render manager installs
// itself, and then a frame renders no camera.
#include <cstdint>
#include "Runtime/Utilities/Slot.h"

class MonoBehaviour;
class Object;
struct RuntimeTypeInfo;
template <class T>
class ObjectListNode;
namespace Vexal
{
class Component;
}

typedef void ImageFilterCallback(MonoBehaviour* behaviour, Object* source, Object* destination);

enum ImageFilterPlacement : int32_t
{
    kImageFilterAfterOpaque = 0,
    kImageFilterNormal = 1,
    kImageFilterAfterScale = 2,
};

// What a camera keeps for a behaviour with OnRenderImage.
struct ImageFilter
{
    MonoBehaviour* behaviour;
    ImageFilterCallback* callback;
    uint8_t transformsToLDR;
    int32_t placement;
};

class IRenderManager
{
public:
    virtual ~IRenderManager() = default;

    // The camera component type: a behaviour's image filters go to the camera on its game object.
    virtual const RuntimeTypeInfo* GetCameraType() = 0;
    virtual void AddImageFilter(Vexal::Component& camera, const ImageFilter& filter) = 0;
    virtual void RemoveImageFilter(Vexal::Component& camera, const ImageFilter& filter) = 0;
    virtual void AddRenderObjectReceiver(ObjectListNode<MonoBehaviour>& node) = 0;

    // The player frame.
    virtual void RenderOffscreenCameras() = 0;
    virtual void RenderCameras(int32_t display) = 0;
    // Saves each camera's view-projection matrices as its previous ones when a camera asks
    // for motion vectors.
    virtual void PrepareMotionVectors() = 0;
    // The per-camera caches drop their one-frame renderers.
    virtual void ClearPerCameraIntermediateRenderers() = 0;
    virtual bool IsScriptableRenderPipelineActive() = 0;
};

extern Slot<IRenderManager> gRenderManager;

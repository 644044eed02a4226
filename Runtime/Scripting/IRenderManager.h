#pragma once
// What script behaviours ask of the render manager and its cameras: image filters on a
// behaviour's camera and the list of OnRenderObject receivers. Reached through
// gRenderManager; absent until the render manager installs itself.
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
};

extern Slot<IRenderManager> gRenderManager;

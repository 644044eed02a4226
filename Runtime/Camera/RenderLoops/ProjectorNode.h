#pragma once
// A projector's render node: the matrices of its volume, the nodes already in a camera's queue
// that the volume reaches, and the drawing of its material's passes over each of them.
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"

class GameObject;
class Material;
class SharedMaterialData;
struct PageAllocationCursor;
struct RenderNode;
struct RenderNodeQueue;

// What a projector supplies beside its game object.
struct ProjectorSettings
{
    float nearClipPlane = 0.1f;
    float farClipPlane = 100.0f;
    float fieldOfView = 60.0f; // degrees
    float aspectRatio = 1.0f;
    bool orthographic = false;
    float orthographicSize = 10.0f;
    uint32_t ignoreLayers = 0;
    int32_t materialID = 0;
};

struct ProjectorMatrices
{
    Matrix4x4f projector;      // to the projected texture's 0..1 square
    Matrix4x4f distance;       // x = view depth / far
    Matrix4x4f clip;           // x = (view depth - near) / (far - near)
    Matrix4x4f viewProjection; // bounds the volume
};

// The node's data, carved from the queue's pages after its target list.
struct ProjectorNodeData
{
    SharedMaterialData* sharedMaterial; // one reference held
    ProjectorMatrices matrices;
    Material* material;
    int32_t subShaderIndex;
    int32_t passCount;
    int32_t targetCount;
    int32_t* targets;       // node indices, in node order
    RenderNodeQueue* queue; // where the targets are
};

// From the projector's world position and rotation; its scale is left out.
ProjectorMatrices CalculateProjectorMatrices(const ProjectorSettings& settings, const Vector3f& position, const Quaternionf& rotation);

// Writes the projector's node at `nodeIndex` over the nodes before it; 1 when it wrote one, 0
// when it has no material, the current camera does not see it or its volume reaches no node.
int32_t AddProjectorNode(int32_t key, int32_t nodeIndex, const ProjectorSettings& settings, const GameObject& object, RenderNodeQueue& queue,
                         PageAllocationCursor& cursor);
// The node's draw: `context` is the render loop's ShaderStateContext.
void DrawProjectorNode(const RenderNode& node, int32_t subMesh, void* context);
void ReleaseProjectorData(RenderNodeQueue& queue, uint32_t nodeIndex);

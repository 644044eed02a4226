#pragma once
// A stand-in renderer type and a scene client that tracks handles and visibility messages,
// for the tests of the renderer scene, culling and node preparation.
#include <cstring>
#include <map>
#include <vector>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/IRendererSceneClient.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"

class StandInRenderer : public BaseRenderer
{
public:
    explicit StandInRenderer(int32_t layer = 0, uint32_t type = kRendererMesh) : BaseRenderer(type), m_Layer(layer)
    {
        m_TransformInfo.worldMatrix = Matrix4x4f::identity;
        m_TransformInfo.prevWorldMatrix = Matrix4x4f::identity;
        m_TransformInfo.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        m_TransformInfo.localAABB = m_TransformInfo.worldAABB;
        m_TransformInfo.transformType = kNoScaleTransform;
        m_TransformInfo.frameStamp = 0;
    }
    // A plain node named by the renderer's layer.
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args) override
    {
        RenderNode& node = queue.nodes[args.nodeIndex];
        std::memset(static_cast<void*>(&node), 0, sizeof node);
        FlattenBasicData(*this, node, args.lodFade);
        node.rendererInstanceID = m_Layer;
        return int32_t(args.nodeIndex);
    }
    int32_t GetLayer() const override { return m_Layer; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }

    int32_t handle = -1;
    bool enabled = true;
    int becameVisible = 0;
    int becameInvisible = 0;

private:
    int32_t m_Layer;
};

// Keeps each stand-in's handle as the renderer components do.
class StandInSceneClient : public IRendererSceneClient
{
public:
    explicit StandInSceneClient(RendererScene& scene) : m_Scene(scene), m_Install(gRendererSceneClient, this) {}

    void SetSceneHandle(BaseRenderer& r, int32_t h) override { Get(r).handle = h; }
    int32_t GetSceneHandle(const BaseRenderer& r) override { return static_cast<const StandInRenderer&>(r).handle; }
    void RefreshRegistration(BaseRenderer& r) override
    {
        StandInRenderer& s = Get(r);
        if (s.enabled && s.handle < 0)
            s.handle = m_Scene.AddRenderer(s);
        else if (!s.enabled && s.handle >= 0)
        {
            m_Scene.RemoveRenderer(s.handle);
            s.handle = -1;
        }
    }
    uint64_t GetSceneMask(const BaseRenderer&) override { return 1; }
    void BecameVisible(BaseRenderer& r) override { Get(r).becameVisible++; }
    void BecameInvisible(BaseRenderer& r) override { Get(r).becameInvisible++; }

private:
    static StandInRenderer& Get(BaseRenderer& r) { return static_cast<StandInRenderer&>(r); }
    RendererScene& m_Scene;
    ScopedSlotInstall<IRendererSceneClient> m_Install;
};

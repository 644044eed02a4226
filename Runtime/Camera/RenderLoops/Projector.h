#pragma once
// A projector: while enabled it is one of the render manager's projectors, so every camera's
// queue ends with its node, which draws its material over the nodes its volume reaches.
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassNamedPPtr.h"
#include "Runtime/Camera/RenderLoops/ProjectorNode.h"
#include "Runtime/Camera/RenderManager.h"

class Material;

class Projector : public Behaviour
{
    VX_DECLARE_OBJECT(Projector, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Projector(MemLabelId label, CreationMode mode) : Behaviour(label, mode), m_Node(*this) {}

    void AddToManager() override;
    void RemoveFromManager() override;

    // The values the node reads; the material as its instance ID.
    const ProjectorSettings& GetSettings() const { return m_Settings; }
    void SetSettings(const ProjectorSettings& settings) { m_Settings = settings; }
    Material* GetMaterial() const;
    // Its entry in the render manager's map (the node's layer): the instance ID.
    int32_t GetKey() const { return GetInstanceID(); }

private:
    class Node final : public RenderNodeProjector
    {
    public:
        explicit Node(Projector& owner) : m_Owner(owner) {}
        int32_t AddProjectorNode(int32_t key, int32_t nodeIndex, RenderNodeQueue& queue, PageAllocationCursor& cursor) override;

    private:
        Projector& m_Owner;
    };

    ProjectorSettings m_Settings;
    Node m_Node;
};

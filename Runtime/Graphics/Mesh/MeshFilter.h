#pragma once
// The component that names the mesh a game object shows, and hands it to the game object's
// mesh renderer whenever it changes, after loading, when a component is added and before the
// game object is destroyed, announcing each hand-over with "OnMeshFilterChanged".
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Mesh/Mesh.h"

class MeshFilter : public Vexal::Component
{
    VX_DECLARE_OBJECT(MeshFilter, Vexal::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    MeshFilter(MemLabelId label, CreationMode mode) : Vexal::Component(label, mode) {}

    static void InitializeClass();

    void InitAfterLoad(int32_t mode) override;
    void WillDestroyComponent() override;

    void SetMesh(int32_t meshID);
    int32_t GetMesh() const { return m_Mesh.GetInstanceID(); }
    // Hands the mesh to the game object's mesh renderer when it differs, then announces it.
    void AssignMeshToRenderer();

private:
    PPtr<Mesh> m_Mesh;
};

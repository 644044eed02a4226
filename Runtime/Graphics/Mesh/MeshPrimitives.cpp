#include "Runtime/Graphics/Mesh/MeshPrimitives.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/ShaderLab/Material.h"

namespace
{
struct PrimitiveRow
{
    const char* collider;
    const char* mesh;
};
// By primitive kind: the collider it carries and its built-in mesh.
constexpr PrimitiveRow kPrimitives[] = {
    {"SphereCollider", "New-Sphere.fbx"},
    {"CapsuleCollider", "New-Capsule.fbx"},
    {"CapsuleCollider", "New-Cylinder.fbx"},
    {"BoxCollider", "Cube.fbx"},
    {"MeshCollider", "New-Plane.fbx"},
    {"MeshCollider", "Quad.fbx"},
};

// A player without the 3D physics module has no collider classes: the shape comes without one.
GameObject* MakePrimitive(int kind, const char* name)
{
    if (kind < 0 || kind >= int(sizeof(kPrimitives) / sizeof(kPrimitives[0])))
        return nullptr;
    const PrimitiveRow& row = kPrimitives[kind];
    const char* collider = FindTypeByName(row.collider) ? row.collider : nullptr;
    const char* const classes[] = {"MeshFilter", collider ? collider : "MeshRenderer", collider ? "MeshRenderer" : nullptr, nullptr};
    GameObject& made = CreateGameObject(name, classes);
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    Mesh* mesh = resources.IsInitialized() ? dynamic_cast<Mesh*>(resources.GetResource(&TypeRecords::Mesh, row.mesh)) : nullptr;
    if (MeshFilter* filter = made.QueryComponent<MeshFilter>())
        filter->SetMesh(mesh ? mesh->GetInstanceID() : 0);
    if (MeshRenderer* renderer = made.QueryComponent<MeshRenderer>())
        if (Material* material = Material::GetDefaultMaterial())
        {
            renderer->SetMaterialCount(1);
            renderer->SetMaterialInstanceID(material->GetInstanceID(), 0);
        }
    return &made;
}
} // namespace

void InstallMeshPrimitives() { gPrimitiveFactory.Install(&MakePrimitive); }
void UninstallMeshPrimitives() { gPrimitiveFactory.Uninstall(&MakePrimitive); }

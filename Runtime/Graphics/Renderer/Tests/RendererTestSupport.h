#pragma once
// Fixtures of the renderer tests: the object model once per run, the renderer scene, and mesh
// renderers on game objects made for one test (deleted in reverse order afterwards).
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/MeshGfxServices.h"
#include "Runtime/Graphics/Mesh/SharedGeometry.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Fixtures/ObjectModelStartup.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

class RendererTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
    }
};
inline testing::Environment* const gRendererTestEnvironment = testing::AddGlobalTestEnvironment(new RendererTestEnvironment);

class RendererTest : public testing::Test
{
public:
    std::vector<int32_t> objects;
    bool ownsScene = false;

    void SetUp() override
    {
        Transform::InstallGameObjectHierarchy();
        if (GetRendererScenePtr() == nullptr)
        {
            CreateRendererScene();
            ownsScene = true;
        }
    }
    void TearDown() override
    {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DeleteObjectInternal(o);
        objects.clear();
        if (ownsScene)
            DestroyRendererScene();
    }
    RendererScene& Scene() { return GetRendererScene(); }

    template <class T>
    T& Add(GameObject& go)
    {
        T* c = CreateObjectFromCode<T>();
        go.AddComponentInternal(c);
        objects.push_back(c->GetInstanceID());
        return *c;
    }
    GameObject& MakeGameObject(const char* name, bool active = true)
    {
        GameObject* go = CreateObjectFromCode<GameObject>();
        go->SetName(name);
        objects.insert(objects.begin(), go->GetInstanceID()); // deleted last
        Add<Transform>(*go);
        if (active)
            go->Activate();
        return *go;
    }
    // A mesh renderer (with a filter naming `mesh` when given) on a new active game object.
    MeshRenderer& MakeMeshRenderer(const char* name, Mesh* mesh = nullptr, bool active = true)
    {
        GameObject& go = MakeGameObject(name, active);
        MeshRenderer& renderer = Add<MeshRenderer>(go);
        if (mesh != nullptr)
            Add<MeshFilter>(go).SetMesh(mesh->GetInstanceID());
        return renderer;
    }
    static Transform& TransformOf(Vexal::Component& c) { return *c.GetGameObject().QueryComponent<Transform>(); }

    // A mesh of one triangle per submesh; submesh i spans x from i to i + 1 at y = z = i.
    Mesh& MakeMesh(uint32_t subMeshes)
    {
        Mesh* mesh = CreateObjectFromCode<Mesh>(kInitAfterLoadInstantiate);
        objects.push_back(mesh->GetInstanceID());
        std::vector<Vector3f> positions;
        for (uint32_t i = 0; i < subMeshes; ++i)
        {
            const float f = float(i);
            positions.insert(positions.end(), {Vector3f(f, f, f), Vector3f(f + 1, f, f), Vector3f(f, f + 0.5f, f)});
        }
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        mesh->SetSubMeshCount(subMeshes);
        for (uint32_t i = 0; i < subMeshes; ++i)
        {
            const uint32_t indices[3] = {3 * i, 3 * i + 1, 3 * i + 2};
            mesh->SetIndices(indices, 3, i, kPrimitiveTriangles);
        }
        mesh->RecalculateBounds();
        return *mesh;
    }
};

// Renderer tests that draw: a recording device with the mesh side installed over it.
template <class Device = RecordingGfxDevice>
class RendererOnDeviceTest : public RendererTest
{
public:
    Device device;

    void SetUp() override
    {
        RendererTest::SetUp();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        InstallMeshGfxServices();
        ResetSharedGeometryModeForTests();
    }
    void TearDown() override
    {
        ReleaseAllSharedGeometry(device);
        UninstallMeshGfxServices();
        SetRealGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        RendererTest::TearDown();
    }
};

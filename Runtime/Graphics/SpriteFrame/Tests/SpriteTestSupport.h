#pragma once
// Helpers of the sprite tests: the engine's start-up as far as sprites need it (classes, the
// start-up nodes, the scripting runtime), the recording device installed around each test,
// textures of a known size, and meshes laid into a sprite's render data.
#include <algorithm>
#include <cstring>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Graphics/Mesh/Tests/MeshDeviceTestSupport.h"
#include "Runtime/Graphics/SpriteFrame/Sprite.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

class SpriteTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
        ExecuteRuntimeInitializations();
        RegisterAllInternalCalls();
        InitializeScriptingRuntime("Data/Managed", "Data/Managed", 0, nullptr);
    }
};
inline testing::Environment* const gSpriteTestEnvironment = testing::AddGlobalTestEnvironment(new SpriteTestEnvironment);

class SpriteTest : public MeshDeviceTest
{
protected:
    void TearDown() override
    {
        for (Object* o : m_Objects)
            DestroyObject(o);
        m_Objects.clear();
        MeshDeviceTest::TearDown();
    }

    template <class T>
    T* Make(int32_t mode = kInitAfterLoadInstantiate)
    {
        T* object = CreateObjectFromCode<T>(mode);
        m_Objects.push_back(object);
        return object;
    }
    // Destroyed now, not at the end of the test.
    void Destroy(Object* object)
    {
        m_Objects.erase(std::remove(m_Objects.begin(), m_Objects.end(), object), m_Objects.end());
        DestroyObject(object);
    }
    // Power-of-two device sizes: the device does not take other sizes.
    Texture2D* MakeTexture(int32_t width, int32_t height)
    {
        device.Caps().npotSupport = 0;
        Texture2D* texture = Make<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
        return texture;
    }
    // Positions (x, y, 0) and zero UVs; indices as given.
    static void LayMesh(SpriteRenderData& rd, const std::vector<Vector2f>& positions, const std::vector<uint16_t>& indices)
    {
        rd.ResizeVertices(uint32_t(positions.size()));
        rd.ResizeIndices(uint32_t(indices.size()));
        SharedMeshData* mesh = rd.AcquireUniqueMesh();
        StrideIterator<Vector3f> p = mesh->vertexData.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
        for (size_t i = 0; i < positions.size(); ++i)
            p[i] = Vector3f(positions[i].x, positions[i].y, 0.0f);
        std::memcpy(mesh->indexBuffer.data(), indices.data(), indices.size() * 2);
        mesh->subMeshes.clear();
        SubMesh& sub = mesh->subMeshes.emplace_back();
        sub.indexCount = uint32_t(indices.size());
        sub.vertexCount = uint32_t(positions.size());
        mesh->Release();
    }
    static std::vector<Vector2f> UVs(const SpriteRenderData& rd)
    {
        const VertexData& data = rd.GetMesh().vertexData;
        std::vector<Vector2f> out;
        StrideIterator<Vector2f> t = data.MakeStrideIterator<Vector2f>(kShaderChannelTexCoord0);
        for (uint32_t i = 0; i < data.GetVertexCount(); ++i)
            out.push_back(t[i]);
        return out;
    }

private:
    static void DestroyObject(Object* object)
    {
        object->CleanupBeforeDestroy();
        DeleteObjectInternal(object);
    }
    std::vector<Object*> m_Objects;
};

inline void ExpectNear(const Vector2f& actual, const Vector2f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-6f) << what;
}

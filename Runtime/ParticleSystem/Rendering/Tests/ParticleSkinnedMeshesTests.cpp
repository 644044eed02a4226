// Skinned renderers as the shape module reads them: the two-bone form with integer indices,
// skin matrices relative to the particle system, and blend shapes applied to four vertices.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Renderer/Tests/RendererTestSupport.h"
#include "Runtime/ParticleSystem/Rendering/ParticleSkinnedMeshes.h"
#include "Runtime/ParticleSystem/ShapeSkinnedMeshes.h"
#include "Runtime/Transform/Transform.h"

TEST_F(RendererTest, ASkinnedRendererGivesEmissionItsSkinRelativeToTheSystem)
{
    const bool install = gParticleSkinnedMeshes.Get() == nullptr;
    if (install)
        InstallParticleSkinnedMeshes();
    IParticleSkinnedMeshes& skinned = *gParticleSkinnedMeshes.Get();

    Mesh* mesh = CreateObjectFromCode<Mesh>(kInitAfterLoadInstantiate);
    objects.push_back(mesh->GetInstanceID());
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
    mesh->SetVertices(positions, 4);
    BoneWeights4 weights[4];
    for (int v = 0; v < 4; ++v)
        weights[v] = BoneWeights4{{0.3f, 0.1f, 0, 0}, {1, 0, 0, 0}};
    mesh->SetBoneWeights(weights, 4);
    const Matrix4x4f binds[2] = {Matrix4x4f::identity, Matrix4x4f().MakeTranslation(Vector3f(0, 0, -1))};
    mesh->SetBindPoses(binds, 2);
    BlendShapeData& shapes = mesh->GetBlendShapeData();
    BlendShapeVertex moved;
    moved.index = 3;
    moved.vertex = Vector3f(0, 0, 2);
    shapes.vertices.push_back(moved);
    MeshBlendShape shape;
    shape.firstVertex = 0;
    shape.vertexCount = 1;
    shapes.shapes.push_back(shape);
    MeshBlendShapeChannel channel;
    channel.frameIndex = 0;
    channel.frameCount = 1;
    shapes.channels.push_back(channel);
    shapes.fullWeights.push_back(100.0f);

    GameObject& bone = MakeGameObject("Bone");
    bone.QueryComponent<Transform>()->SetPosition(Vector3f(5, 0, 0));
    GameObject& go = MakeGameObject("Body");
    SkinnedMeshRenderer& renderer = Add<SkinnedMeshRenderer>(go);
    renderer.SetMesh(mesh->GetInstanceID());
    renderer.SetQuality(2);
    dynamic_array<PPtr<Transform>> bones;
    bones.push_back(PPtr<Transform>(bone.QueryComponent<Transform>()->GetInstanceID()));
    bones.push_back(bones[0]);
    renderer.SetBones(bones);
    renderer.GetBlendShapeWeights().push_back(50.0f);
    EXPECT_EQ(skinned.GetRendererMesh(renderer.GetInstanceID()), mesh);
    EXPECT_EQ(skinned.GetRendererMesh(mesh->GetInstanceID()), nullptr) << "not a skinned renderer";

    const Matrix4x4f system = Matrix4x4f().MakeTranslation(Vector3f(2, 0, 0));
    ParticleSkinningSnapshot* snapshot = skinned.CreateSkinningSnapshot(renderer.GetInstanceID(), system);
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->boneCount, 2);
    EXPECT_EQ(snapshot->bonesPerVertex, 2);
    EXPECT_EQ(snapshot->skinVertexCount, 4u);
    float w[2];
    int32_t index[2];
    std::memcpy(w, static_cast<const uint8_t*>(snapshot->skin) + 16, 8);
    std::memcpy(index, static_cast<const uint8_t*>(snapshot->skin) + 24, 8);
    EXPECT_FLOAT_EQ(w[0], 0.75f);
    EXPECT_FLOAT_EQ(w[1], 0.25f);
    EXPECT_EQ(index[0], 1);
    EXPECT_EQ(index[1], 0);
    // Bone at x 5, the system at x 2: a vertex at the bone's origin lands at x 3; bone 1's bind
    // pose first moves it down z by 1.
    const Vector3f a = snapshot->bones[0].MultiplyPoint3(Vector3f(0, 0, 0)), b = snapshot->bones[1].MultiplyPoint3(Vector3f(0, 0, 0));
    EXPECT_NEAR(a.x, 3.0f, 1e-5f);
    EXPECT_NEAR(b.x, 3.0f, 1e-5f);
    EXPECT_NEAR(b.z, -1.0f, 1e-5f);

    EXPECT_EQ(snapshot->blendShapeWeightCount, 1);
    const uint32_t vertices[4] = {0, 1, 2, 3};
    Vector3f p[4] = {positions[0], positions[1], positions[2], positions[3]}, n[4];
    skinned.ApplyBlendShapesX4(*snapshot, vertices, p, n);
    EXPECT_NEAR(p[3].z, 2.0f * 0.5f, 1e-6f) << "half of the frame's offset at weight 50 of 100";
    EXPECT_EQ(p[2].z, 0.0f);
    skinned.DestroySkinningSnapshot(snapshot);
    if (install)
        UninstallParticleSkinnedMeshes();
}

#include "Managed/Engine/CommandBuffer.h"
#include "Managed/Engine/SystemInfo.h"
#include "Managed/Engine/Texture2D.h"
#include "Managed/Engine/Tests/EngineNativeTestSupport.h"
#include "Runtime/Camera/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLab/Material.h"

using namespace managedtests;
using namespace VexalEngine;
using Rendering::BuiltinRenderTextureType;
using Rendering::CommandBuffer;
using Identifier = VexalEngine::Rendering::RenderTargetIdentifier;

namespace
{
class CommandBufferOnEngineNatives : public EngineNativeTest
{
protected:
    static RenderingCommandBuffer& NativeOf(CommandBuffer* buffer) { return *static_cast<RenderingCommandBuffer*>(buffer->m_Ptr); }

    // The block of the index-th command; every kind read here has 4-byte alignment.
    template <class Block>
    static Block BlockAt(CommandBuffer* buffer, int32_t index, RenderCommandType expected)
    {
        const GrowableBuffer& stream = NativeOf(buffer).GetStream();
        size_t offset = 0;
        for (int32_t i = 0;; ++i)
        {
            int32_t kind;
            std::memcpy(&kind, stream.GetData() + offset, 4);
            offset += 4;
            if (i == index)
            {
                EXPECT_EQ(kind, expected);
                Block block;
                std::memcpy(&block, stream.GetData() + offset, sizeof block);
                return block;
            }
            offset += (kRenderCommandLayouts[kind].bytes + 3u) & ~3u;
        }
    }
    static int32_t CommandCount(CommandBuffer* buffer) { return int32_t(NativeOf(buffer).GetDrawEntries().size()); }

    // A mesh of `submeshes` submeshes over one triangle.
    static VexalEngine::Mesh* MeshWith(int32_t submeshes)
    {
        VexalEngine::Mesh* mesh = VexalEngine::Mesh::Make();
        auto* vertices = vexrt::List<Vector3>::Create(3);
        for (int i = 0; i < 3; ++i)
            vertices->Add(Vector3{float(i), float(i * i), 0});
        mesh->SetVertices(vertices);
        static_cast<::Mesh*>(mesh->GetCachedPtr())->SetSubMeshCount(uint32_t(submeshes));
        return mesh;
    }
    static VexalEngine::Material* AMaterial() { return Bound<VexalEngine::Material, ::Material>(); }
};
} // namespace

TEST_F(CommandBufferOnEngineNatives, TheBufferHasOneReferenceUntilDisposedAndIsGoneAfterwards)
{
    CommandBuffer* buffer = CommandBuffer::Make();
    RenderingCommandBuffer& native = NativeOf(buffer);
    native.AddRef(); // as a camera event would
    buffer->set_name(vexrt::NewStringUTF8("post"));
    EXPECT_STREQ(native.GetName().c_str(), "post");
    buffer->Dispose();
    EXPECT_EQ(buffer->m_Ptr, nullptr);
    EXPECT_EQ(native.GetRefCount(), 1);
    // A second dispose reaches a buffer that is no more: raised, nothing released.
    vexrt::Exception* e = RaisedBy([&] { buffer->Dispose(); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ClassNameOf(e), "System.ArgumentNullException");
    EXPECT_EQ(Utf8(static_cast<vexrt::ArgumentException*>(e)->get_ParamName()), "_vexal_self");
    EXPECT_EQ(native.GetRefCount(), 1);
    native.Release();
}

TEST_F(CommandBufferOnEngineNatives, DrawMeshClampsTheSubmeshWithAWarning)
{
    CommandBuffer* buffer = CommandBuffer::Make();
    VexalEngine::Mesh* mesh = MeshWith(2);
    VexalEngine::Material* material = AMaterial();
    struct Case
    {
        int32_t asked, recorded;
        bool warned;
    };
    const Case cases[] = {{-3, 0, true}, {5, 1, true}, {1, 1, false}};
    for (int32_t i = 0; i < 3; ++i)
    {
        buffer->DrawMesh(mesh, Matrix4x4{}, material, cases[i].asked, 2);
        const auto block = BlockAt<RenderCommandDrawMesh>(buffer, i, kRenderCommandDrawMesh);
        EXPECT_EQ(block.submesh, cases[i].recorded) << cases[i].asked;
        EXPECT_EQ(block.pass, 2);
        EXPECT_EQ(block.sheet, -1); // no property block
        const std::string journal = TakeJournal();
        EXPECT_EQ(journal, cases[i].warned ? "Internal_Log(2,CommandBuffer.DrawMesh: submesh index out of range, submesh " + std::to_string(cases[i].recorded) +
                                                 " is drawn,null)"
                                           : "")
            << cases[i].asked;
    }
    EXPECT_EQ(NativeOf(buffer).GetDrawEntries()[0].meshID, static_cast<::Mesh*>(mesh->GetCachedPtr())->GetInstanceID());
    buffer->Dispose();
}

TEST_F(CommandBufferOnEngineNatives, DrawMeshRefusesMissingArgumentsAndDrawsNothingOfAMeshWithoutSubmeshes)
{
    CommandBuffer* buffer = CommandBuffer::Make();
    VexalEngine::Material* material = AMaterial();
    buffer->DrawMesh(MeshWith(0), Matrix4x4{}, material, 0, 0);
    EXPECT_EQ(TakeJournal(), "Internal_Log(2,CommandBuffer.DrawMesh: the mesh has no submeshes, nothing is drawn,null)");

    struct Refused
    {
        VexalEngine::Mesh* mesh;
        VexalEngine::Material* material;
        const char* parameter;
    };
    for (const Refused& r : {Refused{nullptr, material, "mesh"}, Refused{vexrt::New<VexalEngine::Mesh>(), material, "mesh"}, Refused{MeshWith(1), nullptr, "material"}})
    {
        vexrt::Exception* e = RaisedBy([&] { buffer->DrawMesh(r.mesh, Matrix4x4{}, r.material, 0, 0); });
        ASSERT_NE(e, nullptr) << r.parameter;
        EXPECT_EQ(ClassNameOf(e), "System.ArgumentNullException");
        EXPECT_EQ(Utf8(static_cast<vexrt::ArgumentException*>(e)->get_ParamName()), r.parameter);
    }
    EXPECT_EQ(NativeOf(buffer).GetStream().GetSize(), 0u);
    buffer->Dispose();
}

TEST_F(CommandBufferOnEngineNatives, IdentifiersNameTheirKindPropertyAndTexture)
{
    const Identifier none = Identifier::op_Implicit(static_cast<VexalEngine::Texture*>(nullptr));
    const Identifier destroyed = Identifier::op_Implicit(static_cast<VexalEngine::Texture*>(vexrt::New<VexalEngine::RenderTexture>()));
    VexalEngine::Texture2D* texture = Bound<VexalEngine::Texture2D, ::Texture2D>();
    const Identifier bindable = Identifier::op_Implicit(static_cast<VexalEngine::Texture*>(texture));
    const Identifier property = Identifier::op_Implicit(int32_t(5));
    const Identifier camera = Identifier::op_Implicit(BuiltinRenderTextureType::CameraTarget);

    struct Expected
    {
        const Identifier& id;
        int32_t type, nameID, instanceID;
    };
    for (const Expected& x : {Expected{none, 0, -1, 0}, Expected{destroyed, 0, -1, 0}, Expected{bindable, -1, -1, texture->GetInstanceID()},
                              Expected{property, -4, 5, 0}, Expected{camera, 2, -1, 0}})
    {
        const ScriptingRenderTargetIdentifier& n = *x.id.Native();
        EXPECT_EQ(n.type, x.type);
        EXPECT_EQ(n.nameID, x.nameID) << x.type;
        EXPECT_EQ(n.instanceID, x.instanceID) << x.type;
        EXPECT_EQ(n.cubeFace, -1);
        EXPECT_EQ(n.mipLevel, 0);
        EXPECT_EQ(n.depthSlice, 0);
        EXPECT_EQ(n.bufferPointer, nullptr);
    }
    EXPECT_NE(texture->GetInstanceID(), 0);

    // (kind * 23 + name) * 23 + instance: (-4 * 23 + 5) * 23 = -2001.
    EXPECT_EQ(property.GetHashCode(), -2001);
    const Identifier again = Identifier::op_Implicit(int32_t(5));
    EXPECT_TRUE(property.Equals(again));
    EXPECT_EQ(property.GetHashCode(), again.GetHashCode());
    EXPECT_TRUE(property.Equals(vexrt::Box(again)));
    EXPECT_FALSE(property.Equals(vexrt::Box(int32_t(5))));
    EXPECT_FALSE(property.Equals(static_cast<vexrt::Object*>(nullptr)));
    EXPECT_FALSE(bindable.Equals(Identifier::op_Implicit(texture->GetInstanceID())));
    EXPECT_EQ(Utf8(property.ToString()), "Type PropertyName NameID 5 InstanceID 0");
    EXPECT_EQ(Utf8(Identifier::op_Implicit(BuiltinRenderTextureType(7)).ToString()), "Type 7 NameID -1 InstanceID 0");
}

TEST_F(CommandBufferOnEngineNatives, CameraEventsAreTheTwentyFiveFromZero)
{
    for (const auto& [value, valid] : {std::pair{0, true}, std::pair{24, true}, std::pair{25, false}, std::pair{-1, false}})
        EXPECT_EQ(Rendering::CameraEventUtils::IsValid(value), valid) << value;
}

TEST_F(CommandBufferOnEngineNatives, BlitsScaleByOneAndTheShortFormHasNoMaterial)
{
    CommandBuffer* buffer = CommandBuffer::Make();
    buffer->Blit(Identifier::op_Implicit(int32_t(3)), Identifier::op_Implicit(BuiltinRenderTextureType::CameraTarget));
    VexalEngine::Material* material = AMaterial();
    buffer->Blit(static_cast<VexalEngine::Texture*>(nullptr), Identifier::op_Implicit(int32_t(4)), material, 1);
    const auto first = BlockAt<RenderCommandBlit>(buffer, 0, kRenderCommandBlit);
    EXPECT_EQ(first.source.type, -4);
    EXPECT_EQ(first.source.nameID, 3);
    EXPECT_EQ(first.destination.type, 2);
    EXPECT_EQ(first.pass, -1);
    EXPECT_EQ(NativeOf(buffer).GetMaterialIDs()[size_t(first.material)], 0);
    for (const RenderCommandBlit& b : {first, BlockAt<RenderCommandBlit>(buffer, 1, kRenderCommandBlit)})
    {
        EXPECT_EQ(b.scaleX, 1.0f);
        EXPECT_EQ(b.scaleY, 1.0f);
        EXPECT_EQ(b.offsetX, 0.0f);
        EXPECT_EQ(b.offsetY, 0.0f);
    }
    const auto second = BlockAt<RenderCommandBlit>(buffer, 1, kRenderCommandBlit);
    EXPECT_EQ(second.pass, 1);
    EXPECT_EQ(second.destination.nameID, 4);
    EXPECT_EQ(NativeOf(buffer).GetMaterialIDs()[size_t(second.material)], static_cast<::Object*>(material->GetCachedPtr())->GetInstanceID());
    buffer->Dispose();
}

TEST_F(CommandBufferOnEngineNatives, TheShortTemporaryFormFillsInTheDefaults)
{
    CommandBuffer* buffer = CommandBuffer::Make();
    buffer->GetTemporaryRT(9, 64, 32, 24, VexalEngine::FilterMode::Bilinear);
    const auto block = BlockAt<RenderCommandGetTemporaryRT>(buffer, 0, kRenderCommandGetTemporaryRT);
    EXPECT_EQ(block.nameID, 9);
    EXPECT_EQ(block.descriptor.width, 64);
    EXPECT_EQ(block.descriptor.height, 32);
    EXPECT_EQ(block.descriptor.depthFormat, 2); // 24 bits
    EXPECT_EQ(block.descriptor.colorFormat, 7); // the default format
    EXPECT_EQ(block.descriptor.antiAliasing, 1);
    EXPECT_EQ(block.descriptor.flags & 0x414u, 0x4u); // default read/write, no random write, no dynamic scale
    EXPECT_EQ(block.descriptor.memoryless, 0u);
    EXPECT_EQ(block.filterMode, 1);
    buffer->Dispose();
}

TEST_F(CommandBufferOnEngineNatives, SetRenderTargetNeedsOneToTheSupportedNumberOfColours)
{
    ScopedRenderTargetCount caps(4);
    CommandBuffer* buffer = CommandBuffer::Make();
    const Identifier depth = Identifier::op_Implicit(int32_t(8));
    vexrt::Exception* none = RaisedBy([&] { buffer->SetRenderTarget(nullptr, depth); });
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(ClassNameOf(none), "System.NullReferenceException");

    const int32_t supported = SystemInfo::get_supportedRenderTargetCount();
    for (int32_t count : {0, supported + 1})
    {
        vexrt::Exception* e = RaisedBy([&] { buffer->SetRenderTarget(Rendering::RenderTargetIdentifierArray::New(size_t(count)), depth); });
        ASSERT_NE(e, nullptr) << count;
        EXPECT_EQ(ClassNameOf(e), "System.ArgumentException");
        EXPECT_NE(MessageOf(e).find(std::to_string(count)), std::string::npos) << MessageOf(e);
    }
    EXPECT_EQ(NativeOf(buffer).GetStream().GetSize(), 0u);

    auto* colors = Rendering::RenderTargetIdentifierArray::New(1);
    colors->Elements()[0] = Identifier::op_Implicit(int32_t(6));
    buffer->SetRenderTarget(colors, depth);
    const auto block = BlockAt<RenderCommandSetRenderTargetMulti>(buffer, 0, kRenderCommandSetRenderTargetMulti);
    EXPECT_EQ(block.colorCount, 1);
    EXPECT_EQ(block.colorType[0], -4);
    EXPECT_EQ(block.colorNameID[0], 6);
    EXPECT_EQ(block.depth.nameID, 8);
    EXPECT_EQ(block.cubeFace, -1);
    buffer->Dispose();
}

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"

// Records the mesh messages it hears, in order; it may unlink itself while it hears one.
class MeshUserProbe : public NamedObject
{
    VX_DECLARE_OBJECT(MeshUserProbe, NamedObject)
public:
    MeshUserProbe(MemLabelId label, CreationMode mode) : NamedObject(label, mode) {}
    std::vector<std::string> heard;
    MeshUserNode node;
    bool unlinkOnHearing = false;
};

namespace
{
void Hear(void* receiver, int32_t messageIndex, MessageData& data)
{
    auto* probe = static_cast<MeshUserProbe*>(receiver);
    probe->heard.push_back(GetEngineMessageByIndex(messageIndex).name + std::string(data.objectValue ? "" : " without a mesh"));
    if (probe->unlinkOnHearing)
        probe->node.Unlink();
}
void RegisterProbeHandlers()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(MeshUserProbe::GetTypeStatic(), kDidModifyMesh, &Hear, nullptr);
    table.RegisterHandler(MeshUserProbe::GetTypeStatic(), kDidModifyMeshBounds, &Hear, nullptr);
    table.RegisterHandler(MeshUserProbe::GetTypeStatic(), kDidModifyMeshDelete, &Hear, &TypeRecords::Mesh);
}

struct CountingListener : IMeshBoundsListener
{
    void OnMeshBoundsChanged() override { ++calls; }
    int calls = 0;
};
} // namespace
VX_IMPLEMENT_OBJECT_OWN_RECORD(MeshUserProbe, "MeshUserProbe", 900561, kTypeFlagsNone, info.initCallback = &RegisterProbeHandlers);

TEST(MeshMessages, UsersHearEditsBoundsAndDeletion)
{
    Mesh* mesh = CreateObjectFromCode<Mesh>();
    MeshUserProbe* first = CreateObjectFromCode<MeshUserProbe>();
    MeshUserProbe* second = CreateObjectFromCode<MeshUserProbe>();
    first->node.object = first;
    second->node.object = second;
    mesh->AddUser(first->node);
    mesh->AddUser(second->node);
    CountingListener listener;
    MeshBoundsListenerNode listenerNode;
    listenerNode.listener = &listener;
    mesh->AddBoundsListener(listenerNode);

    // A new vertex count recalculates the bounds after the edit's own message.
    const Vector3f positions[2] = {{0, 0, 0}, {1, 1, 1}};
    first->unlinkOnHearing = true; // leaves during the first message; the walk goes on
    mesh->SetVertices(positions, 2);
    EXPECT_EQ(first->heard, (std::vector<std::string>{"OnDidModifyMesh"}));
    EXPECT_EQ(second->heard, (std::vector<std::string>{"OnDidModifyMesh", "OnDidModifyMeshBounds"}));
    EXPECT_EQ(listener.calls, 1);

    mesh->SetVertices(positions, 2); // same count: no bounds
    EXPECT_EQ(second->heard.size(), 3u);
    EXPECT_EQ(listener.calls, 1);

    DeleteObjectInternal(mesh);
    EXPECT_EQ(second->heard.back(), "OnDidModifyMeshDelete");
    EXPECT_FALSE(second->node.IsLinked());
    EXPECT_EQ(listenerNode.prev, nullptr);
    DeleteObjectInternal(first);
    DeleteObjectInternal(second);
}

TEST(MeshMessages, MeshIDsAreTakenOnceAndReturned)
{
    Mesh* a = CreateObjectFromCode<Mesh>(kInitAfterLoadInstantiate);
    const uint32_t id = a->GetMeshID();
    ASSERT_NE(id, 0u);
    a->InitAfterLoad(kInitAfterLoadDefault);
    EXPECT_EQ(a->GetMeshID(), id);
    DeleteObjectInternal(a);
    Mesh* b = MeshScripting::CreateMesh(nullptr);
    EXPECT_EQ(b->GetMeshID(), id); // the freed number is reused
    EXPECT_NE(b->GetInstanceID(), 0);
    DeleteObjectInternal(b);
}

#include <vector>
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/Renderer/Tests/RendererTestSupport.h"

namespace
{
constexpr uint32_t kTestKind = 13; // no renderer of this build registers it

// A renderer of the test kind that follows a given transform.
class KindRenderer : public BaseRenderer
{
public:
    explicit KindRenderer(Transform& t, uint32_t kind = kTestKind) : BaseRenderer(kind), transform(&t) {}
    int32_t AddAsRenderNode(RenderNodeQueue&, const AddRenderNodeArgs&) override { return -1; }
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
    TransformAccess GetTransformAccessUnsynced() const override { return transform->GetTransformAccessUnsynced(); }
    int32_t GetSceneHandle() const override { return handle; }
    Transform* transform;
    int32_t handle = -1;
};

struct Calls
{
    int prepared = 0, preparedOne = 0, finished = 0;
    std::vector<uint64_t> masks;
    std::vector<int32_t> frames;
    std::vector<bool> targets;
    RendererUpdateJobHeader header{};
};
Calls* s_Calls = nullptr;

RendererUpdateJobHeader* Prepare(void* context, int32_t)
{
    ++s_Calls->prepared;
    s_Calls->header.target = context;
    return &s_Calls->header;
}
RendererUpdateJobHeader* PrepareOne(void* context, BaseRenderer&, int32_t)
{
    ++s_Calls->preparedOne;
    s_Calls->header.target = context;
    return &s_Calls->header;
}
void Finish(RendererUpdateJobHeader*, int32_t) { ++s_Calls->finished; }
void Job(void* data, unsigned, const TransformAccess*, const uint64_t* masks, unsigned count)
{
    auto* header = static_cast<RendererUpdateJobHeader*>(data);
    for (unsigned i = 0; i < count; ++i)
    {
        s_Calls->masks.push_back(masks[i]);
        s_Calls->frames.push_back(header->renderFrame);
        s_Calls->targets.push_back(header->target != nullptr);
    }
}

class RendererUpdateTableTest : public RendererTest
{
protected:
    Calls calls;
    void SetUp() override
    {
        RendererTest::SetUp();
        s_Calls = &calls;
    }
    void TearDown() override
    {
        GetRendererUpdateTable().UnregisterTransformChangeSystem(kTestKind);
        s_Calls = nullptr;
        RendererTest::TearDown();
    }
    void Register() { GetRendererUpdateTable().RegisterTransformChangeSystem(kTestKind, 0, &Job, &Prepare, &PrepareOne, &Finish); }
    uint64_t SystemBit() const { return uint64_t(1) << GetRendererUpdateTable().GetSystemIndex(kTestKind); }
};
} // namespace

TEST_F(RendererUpdateTableTest, AKindThatNeverRegisteredIsSkippedAndNeverUpToDate)
{
    Transform& t = *MakeGameObject("unregistered").QueryComponent<Transform>();
    KindRenderer renderer(t);
    RendererUpdateTable& table = GetRendererUpdateTable();
    EXPECT_FALSE(table.IsActive(kTestKind));
    EXPECT_EQ(table.GetSystemIndex(kTestKind), -1);
    table.SetRendererInterested(renderer);
    table.UpdateAllRendererKinds(nullptr);
    table.UpdateRendererNow(renderer, nullptr);
    EXPECT_EQ(calls.prepared + calls.preparedOne + calls.finished, 0);
    EXPECT_TRUE(calls.masks.empty());
    EXPECT_FALSE(table.IsRendererUpToDate(renderer));
    EXPECT_STREQ(RendererUpdateTable::GetKindName(kTestKind), "QuadTreeBatchedNodeRenderer");
}

TEST_F(RendererUpdateTableTest, UpdateNowRunsTheJobOnceWithExactlyTheKindsPendingBits)
{
    Register();
    Transform& t = *MakeGameObject("pending").QueryComponent<Transform>();
    KindRenderer renderer(t);
    RendererUpdateTable& table = GetRendererUpdateTable();
    // Not yet interested: never up to date, so a refresh always runs.
    EXPECT_FALSE(table.IsRendererUpToDate(renderer));
    table.SetRendererInterested(renderer);
    EXPECT_FALSE(table.IsRendererUpToDate(renderer));

    const TransformAccess access = t.GetTransformAccess();
    const uint64_t foreign = uint64_t(1) << 62; // another system's pending bit stays
    access.hierarchy->systemChanged[access.index] |= foreign;
    table.UpdateRendererNow(renderer, &Scene());
    EXPECT_EQ(calls.preparedOne, 1);
    EXPECT_EQ(calls.finished, 1);
    ASSERT_EQ(calls.masks.size(), 1u);
    EXPECT_EQ(calls.masks[0], SystemBit());
    EXPECT_FALSE(calls.targets[0]); // no render node: the output target is cleared
    EXPECT_EQ(access.hierarchy->systemChanged[access.index] & SystemBit(), 0u);
    EXPECT_NE(access.hierarchy->systemChanged[access.index] & foreign, 0u);
    access.hierarchy->systemChanged[access.index] &= ~foreign;
    EXPECT_TRUE(table.IsRendererUpToDate(renderer));

    // Up to date: nothing runs.
    table.UpdateRendererNow(renderer, &Scene());
    EXPECT_EQ(calls.preparedOne, 1);
    EXPECT_EQ(calls.masks.size(), 1u);

    // A moved transform is collected by the batch pass with the render frame.
    table.AdvanceRenderFrame();
    t.SetLocalPosition(Vector3f(1, 2, 3));
    EXPECT_FALSE(table.IsRendererUpToDate(renderer));
    // The context is the scene every registered kind writes its bounds into.
    table.UpdateAllRendererKinds(&Scene());
    EXPECT_EQ(calls.prepared, 1);
    EXPECT_EQ(calls.finished, 2);
    ASSERT_EQ(calls.masks.size(), 2u);
    EXPECT_NE(calls.masks[1] & SystemBit(), 0u);
    EXPECT_EQ(calls.frames[1], table.GetRenderFrame());
    EXPECT_TRUE(table.IsRendererUpToDate(renderer));

    table.ClearRendererInterested(renderer);
    EXPECT_FALSE(table.IsRendererUpToDate(renderer));
}

// Blend-tree weights of the node types and the leaves and duration a tree reports.
#include <cmath>
#include "Runtime/Animation/Director/Tests/AnimationPlayableFixture.h"
#include "Runtime/Animation/Evaluation/BlendTreeEvaluation.h"

using namespace animtests;

namespace
{
struct BlendTreeTest : ::testing::Test
{
    tessik::memory::ChainedAllocator allocator{kMemAnimation};
    ConstantBuilder b{allocator};

    Blend2dDataConstant& Positions(std::vector<Vector2f> positions)
    {
        Blend2dDataConstant* data = b.Make<Blend2dDataConstant>();
        Vector2f* p = b.Array(data->m_ChildCount, data->m_ChildPositionArray, uint32_t(positions.size()));
        std::copy(positions.begin(), positions.end(), p);
        return *data;
    }
    std::vector<float> Simple(std::vector<Vector2f> positions, float x, float y)
    {
        std::vector<float> w(positions.size(), -1.0f);
        SimpleDirectional2dWeights(Positions(positions), w.data(), x, y);
        return w;
    }
};

void ExpectWeights(const std::vector<float>& actual, const std::vector<float>& expected, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6f) << what << " child " << i;
}
} // namespace

TEST_F(BlendTreeTest, OneDimensionalWeightsClampTheInputToTheThresholds)
{
    Blend1dDataConstant data;
    float thresholds[] = {0, 1, 2};
    data.m_ChildCount = 3;
    data.m_ChildThresholdArray.Set(thresholds);
    struct Case
    {
        float x;
        std::vector<float> weights;
    };
    for (const Case& c : {Case{1.5f, {0, 0.5f, 0.5f}}, Case{5.0f, {0, 0, 1}}, Case{-1.0f, {1, 0, 0}}, Case{0.25f, {0.75f, 0.25f, 0}}})
    {
        std::vector<float> w(3, -1.0f);
        Blend1dWeights(data, w.data(), c.x);
        ExpectWeights(w, c.weights, "1D");
    }
    float equal[] = {1, 1};
    EXPECT_EQ(Blend1dChildWeight(equal, 2, 0, 1.0f), 1.0f) << "equal thresholds share the point";
}

TEST_F(BlendTreeTest, SimpleDirectionalWeightsWithChildrenAtTheOrigin)
{
    ExpectWeights(Simple({{0, 0}, {1, 0}, {0, 1}}, 0.5f, 0.5f), {0, 0.5f, 0.5f}, "between the two directions");
    ExpectWeights(Simple({{0, 0}, {1, 0}, {0, 1}}, 0.25f, 0.25f), {0.5f, 0.25f, 0.25f}, "inside: the centre takes the rest");
    ExpectWeights(Simple({{0, 0}, {0, 0}, {0, 1}}, 0.5f, 0.5f), {0, 0, 0}, "two children at the origin");
    ExpectWeights(Simple({{1, 0}, {0, 0}, {0, 1}}, 0, 0), {0, 1, 0}, "input at the origin with a centre child");
    ExpectWeights(Simple({{1, 0}, {0, 1}}, 0, 0), {0.5f, 0.5f}, "input at the origin, no centre");
    ExpectWeights(Simple({{2, 0}}, 3, 3), {1}, "one child");
    // Past the pair the centre would go negative: 0, and the pair's weights scaled to sum 1.
    ExpectWeights(Simple({{0, 0}, {1, 0}, {0, 1}}, 1, 1), {0, 0.5f, 0.5f}, "beyond the pair");
    // Behind the pair the centre would pass 1: 1, and the pair nothing.
    ExpectWeights(Simple({{0, 0}, {1, 0}, {0, 1}}, -0.5f, -0.5f), {1, 0, 0}, "behind the pair");
    // A child straight along the input is on neither side: it competes on the right, and with
    // no child on the left the centre keeps the whole weight.
    ExpectWeights(Simple({{0, 0}, {1, 0}, {0, 1}}, 1, 0), {1, 0, 0}, "along a child");
    // Opposite children span nothing: the centre takes the whole weight instead of a division by 0.
    ExpectWeights(Simple({{0, 0}, {1, 0}, {-1, 0}}, 0, 1), {1, 0, 0}, "opposite pair with a centre");
    ExpectWeights(Simple({{1, 0}, {-1, 0}}, 0, 1), {0.5f, 0.5f}, "opposite pair without a centre");
}

TEST_F(BlendTreeTest, CartesianWeightsSpreadEvenlyWhenNoChildIsInReach)
{
    Blend2dDataConstant& data = Positions({{0, 0}, {1, 0}});
    Vector2f* pairs = b.Array(data.m_ChildPairVectorCount, data.m_ChildPairVectorArray, 4);
    float* inverse = b.Array(data.m_ChildPairAvgMagInvCount, data.m_ChildPairAvgMagInvArray, 4);
    pairs[0 + 1 * 2] = Vector2f(1, 0); // child 0 against child 1
    pairs[1 + 0 * 2] = Vector2f(-1, 0);
    inverse[0 + 1 * 2] = inverse[1 + 0 * 2] = 1.0f;
    Vector2f work[2];
    std::vector<float> w(2);
    FreeformCartesian2dWeights(data, w.data(), work, 0.25f, 0.0f);
    ExpectWeights(w, {0.75f, 0.25f}, "between the children");
    // A damaged table that bands both children away from the input.
    pairs[1 + 0 * 2] = Vector2f(1, 0);
    FreeformCartesian2dWeights(data, w.data(), work, 3.0f, 0.0f);
    ExpectWeights(w, {0.5f, 0.5f}, "no child in reach");
}

TEST_F(BlendTreeTest, DirectWeightsAndTheLeavesAndDurationOfATree)
{
    BlendTreeNodeConstant* root = nullptr;
    BlendTreeConstant* tree = b.Tree(kDirect, 2, &root);
    BlendDirectDataConstant* direct = b.Make<BlendDirectDataConstant>();
    uint32_t* ids = b.Array(direct->m_ChildCount, direct->m_ChildBlendEventIDArray, 2);
    ids[0] = Hash("a");
    ids[1] = Hash("b");
    root->m_BlendDirectData.Set(direct);
    tree->m_NodeArray[2]->m_Duration = 2.0f;
    ValueArray* defaults = nullptr;
    ValueArrayConstant* parameters = b.Parameters({{Hash("a"), kFloatType}, {Hash("b"), kFloatType}}, defaults);

    TwoBoneSet set;
    set.Linear("one", {0, 0, 0, 0}, {1, 1, 1, 1});
    set.Linear("three", {0, 0, 0, 0}, {1, 1, 1, 1})->GetMuscleClip();
    const_cast<ClipMuscleConstant*>(set.clips[1]->GetMuscleClip())->m_StopTime = 3.0f;

    tessik::memory::HeapAllocator heap(kMemAnimation);
    StateMachineConstant* machine = b.Machine({b.State("s", tree)});
    StateMachineWorkspace* workspace = CreateStateMachineWorkspace(*machine, 2, heap);
    BlendTreeInput input{parameters, defaults};
    BlendTreeOutput& output = *workspace->m_StateMotionWorkspace->m_BlendTreeOutputArray[0];
    BlendTreeWorkspace& scratch = *workspace->m_StateMotionWorkspace->m_BlendTreeWorkspaceArray[0];
    struct Case
    {
        float a, b;
        bool normalized;
        float wa, wb;
        float duration;
    };
    for (const Case& c : {Case{0.8f, 0.6f, true, 0.8f / 1.4f, 0.6f / 1.4f, (0.8f * 1 + 0.6f * 6) / 1.4f}, Case{0.8f, 0.6f, false, 0.8f, 0.6f, 0.8f * 1 + 0.6f * 6},
                          Case{1.5f, -0.4f, true, 1.5f / 1.1f, 0, 1.5f / 1.1f}, Case{0.5f, NAN, true, 0.5f, 0, 1.0f}, Case{0, 0, true, 0, 0, 1.0f}})
    {
        direct->m_NormalizedBlendValues = c.normalized;
        defaults->m_FloatValues[0] = c.a;
        defaults->m_FloatValues[1] = c.b;
        EvaluateBlendTree(*tree, input, output, scratch, set.entries.data(), uint32_t(set.entries.size()));
        std::vector<float> weights{0, 0};
        for (uint32_t k = 0; k < output.m_MaxBlendedClip && output.m_OutputBlendArray[k].m_ID != kNoClip; ++k)
        {
            const BlendTreeNodeOutput& leaf = output.m_OutputBlendArray[k];
            weights[leaf.m_LeafOrder] = leaf.m_BlendValue;
            EXPECT_EQ(leaf.m_ID, leaf.m_LeafOrder);
            EXPECT_FLOAT_EQ(leaf.m_Reverse, leaf.m_ID == 1 ? 0.5f : 1.0f) << "the reciprocal of the leaf's duration";
        }
        ExpectWeights(weights, {c.wa, c.wb}, "direct");
        // Clip lengths 1 and 3 times leaf durations 1 and 2, divided by a weight sum below 1.
        EXPECT_NEAR(output.m_Duration, c.duration, 1e-5f) << c.a << " " << c.b;
    }
    DestroyStateMachineWorkspace(workspace, heap);
}

// A tree of one clip: its leaf alone at weight 1 with the node's own settings, lasting the
// clip's length (3) times the node's duration (2); the second slot is emptied.
TEST_F(BlendTreeTest, ATreeOfOneClipGivesItsLeafAtFullWeight)
{
    TwoBoneSet set;
    set.Linear("other", {0, 0, 0, 0}, {1, 1, 1, 1});
    set.Linear("three", {0, 0, 0, 0}, {1, 1, 1, 1});
    const_cast<ClipMuscleConstant*>(set.clips[1]->GetMuscleClip())->m_StopTime = 3.0f;
    BlendTreeConstant* tree = b.SingleLeaf(1);
    BlendTreeNodeConstant& node = *tree->m_NodeArray[0];
    node.m_Duration = 2.0f;
    node.m_CycleOffset = 0.25f;
    node.m_Mirror = true;
    BlendTreeNodeOutput leaves[2];
    leaves[0] = BlendTreeNodeOutput{0.3f, 7, 1.0f, false, 0.0f, 5};
    leaves[1].m_ID = 7;
    BlendTreeOutput output{leaves, 2, 0.0f};
    float nodeWeights[1], childWeights[1];
    int32_t closest[1];
    Vector2f points[1];
    BlendTreeWorkspace workspace{1, nodeWeights, childWeights, closest, points};
    BlendTreeInput input{nullptr, nullptr};
    EvaluateBlendTree(*tree, input, output, workspace, set.entries.data(), uint32_t(set.entries.size()));
    EXPECT_EQ(leaves[0].m_ID, 1u);
    EXPECT_EQ(leaves[0].m_BlendValue, 1.0f);
    EXPECT_EQ(leaves[0].m_LeafOrder, 0u);
    EXPECT_EQ(leaves[0].m_Reverse, 0.5f);
    EXPECT_EQ(leaves[0].m_CycleOffset, 0.25f);
    EXPECT_TRUE(leaves[0].m_Mirror);
    EXPECT_EQ(leaves[1].m_ID, kNoClip);
    EXPECT_FLOAT_EQ(output.m_Duration, 6.0f);
    node.m_ClipID = kNoClip;
    EvaluateBlendTree(*tree, input, output, workspace, set.entries.data(), uint32_t(set.entries.size()));
    EXPECT_EQ(leaves[0].m_ID, kNoClip) << "a lone node without a clip gives no leaf";
    EXPECT_EQ(output.m_Duration, 1.0f);
}

TEST_F(BlendTreeTest, AnEmptyTreeLastsOneSecondAndAMissingParameterGivesNoLeaves)
{
    BlendTreeConstant empty;
    BlendTreeNodeOutput leaves[2];
    BlendTreeOutput output{leaves, 2, 0.0f};
    float nodeWeights[3], childWeights[3];
    int32_t closest[3];
    Vector2f points[3];
    BlendTreeWorkspace workspace{3, nodeWeights, childWeights, closest, points};
    ValueArray* defaults = nullptr;
    ValueArrayConstant* parameters = b.Parameters({{Hash("x"), kFloatType}}, defaults);
    BlendTreeInput input{parameters, defaults};
    EvaluateBlendTree(empty, input, output, workspace, nullptr, 0);
    EXPECT_EQ(output.m_Duration, 1.0f);

    BlendTreeNodeConstant* root = nullptr;
    BlendTreeConstant* tree = b.Tree(kSimple1D, 2, &root);
    Blend1dDataConstant* data = b.Make<Blend1dDataConstant>();
    float* t = b.Array(data->m_ChildCount, data->m_ChildThresholdArray, 2);
    t[0] = 0, t[1] = 1;
    root->m_Blend1dData.Set(data);
    root->m_BlendEventID = Hash("missing");
    EvaluateBlendTree(*tree, input, output, workspace, nullptr, 0);
    EXPECT_EQ(leaves[0].m_ID, kNoClip);
    EXPECT_EQ(output.m_Duration, 1.0f) << "no weighted leaf";
    root->m_BlendEventID = Hash("x");
    defaults->m_FloatValues[0] = 0.25f;
    EvaluateBlendTree(*tree, input, output, workspace, nullptr, 0);
    EXPECT_FLOAT_EQ(leaves[0].m_BlendValue, 0.75f);
    EXPECT_FLOAT_EQ(leaves[1].m_BlendValue, 0.25f);
    EXPECT_EQ(output.m_Duration, 0.0f) << "leaves without clips last 0; the state turns that into 1";
}

TEST_F(BlendTreeTest, FreeformDirectionalWeightsFollowTheAngleBands)
{
    // Children at (1, 0) and (0, 1), a quarter turn apart in the pair table.
    Blend2dDataConstant& data = Positions({{1, 0}, {0, 1}});
    float* magnitudes = b.Array(data.m_ChildMagnitudeCount, data.m_ChildMagnitudeArray, 2);
    magnitudes[0] = magnitudes[1] = 1.0f;
    Vector2f* pairs = b.Array(data.m_ChildPairVectorCount, data.m_ChildPairVectorArray, 4);
    float* inverse = b.Array(data.m_ChildPairAvgMagInvCount, data.m_ChildPairAvgMagInvArray, 4);
    const float quarter = 1.57079633f;
    pairs[0 + 1 * 2] = Vector2f(quarter, 0);
    pairs[1 + 0 * 2] = Vector2f(-quarter, 0);
    inverse[0 + 1 * 2] = inverse[1 + 0 * 2] = 1.0f;
    MotionNeighborList* neighbours = b.Array(data.m_ChildNeighborListCount, data.m_ChildNeighborListArray, 2);
    b.Array(neighbours[0].m_Count, neighbours[0].m_NeighborArray, 1)[0] = 1;
    b.Array(neighbours[1].m_Count, neighbours[1].m_NeighborArray, 1)[0] = 0;
    Vector2f work[2];
    std::vector<float> w(2);
    FreeformDirectional2dWeights(data, w.data(), work, 1.0f, 0.0f);
    ExpectWeights(w, {1, 0}, "on the first child");
    // Halfway: each child keeps 1 - (pi/4)/pi, its band against the other cuts it to 0.5.
    FreeformDirectional2dWeights(data, w.data(), work, 0.70710678f, 0.70710678f);
    ExpectWeights(w, {0.5f, 0.5f}, "between them");
}

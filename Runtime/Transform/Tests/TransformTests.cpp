#include <cmath>
#include "Runtime/BaseClasses/Tests/ObjectTestSupport.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
constexpr float kEps = 1e-5f;
const float kS45 = std::sqrt(0.5f);

void ExpectNear(const Vector3f& a, const Vector3f& b, float eps = kEps)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
// Rotations compare up to sign.
void ExpectSameRotation(const Quaternionf& a, const Quaternionf& b, float eps = kEps)
{
    float s = Dot(a, b) < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(a.x, s * b.x, eps);
    EXPECT_NEAR(a.y, s * b.y, eps);
    EXPECT_NEAR(a.z, s * b.z, eps);
    EXPECT_NEAR(a.w, s * b.w, eps);
}

TEST(TransformTypeTest, LocalScaleClassification)
{
    struct Case
    {
        Vector3f scale;
        uint32_t type;
    } cases[] = {
        {{2, 2, 2}, UniformScale},
        {{1, 1, 1.00005f}, 0},
        {{1, 2, 1}, NonUniformScale},
        {{-1, 1, 1}, NonUniformScale | OddNegativeScale},
        {{-1, -1, 1}, NonUniformScale},
        {{-2, -2, -2}, NonUniformScale | OddNegativeScale},
        {{-0.0f, 1, 1}, NonUniformScale | OddNegativeScale},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalculateLocalTransformType(c.scale), c.type) << c.scale.x << "," << c.scale.y << "," << c.scale.z;
}

TEST(TransformTypeTest, StoredRotationIsNormalisedOrIdentity)
{
    EXPECT_EQ(NormalizeRotationForStorage(Quaternionf(0, 0, 0, 2)), Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(NormalizeRotationForStorage(Quaternionf(1e-16f, 0, 0, 0)), Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(NormalizeRotationForStorage(Quaternionf(0, 0, 0, 0)), Quaternionf(0, 0, 0, 1));
}

TEST_F(TransformTest, NewTransformGetsExactBlockAndHasChangedBit)
{
    Transform& t = Make();
    TransformAccess a = t.GetTransformAccess();
    EXPECT_EQ(a.hierarchy->capacity, 1u);
    EXPECT_EQ(a.hierarchy->firstFreeIndex, -1);
    EXPECT_EQ(a.index, 0);
    ASSERT_GE(gHasChangedDeprecatedSystem, 0);
    uint64_t bit = uint64_t(1) << gHasChangedDeprecatedSystem;
    EXPECT_TRUE(a.hierarchy->systemInterested[0] & bit);
    EXPECT_TRUE(a.hierarchy->systemChanged[0] & bit);
    // The has-changed system is passive: it never queues a block by itself.
    EXPECT_EQ(a.hierarchy->changeDispatchIndex, -1);
}

TEST_F(TransformTest, UnchangedLocalValuesMarkNothing)
{
    Transform& t = Make();
    TransformHierarchy& h = *t.GetTransformAccess().hierarchy;
    t.SetLocalPosition(Vector3f(1, 2, 3));
    t.SetLocalScale(Vector3f(2, 2, 2));
    EXPECT_EQ(h.transformType[0], uint32_t(UniformScale));
    h.systemChanged[0] = 0;
    h.combinedSystemChanged = 0;
    t.SetLocalPosition(Vector3f(1, 2, 3));
    t.SetLocalRotation(Quaternionf(0, 0, 0, 1));
    t.SetLocalScale(Vector3f(2, 2, 2));
    EXPECT_EQ(h.systemChanged[0], 0u);
    EXPECT_EQ(h.combinedSystemChanged, 0u);
    t.SetLocalRotation(Quaternionf(0, 0, 0, 2)); // normalises to the stored value
    EXPECT_EQ(h.systemChanged[0], 0u);
    t.SetLocalPosition(Vector3f(1, 2, 4));
    EXPECT_NE(h.systemChanged[0], 0u);
}

TEST_F(TransformTest, WorldPositionAndRotationThroughScaledParents)
{
    Transform& parent = Make();
    parent.SetLocalPosition(Vector3f(5, 0, 0));
    parent.SetLocalRotation(Quaternionf(0, 0, kS45, kS45)); // 90 degrees about z
    parent.SetLocalScale(Vector3f(2, 2, 2));
    Transform& child = Make(&parent);
    child.SetLocalPosition(Vector3f(1, 0, 0));
    ExpectNear(child.GetPosition(), Vector3f(5, 2, 0));

    parent.SetLocalRotation(Quaternionf(0, 0, 0, 1));
    parent.SetLocalScale(Vector3f(-1, 1, 1));
    child.SetLocalRotation(Quaternionf(0, 0, kS45, kS45));
    ExpectSameRotation(child.GetRotation(), Quaternionf(0, 0, -kS45, kS45));

    // The matrices agree with the point walk and invert each other.
    parent.SetLocalScale(Vector3f(1, 2, 3));
    parent.SetLocalRotation(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    Vector3f p(0.5f, -1, 2);
    ExpectNear(child.GetLocalToWorldMatrix().MultiplyPoint3(p), child.TransformPoint(p), 1e-4f);
    ExpectNear(child.GetWorldToLocalMatrix().MultiplyPoint3(child.TransformPoint(p)), p, 1e-4f);
    ExpectNear(child.InverseTransformPoint(child.TransformPoint(p)), p, 1e-4f);
}

// Several points in one walk: where the quarter turn about z and the scale of 2 put each, and
// the last exactly where the one-point walk puts it.
TEST_F(TransformTest, SeveralPointsTransformInOneWalk)
{
    Transform& parent = Make();
    parent.SetLocalPosition(Vector3f(5, 0, 0));
    parent.SetLocalRotation(Quaternionf(0, 0, kS45, kS45));
    parent.SetLocalScale(Vector3f(2, 2, 2));
    Transform& child = Make(&parent);
    child.SetLocalPosition(Vector3f(1, 0, 0));
    Vector3f points[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 3)};
    const TransformAccess access = child.GetTransformAccess();
    TransformPointsInHierarchy(*access.hierarchy, access.index, points, 3);
    ExpectNear(points[0], Vector3f(5, 2, 0));
    ExpectNear(points[1], Vector3f(5, 4, 0));
    ExpectNear(points[2], Vector3f(3, 2, 6));
    EXPECT_EQ(points[2], child.TransformPoint(Vector3f(0, 1, 3)));
}

// Under a parent turned a quarter about y with scale (2, 3, 4): the matrices without scale
// carry only the world pose, and the world scale is the parent's scale on the diagonal.
TEST_F(TransformTest, MatricesWithoutScaleAndTheWorldScale)
{
    Transform& parent = Make();
    parent.SetLocalPosition(Vector3f(5, 0, 0));
    parent.SetLocalRotation(Quaternionf(0, kS45, 0, kS45));
    parent.SetLocalScale(Vector3f(2, 3, 4));
    Transform& child = Make(&parent);
    child.SetLocalPosition(Vector3f(1, 0, 0));

    // x maps to -z under the quarter turn, after the parent's scale of 2.
    ExpectNear(child.GetPosition(), Vector3f(5, 0, -2));
    ExpectNear(child.GetLocalToWorldMatrixNoScale().MultiplyPoint3(Vector3f(1, 0, 0)), Vector3f(5, 0, -3));
    ExpectNear(child.GetWorldToLocalMatrixNoScale().MultiplyPoint3(Vector3f(5, 0, -3)), Vector3f(1, 0, 0));
    ExpectNear(child.GetWorldScaleLossy(), Vector3f(2, 3, 4));
    Matrix3x3f w = child.GetWorldScaleMatrix();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (r != c)
            {
                EXPECT_NEAR(w.Get(r, c), 0.0f, kEps) << r << c;
            }
}

// The setters for other subsystems mark their extra systems (or leave some out) and never
// queue the block: their caller queues it.
TEST_F(TransformTest, MaskedSettersMarkAsAskedWithoutQueueing)
{
    Transform& root = Make();
    Make(&root);
    TransformHierarchy& h = *root.GetTransformAccess().hierarchy;
    const uint64_t pos = uint64_t(1) << 60, extra = uint64_t(1) << 61, local = uint64_t(1) << 62;
    h.positionSystems = pos;
    h.rotationSystems = 0;
    h.scaleSystems = 0;
    h.localChangeSystems = local;
    for (int i : {0, 1})
        h.systemInterested[i] |= pos | extra | local;
    GetTransformChangeDispatch().RemoveHierarchy(&h);
    auto clear = [&] { h.systemChanged[0] = h.systemChanged[1] = 0; };

    clear();
    root.SetLocalPositionWithChangeMask(Vector3f(1, 0, 0), extra);
    EXPECT_EQ(h.systemChanged[0], pos | extra | local);
    EXPECT_EQ(h.systemChanged[1], pos | extra);
    clear();
    root.SetLocalPositionExcludingSystems(Vector3f(2, 0, 0), pos);
    EXPECT_EQ(h.systemChanged[0], local);
    EXPECT_EQ(h.systemChanged[1], 0u);
    clear();
    root.SetLocalRotationWithChangeMask(Quaternionf(0, kS45, 0, kS45), extra);
    EXPECT_EQ(h.systemChanged[0], extra | local);
    EXPECT_EQ(h.systemChanged[1], pos | extra);
    clear();
    root.SetLocalScaleWithChangeMask(Vector3f(2, 2, 2), extra);
    EXPECT_EQ(h.systemChanged[0], extra | local);
    EXPECT_EQ(h.systemChanged[1], pos | extra);
    EXPECT_EQ(h.changeDispatchIndex, -1);
}

TEST_F(TransformTest, ZeroScaleGivesZeroInsteadOfInfinity)
{
    Transform& parent = Make();
    parent.SetLocalScale(Vector3f(0, 1, 1));
    Transform& child = Make(&parent);
    Vector3f local = child.InverseTransformPoint(Vector3f(3, 4, 5));
    EXPECT_EQ(local.x, 0.0f);
    EXPECT_EQ(local.y, 4.0f);
    Matrix4x4f m = child.GetWorldToLocalMatrix();
    for (float v : m.m_Data)
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(m.Get(0, 0), 0.0f);
}

TEST_F(TransformTest, WorldSettersRoundTripUnderNegativeScale)
{
    Transform& root = Make();
    Quaternionf q = Normalize(Quaternionf(0.3f, -0.2f, 0.5f, 0.8f));
    root.SetRotation(q);
    EXPECT_EQ(root.GetLocalRotation(), root.GetRotation()); // a root stores without conversion
    root.SetPosition(Vector3f(1, 2, 3));
    EXPECT_EQ(root.GetLocalPosition(), Vector3f(1, 2, 3));

    root.SetLocalScale(Vector3f(-2, 3, 1));
    Transform& child = Make(&root);
    child.SetRotation(q);
    ExpectSameRotation(child.GetRotation(), q);
    child.SetPosition(Vector3f(-4, 7, 1));
    ExpectNear(child.GetPosition(), Vector3f(-4, 7, 1), 1e-4f);

    root.SetLocalScale(Vector3f(3, 3, 3));
    Vector3f d = child.TransformDirection(Vector3f(0, 0, 2));
    EXPECT_NEAR(Magnitude(d), 2.0f, kEps);
    ExpectNear(child.InverseTransformDirection(d), Vector3f(0, 0, 2));
}

TEST_F(TransformTest, PoseSettersMarkOnlyWhatChanged)
{
    Transform& root = Make();
    Transform& child = Make(&root);
    TransformHierarchy& h = *root.GetTransformAccess().hierarchy;
    const uint64_t pos = uint64_t(1) << 60, rot = uint64_t(1) << 61;
    h.positionSystems = pos;
    h.rotationSystems = rot;
    h.localChangeSystems = 0;
    h.systemInterested[0] |= pos | rot;
    h.systemInterested[1] |= pos | rot;
    auto clear = [&] { h.systemChanged[0] = h.systemChanged[1] = 0; };

    clear();
    root.SetPositionAndRotation(root.GetPosition(), root.GetRotation());
    root.RotateAround(Vector3f(0, 0, 0), 1.0f);
    root.RotateAround(Vector3f(0, 1, 0), 0.0f);
    EXPECT_EQ(h.systemChanged[0], 0u);
    EXPECT_EQ(h.systemChanged[1], 0u);

    root.SetPositionAndRotation(root.GetPosition(), Quaternionf(0, kS45, 0, kS45));
    EXPECT_EQ(h.systemChanged[0], rot);
    EXPECT_EQ(h.systemChanged[1], pos | rot);
    clear();
    root.SetPositionAndRotation(Vector3f(1, 0, 0), root.GetRotation());
    EXPECT_EQ(h.systemChanged[0], pos);
    EXPECT_EQ(h.systemChanged[1], pos);
    EXPECT_EQ(child.GetPosition(), Vector3f(1, 0, 0));
}

TEST_F(TransformTest, CombinedTransformTypeUpTheChain)
{
    Transform& a = Make();
    Transform& b = Make(&a);
    Transform& c = Make(&b);
    a.SetLocalScale(Vector3f(-1, 1, 1));
    b.SetLocalScale(Vector3f(1, -1, 1));
    TransformAccess ca = c.GetTransformAccess();
    EXPECT_EQ(CalculateTransformType(*ca.hierarchy, ca.index), uint32_t(NonUniformScale)); // the two odd flips cancel
    b.SetLocalScale(Vector3f(1, 2, 1));
    a.SetLocalScale(Vector3f(1, 1, 1));
    c.SetLocalScale(Vector3f(3, 3, 3));
    EXPECT_EQ(CalculateTransformType(*ca.hierarchy, ca.index), uint32_t(NonUniformScale));
}

TEST_F(TransformTest, ReparentingKeepsBlockInvariantsAndWorldPose)
{
    Transform& a = Make();
    Transform& b = Make(&a);
    Transform& c = Make(&b);
    Transform& d = Make(&a);
    EXPECT_EQ(CheckBlockInvariants(a), "");
    a.SetLocalRotation(Quaternionf(0, 0, kS45, kS45));
    b.SetLocalPosition(Vector3f(1, 2, 3));
    d.SetLocalScale(Vector3f(2, 1, 1));
    c.SetLocalPosition(Vector3f(0, 1, 0));
    Vector3f before = c.GetPosition();
    Quaternionf rotBefore = c.GetRotation();

    // Same block, world pose kept.
    EXPECT_TRUE(c.SetParent(&d, kWorldPositionStays));
    EXPECT_EQ(CheckBlockInvariants(a), "");
    ExpectNear(c.GetPosition(), before, 1e-4f);
    ExpectSameRotation(c.GetRotation(), rotBefore);

    // Local values kept.
    Vector3f local = b.GetLocalPosition();
    EXPECT_TRUE(b.SetParent(&d, kLocalPositionStays));
    EXPECT_EQ(b.GetLocalPosition(), local);
    EXPECT_EQ(CheckBlockInvariants(a), "");

    // Unparenting makes a block of exactly the subtree.
    EXPECT_TRUE(d.SetParent(nullptr, kWorldPositionStays));
    EXPECT_EQ(d.GetTransformAccess().hierarchy->capacity, 3u);
    EXPECT_EQ(CheckBlockInvariants(d), "");
    EXPECT_EQ(CheckBlockInvariants(a), "");
    ExpectNear(c.GetPosition(), before, 1e-4f);

    // A root moved under another tree: its block goes, the target grows to twice the need.
    Transform& e = Make();
    TransformHierarchy* old = d.GetTransformAccess().hierarchy;
    EXPECT_EQ(e.GetTransformAccess().hierarchy->capacity, 1u);
    EXPECT_TRUE(d.SetParent(&e, kWorldPositionStays));
    EXPECT_NE(d.GetTransformAccess().hierarchy, old);
    EXPECT_EQ(e.GetTransformAccess().hierarchy->capacity, 8u);
    EXPECT_EQ(CheckBlockInvariants(e), "");
    ExpectNear(c.GetPosition(), before, 1e-4f);
}

TEST_F(TransformTest, RefusedParentChangesChangeNothing)
{
    LogCapture log;
    Transform& a = Make();
    Transform& b = Make(&a);
    EXPECT_TRUE(b.SetParent(&a));
    EXPECT_FALSE(a.SetParent(&b));
    EXPECT_FALSE(a.SetParent(&a));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(a.GetParent(), nullptr);
    EXPECT_EQ(CheckBlockInvariants(a), "");
}

// Parent changes refused while an object is being destroyed or (de)activated, each
// reported with its own text, and the tree left as it was.
TEST_F(TransformTest, ParentChangesRefusedDuringDestructionAndActivation)
{
    LogCapture log;
    Transform& p = MakeNamed("p");
    Transform& c = MakeNamed("c", &p);
    Transform& other = MakeNamed("other");
    Transform& doomed = MakeNamed("doomed");

    doomed.GetGameObject().WillDestroyGameObject();
    EXPECT_FALSE(c.SetParent(&doomed));
    EXPECT_EQ(log.Count("Cannot set the parent of the GameObject 'c' while its new parent 'doomed' is being destroyed"), 1);
    // The object's own destruction is tested first.
    EXPECT_FALSE(doomed.SetParent(&doomed));
    EXPECT_EQ(log.Count("Cannot set the parent of the GameObject 'doomed' while it is being destroyed."), 1);

    RecordingComponent* listener = CreateObjectFromCode<RecordingComponent>();
    transforms.push_back(listener->GetInstanceID());
    c.GetGameObject().AddComponentInternal(listener);
    bool moved = true;
    listener->onDeactivate = [&](RecordingComponent&) { moved = c.SetParent(&other); };
    p.GetGameObject().SetActive(false);
    EXPECT_FALSE(moved);
    EXPECT_EQ(log.Count("Cannot set the parent of the GameObject 'c' while activating or deactivating the parent GameObject 'p'."), 1);
    EXPECT_EQ(c.GetParent(), &p);
    EXPECT_EQ(CheckBlockInvariants(p), "");
    EXPECT_EQ(other.GetChildrenCount(), 0u);
}

TEST_F(TransformTest, SiblingOrderMovesTheChain)
{
    Transform& p = Make();
    Transform& x = Make(&p);
    Transform& y = Make(&p);
    Transform& z = Make(&p);
    Transform& zChild = Make(&z);
    EXPECT_EQ(p.GetSiblingIndex(), 0);
    EXPECT_EQ(z.GetSiblingIndex(), 2);
    z.SetSiblingIndex(0);
    EXPECT_EQ(z.GetSiblingIndex(), 0);
    EXPECT_EQ(CheckBlockInvariants(p), "");
    EXPECT_EQ(ChainOrder(*p.GetTransformAccess().hierarchy), (std::vector<Transform*>{&p, &z, &zChild, &x, &y}));
    x.SetSiblingIndex(-1); // a negative index puts it last
    EXPECT_EQ(p.GetChild(2), &x);
    EXPECT_EQ(CheckBlockInvariants(p), "");
    EXPECT_EQ(p.GetChild(3), nullptr);
    EXPECT_EQ(p.GetChild(-1), nullptr);
}

TEST_F(TransformTest, DestroyingAChildKeepsTheRestOfTheTree)
{
    Transform& a = Make();
    Transform& b = Make(&a);
    Make(&b);
    Transform& d = Make(&a);
    d.SetLocalPosition(Vector3f(4, 5, 6));
    b.PrepareForDestroy(1);
    EXPECT_EQ(b.GetHierarchyUnsynced(), nullptr);
    EXPECT_EQ(a.GetChildrenCount(), 1u);
    EXPECT_EQ(CheckBlockInvariants(a), "");
    EXPECT_EQ(d.GetLocalPosition(), Vector3f(4, 5, 6));
    // Deleting a child without the destroy step must not take the tree's values with it.
    DeleteObjectInternal(&d);
    EXPECT_EQ(a.GetChildrenCount(), 0u);
    EXPECT_EQ(CheckBlockInvariants(a), "");
}

TEST_F(TransformTest, PathQueries)
{
    Transform& root = MakeNamed("Pla");
    Transform& arm = MakeNamed("yer", &root);
    Transform& hand = MakeNamed("Arm", &arm);
    Transform& other = MakeNamed("A", &root);
    Transform& a2 = MakeNamed("A", &root);
    Transform& b = MakeNamed("B", &a2);
    EXPECT_EQ(Transform::FindRelativeTransformWithPath(&arm, "", false), &arm);
    EXPECT_EQ(Transform::FindRelativeTransformWithPath(&arm, "..", false), &root);
    EXPECT_EQ(Transform::FindRelativeTransformWithPath(&arm, "../A", false), &other);
    EXPECT_EQ(Transform::FindRelativeTransformWithPath(&root, "A/B", false), &b);
    EXPECT_EQ(Transform::FindRelativeTransformWithPath(&root, "./A", false), nullptr);
    EXPECT_EQ(Transform::FindTransformFromRoots("Player/Arm"), &hand);
    EXPECT_EQ(Transform::FindTransformFromRoots("/Pla/A/B"), &b);
    EXPECT_EQ(Transform::FindTransformFromRoots("/yer"), nullptr); // not a root
    EXPECT_EQ(hand.GetPathFrom(&root), "yer/Arm");
    EXPECT_EQ(hand.GetPathFrom(&b), "Pla/yer/Arm");
    EXPECT_EQ(hand.GetPathFrom(&hand), "");
    EXPECT_EQ(hand.GetHierarchyDepth(), 2);
    EXPECT_TRUE(hand.IsChildOf(root));
    EXPECT_FALSE(root.IsChildOf(hand));
    EXPECT_EQ(&hand.GetRoot(), &root);

    // Every "yer/.." nests two more calls; past 2000 nested calls the search gives up.
    std::string path;
    for (int i = 0; i < 999; ++i)
        path += "yer/../";
    EXPECT_EQ(Transform::FindRelativeTransformWithPath(&root, (path + "yer/..").c_str(), false), &root);       // 2000 calls
    EXPECT_EQ(Transform::FindRelativeTransformWithPath(&root, (path + "yer/../yer").c_str(), false), nullptr); // 2001
}

TEST_F(TransformTest, ConsistencyRepairs)
{
    LogCapture log;
    Transform& parent = Make();
    Transform& child = Make(&parent);
    parent.DestroyTransformHierarchy();
    parent.GetChildrenInternal().push_back(&child);
    parent.GetChildrenInternal().push_back(&child);
    parent.GetChildrenInternal().push_back(nullptr);
    Transform& stranger = Make();
    Transform& strangersChild = Make(&stranger);
    parent.GetChildrenInternal().push_back(&strangersChild);
    parent.SetStoredLocalValues(Vector3f(NAN, 1, 2), Quaternionf(0, 0, 0, 1.000005f), Vector3f(1, 1, INFINITY));
    parent.CheckConsistency();
    EXPECT_EQ(parent.GetChildrenCount(), 1u);
    EXPECT_EQ(log.Count("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent"), 1);
    EXPECT_EQ(log.Count("CheckConsistency: Transform child can't be loaded"), 1);
    EXPECT_EQ(log.Count("CheckConsistency: Transform child has another parent"), 1);
    EXPECT_EQ(parent.GetChildrenInternal()[0], &child);
    EXPECT_EQ(stranger.GetChildrenCount(), 1u);
    EXPECT_EQ(parent.GetStoredLocalPosition(), Vector3f(0, 1, 2));
    EXPECT_EQ(parent.GetStoredLocalScale(), Vector3f(1, 1, 0));
    EXPECT_EQ(parent.GetStoredLocalRotation(), Quaternionf(0, 0, 0, 1.000005f));
    parent.SetStoredLocalValues(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 0), Vector3f(1, 1, 1));
    parent.CheckConsistency();
    EXPECT_EQ(parent.GetStoredLocalRotation(), Quaternionf(0, 0, 0, 1));
}
}

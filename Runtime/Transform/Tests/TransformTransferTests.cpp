#include <gtest/gtest.h>
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Tests/TransformTestSupport.h"

namespace
{
class TransformTransferTest : public TransformTest
{
protected:
    // Drops links a read gave a transform that is not really part of the tree.
    static void Unlink(Transform& t)
    {
        t.GetChildrenInternal().clear();
        t.SetParentInternal(nullptr);
    }
};

StoredBytes& Floats(StoredBytes& out, std::initializer_list<float> values)
{
    for (float v : values)
        out.Float(v);
    return out;
}

TEST_F(TransformTransferTest, FileFormTakesTheValuesFromTheBlock)
{
    Transform& father = MakeNamed("father");
    Transform& t = MakeNamed("t", &father);
    Transform& child = MakeNamed("child", &t);
    t.SetLocalPosition(Vector3f(1, 2, 3));
    t.SetLocalScale(Vector3f(2, 2, 2));

    FixedFileRemapper remapper;
    remapper.Map(t.GetGameObject().GetInstanceID(), 0, 5);
    remapper.Map(child.GetInstanceID(), 0, 20);
    remapper.Map(father.GetInstanceID(), 1, 10);

    StoredBytes expected;
    expected.Int32(0).Int64(5); // m_GameObject
    Floats(expected, {0, 0, 0, 1, 1, 2, 3, 2, 2, 2});
    expected.Int32(1).Int32(0).Int64(20); // m_Children
    expected.Int32(1).Int64(10);          // m_Father
    EXPECT_EQ(WriteObject(t, kReadWriteFromSerializedFile, &remapper), expected.bytes);

    Transform& copy = Make();
    ASSERT_EQ(ReadObject(copy, expected.bytes, kReadWriteFromSerializedFile, &remapper), expected.bytes.size());
    EXPECT_EQ(copy.GetStoredLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(copy.GetStoredLocalScale(), Vector3f(2, 2, 2));
    EXPECT_EQ(copy.GetGameObjectPtr(), &t.GetGameObject());
    ASSERT_EQ(copy.GetChildrenCount(), 1u);
    EXPECT_EQ(copy.GetChildrenInternal()[0], &child);
    EXPECT_EQ(copy.GetParent(), &father);
    Unlink(copy);
    copy.SetGameObjectInternal(nullptr);
}

TEST_F(TransformTransferTest, ReadingIntoAPlacedTransformUpdatesItsBlock)
{
    Transform& root = MakeNamed("root");
    Transform& t = MakeNamed("t", &root);
    StoredBytes data;
    Floats(data, {0, 0, 0, 1, 4, 5, 6, 1, 1, 3});
    ReadObject(t, data.bytes, kTransferSkipObjectLinks);
    EXPECT_EQ(t.GetLocalPosition(), Vector3f(4, 5, 6));
    EXPECT_EQ(t.GetLocalScale(), Vector3f(1, 1, 3));
    EXPECT_EQ(t.GetParent(), &root) << "links are not read under the skip flag";
    EXPECT_EQ(CheckBlockInvariants(root), "");
}

TEST_F(TransformTransferTest, LinksResolveOnlyToTransforms)
{
    Transform& real = Make();
    GameObject& go = MakeNamed("go").GetGameObject();
    struct Case
    {
        int32_t father;
        Transform* expected;
    } cases[] = {{real.GetInstanceID(), &real}, {go.GetInstanceID(), nullptr}, {0, nullptr}};
    for (const Case& c : cases)
    {
        StoredBytes data;
        data.Int32(0).Int64(0);
        Floats(data, {0, 0, 0, 1, 0, 0, 0, 1, 1, 1});
        data.Int32(2).Int32(c.father).Int64(0).Int32(go.GetInstanceID()).Int64(0);
        data.Int32(c.father).Int64(0);
        Transform& t = Make();
        ReadObject(t, data.bytes);
        EXPECT_EQ(t.GetParent(), c.expected);
        ASSERT_EQ(t.GetChildrenCount(), 2u);
        EXPECT_EQ(t.GetChildrenInternal()[0], c.expected);
        EXPECT_EQ(t.GetChildrenInternal()[1], nullptr) << "a game object is not a transform";
        Unlink(t);
    }
}

TEST_F(TransformTransferTest, RemappingHandsChildrenAsStrongAndTheFatherAsWeak)
{
    Transform& father = MakeNamed("father");
    Transform& t = MakeNamed("t", &father);
    Transform& child = MakeNamed("child", &t);
    RecordingRemap functor;
    ReferenceRemapTransfer remap(0, false);
    remap.SetGenerateIDFunctor(&functor);
    ASSERT_TRUE(RunObjectTransfer(t, remap));
    EXPECT_EQ(functor.seenIDs, (std::vector<int32_t>{t.GetGameObject().GetInstanceID(), child.GetInstanceID(), father.GetInstanceID()}));
    EXPECT_EQ(functor.seenFlags, (std::vector<uint32_t>{0x41, 0x41, 0x1}));
}

TEST_F(TransformTransferTest, TypeTreeOfTransformAndRectTransform)
{
    Transform& t = Make();
    TypeTree tree;
    GenerateTypeTree(t, tree, 0);
    const std::string transformFields = "Base:Transform\n"
                                        " m_GameObject:PPtr<GameObject> f41\n"
                                        "  m_FileID:int f41\n"
                                        "  m_PathID:SInt64 f41\n"
                                        " m_LocalRotation:Quaternionf f200000\n"
                                        "  x:float f200000\n"
                                        "  y:float f200000\n"
                                        "  z:float f200000\n"
                                        "  w:float f200000\n"
                                        " m_LocalPosition:Vector3f f200000\n"
                                        "  x:float f200000\n"
                                        "  y:float f200000\n"
                                        "  z:float f200000\n"
                                        " m_LocalScale:Vector3f f200000\n"
                                        "  x:float f200000\n"
                                        "  y:float f200000\n"
                                        "  z:float f200000\n"
                                        " m_Children:vector f41\n"
                                        "  Array:Array f41\n"
                                        "   size:int f41\n"
                                        "   data:PPtr<Transform> f41\n"
                                        "    m_FileID:int f41\n"
                                        "    m_PathID:SInt64 f41\n"
                                        " m_Father:PPtr<Transform> f1\n"
                                        "  m_FileID:int f1\n"
                                        "  m_PathID:SInt64 f1\n";
    EXPECT_EQ(DescribeTree(tree), transformFields);
    EXPECT_EQ(tree.GetNode(5).m_ByteSize, 4);
    EXPECT_EQ(tree.GetNode(4).m_ByteSize, 16);

    UI::RectTransform& r = Make<UI::RectTransform>();
    GenerateTypeTree(r, tree, 0);
    std::string rectFields = transformFields;
    rectFields.replace(0, std::strlen("Base:Transform"), "Base:RectTransform");
    for (const char* name : {"m_AnchorMin", "m_AnchorMax", "m_AnchoredPosition", "m_SizeDelta", "m_Pivot"})
        rectFields += std::string(" ") + name + ":Vector2f f200000\n  x:float f200000\n  y:float f200000\n";
    EXPECT_EQ(DescribeTree(tree), rectFields);
}

TEST_F(TransformTransferTest, RectTransformLayoutValuesFollowTheTransform)
{
    UI::RectTransform& r = Make<UI::RectTransform>();
    r.SetAnchoredPositionRaw(Vector2f(7, 8));
    StoredBytes expected;
    expected.Int32(0).Int64(0);
    Floats(expected, {0, 0, 0, 1, 0, 0, 0, 1, 1, 1});
    expected.Int32(0).Int32(0).Int64(0);
    Floats(expected, {0.5f, 0.5f, 0.5f, 0.5f, 7, 8, 100, 100, 0.5f, 0.5f});
    EXPECT_EQ(WriteObject(r), expected.bytes);

    UI::RectTransform& copy = Make<UI::RectTransform>();
    copy.GetRect();
    ASSERT_FALSE(copy.IsRectDirty());
    StoredBytes data;
    data.Int32(0).Int64(0);
    Floats(data, {0, 0, 0, 1, 0, 0, 0, 1, 1, 1});
    data.Int32(0).Int32(0).Int64(0);
    Floats(data, {0, 0, 1, 1, 3, 4, 10, 20, 0, 1});
    ReadObject(copy, data.bytes);
    EXPECT_TRUE(copy.IsRectDirty());
    EXPECT_EQ(copy.GetAnchorMax(), Vector2f(1, 1));
    EXPECT_EQ(copy.GetSizeDelta(), Vector2f(10, 20));
    EXPECT_EQ(copy.GetPivot(), Vector2f(0, 1));
}

// Older rect transforms stored the anchored position as "m_Position".
struct OldRectForm
{
    Vector2f m_Position{9, -9};
    static const char* GetTypeString() { return "RectTransform"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer) { TRANSFER(m_Position); }
};

TEST_F(TransformTransferTest, OldAnchoredPositionNameIsAccepted)
{
    OldRectForm old;
    TypeTree tree;
    BuildTypeTree(old, tree);
    dynamic_array<uint8_t> bytes = WriteDirectBytes(old);
    UI::RectTransform& r = Make<UI::RectTransform>();
    ReadObjectConverting(r, tree, bytes);
    // Read back through the stored form: the getter would first re-derive it from the position.
    StoredBytes expected;
    expected.Int32(0).Int64(0);
    Floats(expected, {0, 0, 0, 1, 0, 0, 0, 1, 1, 1});
    expected.Int32(0).Int32(0).Int64(0);
    Floats(expected, {0.5f, 0.5f, 0.5f, 0.5f, 9, -9, 100, 100, 0.5f, 0.5f}); // the rest as they were
    EXPECT_EQ(WriteObject(r), expected.bytes);
}
} // namespace

namespace
{
TEST_F(TransformTransferTest, AChildThatCouldNotBeLoadedIsDroppedWhenTheBlockIsBuilt)
{
    GameObject& go = MakeNamed("go").GetGameObject();
    StoredBytes data;
    data.Int32(0).Int64(0);
    Floats(data, {0, 0, 0, 1, 0, 0, 0, 1, 1, 1});
    data.Int32(1).Int32(go.GetInstanceID()).Int64(0); // one child link, to a game object
    data.Int32(0).Int64(0);                           // no father
    Transform& t = Make();
    ReadObject(t, data.bytes);
    ASSERT_EQ(t.GetChildrenCount(), 1u);
    ASSERT_EQ(t.GetChildrenInternal()[0], nullptr);

    t.DestroyTransformHierarchy();
    t.CreateTransformHierarchy();
    EXPECT_EQ(t.GetChildrenCount(), 0u);
    ASSERT_NE(t.GetHierarchyUnsynced(), nullptr);
    EXPECT_EQ(t.GetHierarchyUnsynced()->deepChildCount[0], 1u);
}
} // namespace

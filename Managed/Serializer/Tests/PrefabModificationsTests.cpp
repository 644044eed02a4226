#include <gtest/gtest.h>
// The test types first: the engine headers bring a native Object the tests' names would meet.
#include "Managed/Serializer/Tests/SaveFixtures.h"
#include "Managed/Serializer/Tests/EngineNatives.h"
#include "Managed/Serializer/Core/EngineSerializationUtility.h"
#include "Managed/Serializer/Tests/ModificationRecord.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"

using namespace sertest;

namespace prefabtest
{
#define VX_MEMBERS_Turret(F, S, M, X) \
    F(int32_t, level, FieldAttr::Public) \
    F(List<int32_t>*, ammo, FieldAttr::Public) \
    F(VexalEngine::Object*, target, FieldAttr::Public)
class Turret : public VexalEngine::Object
{
    VX_CLASS(Turret, VexalEngine::Object, "Tests.Prefabs", "Turret", "Tests.dll", TypeAttr::Public)
};
} // namespace prefabtest

using namespace prefabtest;

namespace
{


std::vector<std::string> TextsOf(TextList* texts)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < texts->get_Count(); ++i)
        out.push_back(U(texts->get_Item(i)));
    return out;
}

TextList* Texts(std::initializer_list<const char*> texts)
{
    TextList* list = TextList::Create();
    for (const char* t : texts)
        list->Add(S(t));
    return list;
}
} // namespace

TEST(PrefabModifications, RecordsAreSortedInPlaceAndWrittenOneTextEach)
{
    vexrt::Initialize();
    InstallEngineNatives();
    ModificationList* records = ModificationList::Create();
    ObjectModification* b = Record(ObjectModificationKind::ListLength, "b");
    b->NewLength = 2;
    ObjectModification* ax = Record(ObjectModificationKind::ListLength, "a.x");
    ax->NewLength = 3;
    ObjectModification* axValue = Record(ObjectModificationKind::Value, "a.x");
    axValue->ModifiedValue = Box(int32_t(5));
    axValue->ReferencePaths = List<String*>::Create(); // empty: no entry for it
    ObjectModification* a = Record(ObjectModificationKind::Dictionary, "a");
    for (ObjectModification* r : {b, ax, axValue, a})
        records->Add(r);
    EngineObjectList* objects = nullptr;

    TextList* texts = EngineSerializationUtility::SerializeModifications(records, objects);
    ASSERT_EQ(records->get_Count(), 4);
    EXPECT_EQ(records->get_Item(0), a);
    EXPECT_EQ(records->get_Item(1), axValue);
    EXPECT_EQ(records->get_Item(2), ax);
    EXPECT_EQ(records->get_Item(3), b);
    ASSERT_NE(objects, nullptr);
    EXPECT_EQ(objects->get_Count(), 0);
    // Worked out from the compact JSON form: a name-value pair per entry, a boxed value as a
    // reference node with its id, its type by name and the value unnamed, null key arrays as null.
    EXPECT_EQ(TextsOf(texts), (std::vector<std::string>{"\"path\":\"a\",\"addedKeys\":null,\"removedKeys\":null",
                                                        "\"path\":\"a.x\",\"value\":{\"$id\":0,\"$type\":\"System.Int32, mscorlib\",5}",
                                                        "\"path\":\"a.x\",\"newLength\":3", "\"path\":\"b\",\"newLength\":2"}));
}

TEST(PrefabModifications, EngineObjectsTravelByIndexAndRecordsComeBack)
{
    vexrt::Initialize();
    InstallEngineNatives();
    auto* turret = Alive<VexalEngine::Object>();
    ObjectModification* value = Record(ObjectModificationKind::Value, "target");
    value->ModifiedValue = turret;
    value->ReferencePaths = List<String*>::Create();
    value->ReferencePaths->Add(S("other.target"));
    ObjectModification* keys = Record(ObjectModificationKind::Dictionary, "scores");
    keys->AddedKeys = ArrayOf<vexrt::Object*>::New(1);
    keys->AddedKeys->Elements()[0] = S("new");
    ModificationList* records = ModificationList::Create();
    records->Add(keys);
    records->Add(value);
    EngineObjectList* objects = EngineObjectList::Create();
    objects->Add(Alive<VexalEngine::Object>()); // cleared first

    TextList* texts = EngineSerializationUtility::SerializeModifications(records, objects);
    ASSERT_EQ(objects->get_Count(), 1);
    EXPECT_EQ(objects->get_Item(0), turret);
    ASSERT_EQ(texts->get_Count(), 2);
    EXPECT_EQ(U(texts->get_Item(1)), "\"path\":\"target\",\"referencePaths\":{\"other.target\"},\"value\":$eref:0");

    ModificationList* read = EngineSerializationUtility::DeserializeModifications(texts, objects);
    ASSERT_EQ(read->get_Count(), 2);
    ObjectModification* back = read->get_Item(1);
    EXPECT_EQ(back->Kind, ObjectModificationKind::Value);
    EXPECT_EQ(back->ModifiedValue, turret);
    ASSERT_NE(back->ReferencePaths, nullptr);
    EXPECT_EQ(U(back->ReferencePaths->get_Item(0)), "other.target");
    ObjectModification* dictionary = read->get_Item(0);
    EXPECT_EQ(dictionary->Kind, ObjectModificationKind::Dictionary);
    ASSERT_NE(dictionary->AddedKeys, nullptr);
    EXPECT_EQ(U(static_cast<String*>(dictionary->AddedKeys->Elements()[0])), "new");
    EXPECT_EQ(dictionary->RemovedKeys, nullptr);
}

TEST(PrefabModifications, HandWrittenTextsReadByNameInAnyCase)
{
    vexrt::Initialize();
    InstallEngineNatives();
    ScopedLogCapture log;
    ModificationList* read = EngineSerializationUtility::DeserializeModifications(
        Texts({"\"newLength\":4", "\"PATH\":\"ammo\",\"NewLength\":2", "\"path\":\"x\",\"colour\":3,5"}), EngineObjectList::Create());
    ASSERT_EQ(read->get_Count(), 2) << "a text without a path gives no record";
    EXPECT_EQ(U(read->get_Item(0)->Path), "ammo");
    EXPECT_EQ(read->get_Item(0)->Kind, ObjectModificationKind::ListLength);
    EXPECT_EQ(read->get_Item(0)->NewLength, 2);
    EXPECT_EQ(U(read->get_Item(1)->Path), "x");
    EXPECT_EQ(log.Count("A prefab modification holds an entry named 'colour', which it does not know; it is skipped."), 1);
    EXPECT_EQ(log.Count("A prefab modification holds an entry of kind Integer without a name; it is skipped."), 1);
}

TEST(PrefabModifications, ApplyingGoesOnPastAFailingRecord)
{
    vexrt::Initialize();
    InstallEngineNatives();
    Turret* turret = Alive<Turret>();
    turret->ammo = List<int32_t>::Create();
    for (int32_t n : {1, 2, 3})
        turret->ammo->Add(n);
    {
        ScopedLogCapture log;
        EngineSerializationUtility::ApplyModifications(turret, TextList::Create(), nullptr);
        EXPECT_TRUE(log.lines.empty());
    }
    ModificationList* records = ModificationList::Create();
    ObjectModification* broken = Record(ObjectModificationKind::Value, "ammo.[x].y"); // not an index: the record fails
    broken->ModifiedValue = Box(int32_t(1));
    ObjectModification* level = Record(ObjectModificationKind::Value, "level");
    level->ModifiedValue = Box(int32_t(9));
    records->Add(broken);
    records->Add(level);
    EngineObjectList* objects = nullptr;
    TextList* texts = EngineSerializationUtility::SerializeModifications(records, objects);

    ScopedLogCapture log;
    EngineSerializationUtility::ApplyModifications(turret, texts, objects);
    EXPECT_EQ(log.Count("The prefab modification at 'ammo.[x].y' could not be applied:"), 1);
    EXPECT_EQ(turret->level, 9) << "the record after the failing one is applied";
    EXPECT_EQ(RaisedBy([&] { EngineSerializationUtility::ApplyModifications(New<Turret>(), texts, objects); }), "ArgumentNullException");
}

// Each text numbers its own references from 0, so no text names an object written in another.
TEST(PrefabModifications, EachTextNumbersItsOwnReferences)
{
    vexrt::Initialize();
    InstallEngineNatives();
    ModificationList* records = ModificationList::Create();
    for (int32_t n : {1, 2})
    {
        ObjectModification* r = Record(ObjectModificationKind::Value, n == 1 ? "p" : "q");
        r->ModifiedValue = Box(n);
        records->Add(r);
    }
    EngineObjectList* objects = nullptr;
    TextList* texts = EngineSerializationUtility::SerializeModifications(records, objects);
    EXPECT_EQ(TextsOf(texts), (std::vector<std::string>{"\"path\":\"p\",\"value\":{\"$id\":0,\"$type\":\"System.Int32, mscorlib\",1}",
                                                        "\"path\":\"q\",\"value\":{\"$id\":0,\"$type\":\"System.Int32, mscorlib\",2}"}));
    ModificationList* read = EngineSerializationUtility::DeserializeModifications(texts, objects);
    ASSERT_EQ(read->get_Count(), 2);
    EXPECT_EQ(UnboxAs<int32_t>(read->get_Item(1)->ModifiedValue), 2);
}

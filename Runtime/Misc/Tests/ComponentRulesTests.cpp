#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ComponentRequirementTables.h"
#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Misc/Tests/DetachRecorder.h"
#include "Runtime/Misc/Tests/FakeComponents.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

// A component that runs a test's code when its game object deactivates it or is destroyed.
class DestructionProbe : public Vexal::Component
{
    VX_DECLARE_OBJECT(DestructionProbe, Vexal::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    DestructionProbe(MemLabelId label, CreationMode mode) : Vexal::Component(label, mode) {}
    static inline void (*onDeactivate)(DestructionProbe&) = nullptr;
    static inline void (*onWillDestroy)(DestructionProbe&) = nullptr;
    void Deactivate(DeactivateMode) override
    {
        if (onDeactivate)
            onDeactivate(*this);
    }
    void WillDestroyComponent() override
    {
        if (onWillDestroy)
            onWillDestroy(*this);
    }
};
template <class TransferFunction>
void DestructionProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
VX_IMPLEMENT_OBJECT_OWN_RECORD(DestructionProbe, "DestructionProbe", 990101, kTypeFlagsNone);
IMPLEMENT_OBJECT_SERIALIZE(DestructionProbe)

namespace
{
// The 2D physics and UI modules' rows as this build lists them.
const ComponentRequirement s_ModuleRows[] = {
    {&TypeRecords::Rigidbody2D, &TypeRecords::Transform},
    {&TypeRecords::Joint2D, &TypeRecords::Rigidbody2D},
    {&TypeRecords::HingeJoint2D, &TypeRecords::Rigidbody2D},
    {&TypeRecords::Canvas, &TypeRecords::RectTransform},
};
ComponentRequirementTable s_ModuleTable{s_ModuleRows, 4};
void RegisterTestModules(ModuleRegistry& registry) { RegisterModule(registry, &s_ModuleTable, nullptr, nullptr, nullptr); }

const char* const kTransformOnly[] = {"Transform", nullptr};

std::vector<std::string> ComponentNames(const GameObject& go)
{
    std::vector<std::string> names;
    for (int i = 0; i < go.GetComponentCount(); ++i)
        names.push_back(go.GetComponentPtrAtIndex(i)->GetRuntimeType()->className);
    return names;
}

class ComponentRulesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        (void)UI::RectTransform::GetTypeStatic();
        Transform::InstallGameObjectHierarchy();
        DestroyComponentRequirementTables();
        DestroyModuleRegistry();
        RegisterAllModules(GetModuleRegistry());
    }
    void TearDown() override
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                if (!o->Is<GameObject>() || !static_cast<GameObject*>(o)->IsDestroying())
                    DestroyObjectHighLevel(o, true);
        DestroyComponentRequirementTables();
        DestroyModuleRegistry();
    }
    // From here to the end of the test only this table's requirements hold.
    void RequireOnly(const ComponentRequirementTable& table)
    {
        static const ComponentRequirementTable* s_Only;
        s_Only = &table;
        DestroyComponentRequirementTables();
        DestroyModuleRegistry();
        m_Only.emplace(gModuleListRegistration, [](ModuleRegistry& registry) { RegisterModule(registry, s_Only, nullptr, nullptr, nullptr); });
        RegisterAllModules(GetModuleRegistry());
    }

    ScopedSlotInstall<ModuleRegistrationFunction> tls{gTlsModuleRegistration, nullptr};
    ScopedSlotInstall<ModuleRegistrationFunction> core{gCoreModuleRegistration, nullptr};
    ScopedSlotInstall<ModuleRegistrationFunction> all{gModuleListRegistration, &RegisterTestModules};

    GameObject& Make(const char* name, const std::vector<const char*>& components = {})
    {
        std::vector<const char*> names{"Transform"};
        names.insert(names.end(), components.begin(), components.end());
        names.push_back(nullptr);
        GameObject& go = CreateGameObject(name, names.data());
        made.push_back(go.GetInstanceID());
        return go;
    }

    std::vector<int32_t> made;
    std::optional<ScopedSlotInstall<ModuleRegistrationFunction>> m_Only;
};

struct AdditionCase
{
    const char* label;
    std::vector<const char*> present;
    const RuntimeTypeInfo* adding;
    const char* expectedError; // null: the addition succeeds
    std::vector<std::string> expectedComponents;
};

TEST_F(ComponentRulesTest, AdditionRulesTable)
{
    const AdditionCase cases[] = {
        {"conflict with an existing component", {"Rigidbody"}, &TypeRecords::Rigidbody2D, "Can't add component 'Rigidbody2D' to A because it conflicts with the existing 'Rigidbody' derived component!", {"Transform", "Rigidbody"}},
        {"conflict found through a base class", {"BoxCollider"}, &TypeRecords::Rigidbody2D, "Can't add component 'Rigidbody2D' to A because it conflicts with the existing 'BoxCollider' derived component!", {"Transform", "BoxCollider"}},
        {"required component created first", {}, &TypeRecords::HingeJoint2D, nullptr, {"Transform", "Rigidbody2D", "HingeJoint2D"}},
        {"required component present", {"Rigidbody2D"}, &TypeRecords::HingeJoint2D, nullptr, {"Transform", "Rigidbody2D", "HingeJoint2D"}},
        {"a refused plan creates nothing", {"Rigidbody"}, &TypeRecords::HingeJoint2D, "Can't add component 'HingeJoint2D' to A because it conflicts with the existing 'Rigidbody' derived component!", {"Transform", "Rigidbody"}},
        {"single-instance class", {"Camera"}, &TypeRecords::Camera, "Can't add component 'Camera' to A because such a component is already added to the game object!", {"Transform", "Camera"}},
        {"several audio sources", {"AudioSource"}, &TypeRecords::AudioSource, nullptr, {"Transform", "AudioSource", "AudioSource"}},
        {"several box colliders", {"BoxCollider"}, &TypeRecords::BoxCollider, nullptr, {"Transform", "BoxCollider", "BoxCollider"}},
        {"abstract class", {}, &TypeRecords::Collider, "Cannot add component of type 'Collider' because it is abstract. Add component of type that is derived from 'Collider' instead.", {"Transform"}},
        {"not a component", {}, &TypeRecords::GameObject, "Can't add component because 'GameObject' is not derived from Component.", {"Transform"}},
        {"second transform", {}, &TypeRecords::Transform, "Can't add component 'Transform' to A because such a component is already added to the game object!", {"Transform"}},
        {"canvas takes over the transform's place", {}, &TypeRecords::Canvas, nullptr, {"RectTransform", "Canvas"}},
    };
    for (const AdditionCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        GameObject& go = Make("A", c.present);
        core::string error;
        Vexal::Component* added = AddComponent(go, c.adding, nullptr, &error);
        if (c.expectedError == nullptr)
        {
            ASSERT_NE(added, nullptr) << error.c_str();
            EXPECT_EQ(added->GetRuntimeType(), c.adding);
            EXPECT_EQ(added->GetGameObjectPtr(), &go);
            EXPECT_TRUE(error.empty()) << error.c_str();
        }
        else
        {
            EXPECT_EQ(added, nullptr);
            EXPECT_EQ(error, c.expectedError);
        }
        EXPECT_EQ(ComponentNames(go), c.expectedComponents);
    }
}

TEST_F(ComponentRulesTest, AbstractRequirementNamesEveryConcreteClass)
{
    // A component class needing an abstract class fails with the concrete choices.
    static const ComponentRequirement rows[] = {{&TypeRecords::Light, &TypeRecords::Collider}};
    static ComponentRequirementTable table{rows, 1};
    RequireOnly(table);

    GameObject& go = Make("Lamp");
    core::string error;
    EXPECT_EQ(AddComponent(go, &TypeRecords::Light, nullptr, &error), nullptr);
    EXPECT_EQ(error, "Adding component failed. Add required component of type 'BoxCollider' to the game object 'Lamp' first.");
    // With the requirement met by a derived class the light is added.
    ASSERT_NE(AddComponent(go, &TypeRecords::BoxCollider, nullptr, nullptr), nullptr);
    EXPECT_NE(AddComponent(go, &TypeRecords::Light, nullptr, &error), nullptr);
}

// A requirement that conflicts with what the plan is adding refuses the whole plan.
TEST_F(ComponentRulesTest, ARequirementConflictingWithThePlanIsRefused)
{
    static const ComponentRequirement rows[] = {{&TypeRecords::BoxCollider, &TypeRecords::Rigidbody2D}};
    static ComponentRequirementTable table{rows, 1};
    RequireOnly(table);

    GameObject& go = Make("Crate");
    core::string error;
    EXPECT_EQ(AddComponent(go, &TypeRecords::BoxCollider, nullptr, &error), nullptr);
    EXPECT_EQ(error, "Can't add component 'Rigidbody2D' to Crate because it conflicts with the 'Collider' derived component!");
    EXPECT_EQ(ComponentNames(go), std::vector<std::string>{"Transform"});
}

TEST_F(ComponentRulesTest, AddingByName)
{
    GameObject& go = Make("A");
    core::string error;
    Vexal::Component* light = AddComponentByName(go, "VexalEngine.Light", &error);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetRuntimeType(), &TypeRecords::Light);

    EXPECT_EQ(AddComponentByName(go, "Nope", &error), nullptr);
    EXPECT_EQ(error, "Can't add component because class 'Nope' doesn't exist!");
    EXPECT_EQ(AddComponentByName(go, "VexalEngine.GameObject", &error), nullptr);
    EXPECT_EQ(error, "Can't add component because 'GameObject' is not derived from Component.");

    // The list form logs each failure and goes on with the next name.
    ScopedLogCapture log;
    const char* const names[] = {"Nope", "AudioSource", nullptr};
    AddComponentsByName(go, names);
    EXPECT_EQ(log.Count("Can't add component because class 'Nope' doesn't exist!"), 1);
    EXPECT_EQ(ComponentNames(go), (std::vector<std::string>{"Transform", "Light", "AudioSource"}));
}

TEST_F(ComponentRulesTest, CreatedGameObjectsAreRegisteredActiveAndNamed)
{
    GameObject& go = Make("Made", {"Camera"});
    EXPECT_TRUE(go.IsActive());
    EXPECT_STREQ(go.GetName(), "Made");
    EXPECT_EQ(Object::IDToPointer(go.GetInstanceID()), &go);
    EXPECT_EQ(CountComponentsOfType(go, Vexal::Component::GetTypeStatic()), 2);

    GameObject& hidden = CreateGameObjectWithHideFlags("Hidden", false, 1, kTransformOnly);
    made.push_back(hidden.GetInstanceID());
    EXPECT_FALSE(hidden.IsActive());
    EXPECT_EQ(hidden.GetHideFlags(), 1u);
    EXPECT_EQ(hidden.GetComponentPtrAtIndex(0)->GetHideFlags(), 1u);
}

TEST_F(ComponentRulesTest, CreatedTransformsCarryTheirDefaultsIntoTheHierarchy)
{
    GameObject& parent = Make("Parent");
    GameObject& child = Make("Child");
    Transform* parentTransform = parent.QueryComponent<Transform>();
    Transform* childTransform = child.QueryComponent<Transform>();
    EXPECT_EQ(parentTransform->GetLocalScale(), Vector3f(1.0f, 1.0f, 1.0f));
    parentTransform->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    ASSERT_TRUE(childTransform->SetParent(parentTransform, kLocalPositionStays));
    childTransform->SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(childTransform->GetPosition(), Vector3f(2.0f, 2.0f, 3.0f));
}

TEST_F(ComponentRulesTest, AddingToAGameObjectBeingDestroyedIsRefused)
{
    GameObject& go = Make("A");
    go.WillDestroyGameObject();
    core::string error;
    EXPECT_EQ(AddComponent(go, &TypeRecords::Camera, nullptr, &error), nullptr);
    EXPECT_EQ(error, "Can't add component to object that is being destroyed.");
    // The fixture cannot destroy it through the checked path any more.
    made.pop_back();
    std::vector<Object*> parts;
    for (int i = 0; i < go.GetComponentCount(); ++i)
        parts.push_back(go.GetComponentPtrAtIndex(i));
    for (Object* o : parts)
        DeleteObjectInternal(o);
    DeleteObjectInternal(&go);
}

// ---- destruction ----

struct RemovalCase
{
    const char* label;
    std::vector<const char*> present;
    int removeIndex;
    bool skipDependencyCheck;
    const char* expectedLog; // null: removed
};

TEST_F(ComponentRulesTest, RemovalRulesTable)
{
    const RemovalCase cases[] = {
        {"rect transform needed by a canvas", {"Canvas"}, 0, false, "Can't remove RectTransform because Canvas depends on it"},
        {"rigidbody needed by two joints", {"Rigidbody2D", "HingeJoint2D", "HingeJoint2D"}, 1, false, "Can't remove Rigidbody2D because HingeJoint2D, HingeJoint2D depends on it"},
        {"transform-derived component even when skipping the check", {"Canvas"}, 0, true, "Can't destroy RectTransform component of 'A'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the RectTransform component is not allowed."},
        {"plain transform", {}, 0, false, "Can't destroy Transform component of 'A'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the transform component is not allowed."},
        {"needed component with a twin", {"AudioSource", "AudioSource"}, 1, false, nullptr},
        {"free component", {"Camera", "Light"}, 1, false, nullptr},
        {"needed component, check skipped", {"Rigidbody2D", "HingeJoint2D"}, 1, true, nullptr},
    };
    for (const RemovalCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        GameObject& go = Make("A", c.present);
        const int before = go.GetComponentCount();
        Vexal::Component* target = go.GetComponentPtrAtIndex(c.removeIndex);
        const int32_t id = target->GetInstanceID();
        ScopedLogCapture log;
        DestroyObjectHighLevel(target, c.skipDependencyCheck);
        if (c.expectedLog != nullptr)
        {
            EXPECT_EQ(log.Count(c.expectedLog), 1) << (log.lines.empty() ? "" : log.lines[0]);
            EXPECT_EQ(go.GetComponentCount(), before);
            EXPECT_NE(Object::IDToPointer(id), nullptr);
        }
        else
        {
            EXPECT_TRUE(log.lines.empty()) << log.lines[0];
            EXPECT_EQ(go.GetComponentCount(), before - 1);
            EXPECT_EQ(Object::IDToPointer(id), nullptr);
        }
    }
}

TEST_F(ComponentRulesTest, DestructionRefusalsTable)
{
    GameObject& go = Make("A", {"Camera"});
    Vexal::Component* camera = go.GetComponentPtrAtIndex(1);
    ScopedLogCapture log;
    {
        ExecutionRestrictionScope noImmediate(kDisableImmediateDestruction);
        DestroyObjectHighLevel(camera);
        DestroyObjectHighLevel(&go);
    }
    EXPECT_EQ(log.Count("Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead."), 1);
    EXPECT_EQ(log.Count("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead."), 1);
    EXPECT_EQ(go.GetComponentCount(), 2);

    go.SetHideFlags(64);
    EXPECT_FALSE(IsDestroyAllowedNow(&go));
    EXPECT_EQ(log.Count("Destroying object \"A\" is not allowed at this time."), 1);
    go.SetHideFlags(0);
    EXPECT_TRUE(IsDestroyAllowedNow(&go));
    EXPECT_TRUE(IsDestroyAllowedNow(nullptr));
    DestroyObjectHighLevel(nullptr); // does nothing
}

// While a hierarchy is being deactivated, nothing in it may be destroyed; during a game
// object's destruction neither it nor its components may be destroyed again.
TEST_F(ComponentRulesTest, DestructionDuringDeactivationOrDestructionIsRefused)
{
    GameObject& root = Make("Root");
    GameObject& child = Make("Child");
    GameObject& sibling = Make("Sibling");
    child.QueryComponent<Transform>()->SetParent(root.QueryComponent<Transform>());
    sibling.QueryComponent<Transform>()->SetParent(root.QueryComponent<Transform>());
    AddComponentUnchecked(child, DestructionProbe::GetTypeStatic());
    static GameObject* s_Sibling;
    s_Sibling = &sibling;
    const int32_t childID = child.GetInstanceID();
    const int32_t siblingID = sibling.GetInstanceID();

    ScopedLogCapture log;
    DestructionProbe::onDeactivate = [](DestructionProbe& probe) {
        DestroyObjectHighLevel(&probe);
        DestroyObjectHighLevel(probe.GetGameObjectPtr());
        DestroyObjectHighLevel(s_Sibling); // its parent is deactivating its children
    };
    root.SetActive(false);
    DestructionProbe::onDeactivate = nullptr;
    EXPECT_EQ(log.Count("Cannot destroy Component while GameObject is being activated or deactivated."), 1);
    EXPECT_EQ(log.Count("Cannot destroy GameObject while it is being activated or deactivated."), 1);
    EXPECT_EQ(log.Count("Cannot destroy GameObject while it's parent is being activated or deactivated."), 1);
    EXPECT_EQ(Object::IDToPointer(childID), &child);
    EXPECT_EQ(Object::IDToPointer(siblingID), &sibling);
    EXPECT_EQ(child.GetComponentCount(), 2);

    log.lines.clear();
    DestructionProbe::onWillDestroy = [](DestructionProbe& probe) {
        DestroyObjectHighLevel(&probe);
        DestroyObjectHighLevel(probe.GetGameObjectPtr());
    };
    DestroyObjectHighLevel(&root);
    DestructionProbe::onWillDestroy = nullptr;
    EXPECT_EQ(log.Count("Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy."), 2);
    EXPECT_EQ(Object::IDToPointer(childID), nullptr);
}

TEST_F(ComponentRulesTest, DestroyingAGameObjectTakesItsHierarchy)
{
    GameObject& root = Make("Root", {"Camera"});
    GameObject& child = Make("Child", {"Light"});
    GameObject& grandChild = Make("GrandChild");
    GameObject& outside = Make("Outside");
    Transform* rootTransform = root.QueryComponent<Transform>();
    child.QueryComponent<Transform>()->SetParent(rootTransform);
    grandChild.QueryComponent<Transform>()->SetParent(child.QueryComponent<Transform>());
    std::vector<int32_t> doomed;
    for (GameObject* go : {&root, &child, &grandChild})
    {
        doomed.push_back(go->GetInstanceID());
        for (int i = 0; i < go->GetComponentCount(); ++i)
            doomed.push_back(go->GetComponentPtrAtIndex(i)->GetInstanceID());
    }
    const uint64_t commandsBefore = GetCommittedBatchDeleteCommandCount();

    DestroyObjectHighLevel(&root);
    for (int32_t id : doomed)
        EXPECT_EQ(Object::IDToPointer(id), nullptr) << id;
    EXPECT_EQ(GetCommittedBatchDeleteCommandCount(), commandsBefore + 1); // 7 objects, one command
    EXPECT_NE(Object::IDToPointer(outside.GetInstanceID()), nullptr);
}

// More objects than one batch command holds: a command committed mid-walk takes its
// transforms off their parent, and the walk must still reach every child after them.
TEST_F(ComponentRulesTest, DestroyingAHierarchyOfManyCommandsTakesEveryChild)
{
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "on the batch-delete thread" : "without the thread");
        if (threaded)
            StartBatchDeleteThread();
        GameObject& root = Make("Ring");
        Transform* ring = root.QueryComponent<Transform>();
        std::vector<int32_t> doomed{root.GetInstanceID(), ring->GetInstanceID()};
        for (int i = 0; i < 200; ++i)
        {
            GameObject& bar = Make("Bar", {"Light"});
            bar.QueryComponent<Transform>()->SetParent(ring);
            doomed.push_back(bar.GetInstanceID());
            for (int c = 0; c < bar.GetComponentCount(); ++c)
                doomed.push_back(bar.GetComponentPtrAtIndex(c)->GetInstanceID());
        }
        const uint64_t commandsBefore = GetCommittedBatchDeleteCommandCount();
        DestroyObjectHighLevel(&root);
        size_t left = 0;
        for (int32_t id : doomed)
            left += Object::IDToPointer(id) != nullptr;
        EXPECT_EQ(left, 0u) << "of " << doomed.size();
        EXPECT_EQ(GetCommittedBatchDeleteCommandCount() - commandsBefore, 3u); // 602 objects: 256, 256, 90
        if (threaded)
            StopBatchDeleteThread();
    }
}

TEST_F(ComponentRulesTest, DestroyingAChildDetachesItFromItsParent)
{
    GameObject& root = Make("Root");
    GameObject& child = Make("Child");
    Transform* rootTransform = root.QueryComponent<Transform>();
    child.QueryComponent<Transform>()->SetParent(rootTransform);
    ASSERT_EQ(rootTransform->GetChildrenCount(), 1u);
    ScopedLogCapture log;
    DestroyObjectHighLevel(&child);
    EXPECT_EQ(rootTransform->GetChildrenCount(), 0u);
    // Taken off its parent before it is marked as being destroyed, which refuses it.
    EXPECT_EQ(log.Count("Cannot set the parent"), 0);
}

std::vector<std::string> s_PauseReceivers;
void RecordPause(void* receiver, int32_t, MessageData& data)
{
    Vexal::Component* light = static_cast<Vexal::Component*>(receiver);
    s_PauseReceivers.push_back(std::string(light->GetGameObject().GetName()) + (data.boolValue ? ":true" : ":false"));
}

TEST_F(ComponentRulesTest, BroadcastReachesOnlyActiveGameObjects)
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    if (kApplicationPause.messageIndex < 0) // the engine start-up numbers them; this executable may not have
        table.Initialize(Object::GetTypeStatic());
    table.RegisterHandler(&TypeRecords::Light, kApplicationPause, &RecordPause, &MessageParameterTypes::Bool);
    table.Build();
    s_PauseReceivers.clear();
    Make("On", {"Light"});
    Make("Off", {"Light"}).SetActive(false);
    Make("Plain");
    MessageData paused = MessageData::Bool(true);
    SendMessageToEveryone(kApplicationPause, paused);
    EXPECT_EQ(s_PauseReceivers, (std::vector<std::string>{"On:true"}));
}

// ---- batch deletion ----

TEST_F(ComponentRulesTest, BatchDeletionCommandsHoldAtMost256Objects)
{
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "on the batch-delete thread" : "without the thread");
        if (threaded)
            StartBatchDeleteThread();
        std::vector<int32_t> ids;
        for (int i = 0; i < 600; ++i)
            ids.push_back(CreateObjectFromCode<Transform>()->GetInstanceID());
        ids.push_back(0); // no object: a null slot
        const uint64_t before = GetCommittedBatchDeleteCommandCount();
        DeleteObjectsBatched(ids.data(), ids.size());
        EXPECT_EQ(GetCommittedBatchDeleteCommandCount() - before, 3u); // 256, 256, 89
        for (int32_t id : ids)
            EXPECT_EQ(Object::IDToPointer(id), nullptr);
        if (threaded)
        {
            // Queued work is finished before the thread ends.
            std::vector<int32_t> more;
            for (int i = 0; i < 300; ++i)
                more.push_back(CreateObjectFromCode<Transform>()->GetInstanceID());
            DeleteObjectsBatched(more.data(), more.size());
            StopBatchDeleteThread();
            EXPECT_FALSE(IsBatchDeleteThreadRunning());
        }
    }
}

TEST_F(ComponentRulesTest, AddingTheObjectAfterAFullCommandStartsANewOne)
{
    BatchDeleteCommand command = BatchDelete::CreateCommand(1000);
    ASSERT_EQ(command.capacity, 256u);
    const uint64_t before = GetCommittedBatchDeleteCommandCount();
    std::vector<int32_t> ids;
    for (int i = 0; i < 257; ++i)
    {
        Transform* t = CreateObjectFromCode<Transform>();
        ids.push_back(t->GetInstanceID());
        AddToBatchDelete(t, command);
    }
    EXPECT_EQ(GetCommittedBatchDeleteCommandCount() - before, 1u);
    EXPECT_EQ(command.used, 1u);
    EXPECT_EQ(Object::IDToPointer(ids[0]), nullptr);
    EXPECT_NE(Object::IDToPointer(ids[256]), nullptr);
    BatchDelete::Commit(command);
    EXPECT_EQ(Object::IDToPointer(ids[256]), nullptr);
}

TEST_F(ComponentRulesTest, AnObjectFromAFileLeavesItWhenItJoinsABatch)
{
    DetachRecorder files;
    std::optional<ScopedSlotInstall<IPersistentManager>> installed(std::in_place, gPersistentManager, &files);
    Transform* stored = CreateObjectFromCode<Transform>();
    stored->SetIsPersistent(true);
    const int32_t storedID = stored->GetInstanceID();
    Transform* loose = CreateObjectFromCode<Transform>();
    BatchDeleteCommand command = BatchDelete::CreateCommand(2);
    AddToBatchDelete(stored, command);
    AddToBatchDelete(loose, command);
    BatchDelete::Commit(command);
    installed.reset();
    EXPECT_EQ(files.detached, (std::vector<std::pair<int32_t, int32_t>>{{storedID, 1}}));
}

// The asset-bundle module stands between other objects and their deletion: its own class is
// never destroyed directly, and what it takes over is left to it.
struct FakeAssetBundles : IAssetBundleDestruction
{
    bool takeOver = false;
    std::vector<int32_t> offered;
    bool IsAssetBundleClass(const RuntimeTypeInfo* type) const override { return type == TextAsset::GetTypeStatic(); }
    bool DestroyObject(Object& object) override
    {
        offered.push_back(object.GetInstanceID());
        return takeOver;
    }
};

TEST_F(ComponentRulesTest, AssetBundlesAreNotDestroyedDirectlyAndTheModuleSeesOtherObjects)
{
    FakeAssetBundles bundles;
    std::optional<ScopedSlotInstall<IAssetBundleDestruction>> installed(std::in_place, gAssetBundleDestruction, &bundles);
    TextAsset* bundle = CreateObjectFromCode<TextAsset>();
    BuildSettings* kept = CreateObjectFromCode<BuildSettings>();
    BuildSettings* deleted = CreateObjectFromCode<BuildSettings>();
    const int32_t keptID = kept->GetInstanceID(), deletedID = deleted->GetInstanceID();
    ScopedLogCapture log;
    DestroyObjectHighLevel(bundle);
    bundles.takeOver = true;
    DestroyObjectHighLevel(kept);
    bundles.takeOver = false;
    DestroyObjectHighLevel(deleted);
    installed.reset();

    EXPECT_EQ(log.Count("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an AssetBundle."), 1);
    EXPECT_EQ(Object::IDToPointer(bundle->GetInstanceID()), bundle);
    EXPECT_EQ(bundles.offered, (std::vector<int32_t>{keptID, deletedID}));
    EXPECT_EQ(Object::IDToPointer(keptID), kept);
    EXPECT_EQ(Object::IDToPointer(deletedID), nullptr);
    DeleteObjectInternal(bundle);
    DeleteObjectInternal(kept);
}
}

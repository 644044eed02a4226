// Delivery to the handlers on one object and up the hierarchy, over real game objects.
#include "Managed/Packages/UI/Tests/UITestSupport.h"
#include "Tests/Fixtures/LoggedExceptions.h"

namespace uitests
{
// A click handler that asks the engine about an object a script destroyed.
#define VX_MEMBERS_ClickOnDestroyed(F, S, M, X) \
    F(GameObject*, target, FieldAttr::Public) \
    X(EventHandlers<IPointerClickHandler>)
class ClickOnDestroyed : public MonoBehaviour
{
    VX_CLASS(ClickOnDestroyed, MonoBehaviour, "UITests", "ClickOnDestroyed", "UITests.dll", TypeAttr::Public)
    void OnPointerClick(PointerEventData*) { target->SetActive(false); }
};

// A click handler that disables another behaviour and adds a click recorder to its own object.
#define VX_MEMBERS_ClickThatChangesItsObject(F, S, M, X) \
    F(Behaviour*, disable, FieldAttr::Public) \
    X(EventHandlers<IPointerClickHandler>)
class ClickThatChangesItsObject : public MonoBehaviour
{
    VX_CLASS(ClickThatChangesItsObject, MonoBehaviour, "UITests", "ClickThatChangesItsObject", "UITests.dll", TypeAttr::Public)
    void OnPointerClick(PointerEventData*)
    {
        Deliver(this, "Change");
        if (disable)
            disable->set_enabled(false);
        static_cast<GameObject*>(get_gameObject())->AddComponent<ClickRecorder>();
    }
};

namespace
{
using EventExecutionTest = UISceneTest;

TEST_F(EventExecutionTest, NullInactiveAndDisabledTargetsReceiveNothing)
{
    MakeStandaloneScene({});
    PointerEventData* data = PointerEventData::Create(system);
    EXPECT_FALSE(EventExecution::Execute(nullptr, data, EventExecution::pointerClickHandler));

    GameObject* hidden = Make("Hidden");
    Add<ClickRecorder>(hidden);
    hidden->SetActive(false);
    EXPECT_FALSE(EventExecution::Execute(hidden, data, EventExecution::pointerClickHandler));

    GameObject* disabled = Make("Disabled");
    Add<ClickRecorder>(disabled)->set_enabled(false);
    EXPECT_FALSE(EventExecution::Execute(disabled, data, EventExecution::pointerClickHandler));
    EXPECT_FALSE(EventExecution::CanHandleEvent<IPointerClickHandler>(disabled));
    EXPECT_EQ(Take(), "");

    // An object with components but no handler of the kind.
    GameObject* other = Make("Other");
    Add<HoverRecorder>(other);
    EXPECT_FALSE(EventExecution::Execute(other, data, EventExecution::pointerClickHandler));
    EXPECT_EQ(Take(), "");
}

TEST_F(EventExecutionTest, EveryHandlerGetsTheEventInComponentOrderEvenAfterOneThrows)
{
    MakeStandaloneScene({});
    PointerEventData* data = PointerEventData::Create(system);
    GameObject* target = Make("A");
    Add<ThrowingClick>(target);
    Add<ClickRecorder>(target);
    Add<HoverRecorder>(target); // no click handler: skipped
    EXPECT_TRUE(EventExecution::Execute(target, data, EventExecution::pointerClickHandler));
    EXPECT_EQ(Take(), "A:Throw A:OnPointerClick");
    ASSERT_EQ(errors.size(), 1u);

    GameObject* reversed = Make("B");
    Add<ClickRecorder>(reversed);
    Add<ThrowingClick>(reversed);
    EXPECT_TRUE(EventExecution::Execute(reversed, data, EventExecution::pointerClickHandler));
    EXPECT_EQ(Take(), "B:OnPointerClick B:Throw");
}

// The handler's exception reaches the log with the managed stack, the handler's frame in it, as a
// script's exception from the engine's own calls does.
TEST_F(EventExecutionTest, AHandlersExceptionIsLoggedWithTheHandlersFrame)
{
    MakeStandaloneScene({});
    LoggedExceptions logged;
    GameObject* target = Make("A");
    GameObject* gone = Make("Gone");
    Add<ClickOnDestroyed>(target)->target = gone;
    DestroyObjectHighLevel(::Object::IDToPointer(gone->GetInstanceID()));
    EXPECT_TRUE(EventExecution::Execute(target, PointerEventData::Create(system), EventExecution::pointerClickHandler));
    logged.ExpectOneNullReference("UITests.ClickOnDestroyed.OnPointerClick (PointerEventData)");
}

// Disabled handlers anywhere in the component order are left out; the rest keep their order.
TEST_F(EventExecutionTest, DisabledHandlersBetweenOthersAreLeftOutInPlace)
{
    MakeStandaloneScene({});
    PointerEventData* data = PointerEventData::Create(system);
    GameObject* target = Make("A");
    Add<ClickRecorder>(target)->set_enabled(false);
    Add<ThrowingClick>(target);
    Add<ClickRecorder>(target)->set_enabled(false);
    ClickRecorder* last = Add<ClickRecorder>(target);
    EXPECT_TRUE(EventExecution::Execute(target, data, EventExecution::pointerClickHandler));
    EXPECT_EQ(Take(), "A:Throw A:OnPointerClick");

    // A list that already holds handlers gets this object's appended after them.
    GameObject* other = Make("B");
    ClickRecorder* before = Add<ClickRecorder>(other);
    HandlerList* handlers = HandlerList::Create();
    handlers->Add(before);
    EventExecution::GetEventList<IPointerClickHandler>(target, handlers);
    ASSERT_EQ(handlers->get_Count(), 3);
    EXPECT_EQ(handlers->get_Item(0), before);
    EXPECT_EQ(handlers->get_Item(2), last);
}

// The handlers of one delivery are those of the object when it starts: a handler that disables a
// later one, or adds another, changes the next delivery only.
TEST_F(EventExecutionTest, ChangesAHandlerMakesToItsObjectShowInTheNextDelivery)
{
    MakeStandaloneScene({});
    PointerEventData* data = PointerEventData::Create(system);
    GameObject* target = Make("A");
    auto* changer = Add<ClickThatChangesItsObject>(target);
    changer->disable = Add<ClickRecorder>(target);
    // The recorder disabled during the delivery still hears it; the added one does not.
    EXPECT_TRUE(EventExecution::Execute(target, data, EventExecution::pointerClickHandler));
    EXPECT_EQ(Take(), "A:Change A:OnPointerClick");
    changer->disable = nullptr;
    // Now the disabled one is left out and the added one hears it.
    EXPECT_TRUE(EventExecution::Execute(target, data, EventExecution::pointerClickHandler));
    EXPECT_EQ(Take(), "A:Change A:OnPointerClick");
    EXPECT_TRUE(EventExecution::Execute(target, data, EventExecution::pointerClickHandler));
    EXPECT_EQ(Take(), "A:Change A:OnPointerClick A:OnPointerClick");
}

TEST_F(EventExecutionTest, DataOfTheWrongTypeFailsEachHandlerButStillCountsThem)
{
    MakeStandaloneScene({});
    GameObject* target = Make("A");
    Add<ClickRecorder>(target);
    Add<ClickRecorder>(target);
    EXPECT_TRUE(EventExecution::Execute(target, BaseEventData::Create(system), EventExecution::pointerClickHandler));
    EXPECT_EQ(Take(), "");
    EXPECT_EQ(errors.size(), 2u);
    // A null function is logged the same way.
    errors.clear();
    EXPECT_TRUE(EventExecution::Execute(target, PointerEventData::Create(system), EventFunction<IPointerClickHandler>{}));
    EXPECT_EQ(errors.size(), 2u);
}

TEST_F(EventExecutionTest, HierarchyStopsAtTheNearestObjectWithAHandler)
{
    MakeStandaloneScene({});
    PointerEventData* data = PointerEventData::Create(system);
    GameObject* root = Make("Root");
    GameObject* middle = Make("Middle", root);
    GameObject* leaf = Make("Leaf", middle);
    Add<ClickRecorder>(root);
    Add<ThrowingClick>(middle);
    Add<HoverRecorder>(leaf);

    // The middle object's handler throws: it is still the one that handled it.
    EXPECT_EQ(EventExecution::ExecuteHierarchy(leaf, data, EventExecution::pointerClickHandler), middle);
    EXPECT_EQ(Take(), "Middle:Throw");
    EXPECT_EQ(EventExecution::GetEventHandler<IPointerClickHandler>(leaf), middle);
    EXPECT_EQ(EventExecution::GetEventHandler<IPointerClickHandler>(root), root);
    EXPECT_EQ(EventExecution::GetEventHandler<IPointerEnterHandler>(leaf), leaf);
    EXPECT_EQ(EventExecution::GetEventHandler<IDropHandler>(leaf), nullptr);
    EXPECT_EQ(EventExecution::GetEventHandler<IDropHandler>(nullptr), nullptr);
    EXPECT_EQ(EventExecution::ExecuteHierarchy(leaf, data, EventExecution::dropHandler), nullptr);

    auto* chain = TransformList::Create();
    EventExecution::GetEventChain(leaf, chain);
    ASSERT_EQ(chain->get_Count(), 3);
    EXPECT_EQ(chain->get_Item(0)->get_gameObject(), leaf);
    EXPECT_EQ(chain->get_Item(2)->get_gameObject(), root);
    EventExecution::GetEventChain(nullptr, chain);
    EXPECT_EQ(chain->get_Count(), 0);
}

TEST_F(EventExecutionTest, SelectionChangesSendDeselectThenSelectOnce)
{
    MakeStandaloneScene({});
    GameObject* a = Make("A");
    GameObject* b = Make("B");
    Add<SelectionRecorder>(a);
    Add<SelectionRecorder>(b);
    system->SetSelectedGameObject(a);
    system->SetSelectedGameObject(a); // already selected: nothing
    system->SetSelectedGameObject(b);
    system->SetSelectedGameObject(nullptr);
    EXPECT_EQ(Take(), "A:OnSelect A:OnDeselect B:OnSelect B:OnDeselect");
    EXPECT_TRUE(errors.empty());
}

TEST_F(EventExecutionTest, ASelectionChangeFromASelectHandlerIsRefused)
{
    MakeStandaloneScene({});
    GameObject* a = Make("A");
    GameObject* b = Make("B");
    Add<SelectionRecorder>(a)->reselect = b;
    Add<SelectionRecorder>(b);
    system->SetSelectedGameObject(a);
    EXPECT_EQ(Take(), "A:OnSelect");
    EXPECT_EQ(system->get_currentSelectedGameObject(), a);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("B"), std::string::npos) << errors[0];
    EXPECT_FALSE(system->get_alreadySelecting());
}

TEST_F(EventExecutionTest, PointerPressKeepsTheValueBeforeItsLastRealChange)
{
    MakeStandaloneScene({});
    GameObject* p = Make("P");
    PointerEventData* data = PointerEventData::Create(system);
    EXPECT_EQ(data->pointerId, -1);
    EXPECT_TRUE(data->useDragThreshold);
    EXPECT_EQ(data->button, InputButton::Left);
    EXPECT_EQ(data->hovered->get_Count(), 0);
    EXPECT_EQ(data->get_enterEventCamera(), nullptr);
    data->set_pointerPress(p);
    data->set_pointerPress(p);
    EXPECT_EQ(data->lastPress, nullptr);
    data->set_pointerPress(nullptr);
    EXPECT_EQ(data->lastPress, p);
    data->set_pointerPress(p);
    EXPECT_EQ(data->lastPress, nullptr);

    RaycastResult hit{};
    hit.m_GameObject = p;
    hit.module = raycaster;
    EXPECT_TRUE(hit.get_isValid());
    EXPECT_NE(TextOf(hit.ToString()).find("P"), std::string::npos);
    DestroyObjectHighLevel(::Object::IDToPointer(p->GetInstanceID()));
    EXPECT_FALSE(hit.get_isValid());
    EXPECT_EQ(TextOf(hit.ToString()), "");
    hit.Clear();
    EXPECT_EQ(hit.worldNormal.y, 1.0f);
}

// The diagnostic texts list their fields in a fixed order; each label must come after the one before.
void ExpectInOrder(const std::string& text, std::initializer_list<const char*> labels)
{
    size_t at = 0;
    for (const char* label : labels)
    {
        const size_t found = text.find(label, at);
        ASSERT_NE(found, std::string::npos) << label << " after " << at << " in\n"
                                            << text;
        at = found + 1;
    }
}

TEST_F(EventExecutionTest, DiagnosticTextsListTheirFieldsInOrder)
{
    MakeStandaloneScene({});
    RaycastResult hit{};
    hit.m_GameObject = Make("Hit");
    hit.module = raycaster;
    ExpectInOrder(TextOf(hit.ToString()), {"Name: Hit", "module: ", "distance: ", "index : ", "depth: ", "worldNormal: ", "worldPosition: ",
                                           "screenPosition: ", "module.sortOrderPriority: ", "module.renderOrderPriority: ", "sortingLayer: ",
                                           "sortingOrder: "});

    PointerEventData* data = PointerEventData::Create(system);
    data->pointerCurrentRaycast = hit;
    const std::string text = TextOf(data->ToString());
    ExpectInOrder(text, {"Position</b>: ", "delta</b>: ", "eligibleForClick</b>: ", "pointerEnter</b>: ", "pointerPress</b>: ",
                         "lastPointerPress</b>: ", "pointerDrag</b>: ", "Use Drag Threshold</b>: ", "Current Raycast:</b>\nName: Hit",
                         "sortingOrder: 0\n<b>Press Raycast:</b>\n"});
    EXPECT_EQ(text.back(), '\n'); // every line ends with a break, the press raycast's empty one too
}
} // namespace
} // namespace uitests

#include "Managed/Packages/UI/Core/GraphicRegistry.h"
#include "Managed/Packages/UI/Tests/GraphicTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/UI/Canvas.h"

namespace uitests
{
#define VX_MEMBERS_PlainGraphic(F, S, M, X)
class PlainGraphic : public ui::Graphic
{
    VX_CLASS(PlainGraphic, ui::Graphic, "UITests", "PlainGraphic", "UITests.dll", TypeAttr::Public)
};

namespace
{
using VexalEngine::Canvas;
using ui::GraphicRegistry;

class GraphicRegistryTest : public GraphicSceneTest
{
protected:
    PlainGraphic* MakeGraphic(const char* name) { return GraphicSceneTest::MakeGraphic<PlainGraphic>(name); }
    // A managed canvas bound to a native one on its own game object.
    Canvas* MakeCanvas(const char* name)
    {
        GameObject* go = Make(name);
        auto* native = CreateObjectFromCode<UI::Canvas>();
        static_cast<::GameObject*>(::Object::IDToPointer(go->GetInstanceID()))->AddComponentInternal(native);
        auto* managed = vexrt::New<Canvas>();
        Scripting::ConnectScriptingWrapperToObject(managed, native);
        return managed;
    }
    std::vector<PlainGraphic*> Listed(Canvas* canvas)
    {
        std::vector<PlainGraphic*> listed;
        ui::GraphicSet* set = GraphicRegistry::GetGraphicsForCanvas(canvas);
        for (int32_t i = 0; i < set->get_Count(); ++i)
            listed.push_back(static_cast<PlainGraphic*>(set->get_Item(i)));
        return listed;
    }
};

TEST_F(GraphicRegistryTest, EachCanvasListsItsGraphicsOnceAndRemovalMovesTheLastForward)
{
    Canvas* canvas = MakeCanvas("Canvas");
    Canvas* other = MakeCanvas("Other");
    PlainGraphic* a = MakeGraphic("A");
    PlainGraphic* b = MakeGraphic("B");
    PlainGraphic* c = MakeGraphic("C");
    for (PlainGraphic* g : {a, b, c, a})
        GraphicRegistry::RegisterGraphicForCanvas(canvas, g);
    GraphicRegistry::RegisterGraphicForCanvas(other, b);
    EXPECT_EQ(Listed(canvas), (std::vector<PlainGraphic*>{a, b, c}));
    GraphicRegistry::UnregisterGraphicForCanvas(canvas, a);
    EXPECT_EQ(Listed(canvas), (std::vector<PlainGraphic*>{c, b}));
    GraphicRegistry::UnregisterGraphicForCanvas(other, c); // never registered there: nothing
    EXPECT_EQ(Listed(other), (std::vector<PlainGraphic*>{b}));
}

TEST_F(GraphicRegistryTest, TheLastGraphicTakesItsCanvasEntryAlong)
{
    Canvas* canvas = MakeCanvas("Canvas");
    PlainGraphic* g = MakeGraphic("G");
    ui::GraphicSet* empty = GraphicRegistry::GetGraphicsForCanvas(canvas);
    EXPECT_EQ(empty->get_Count(), 0);
    GraphicRegistry::RegisterGraphicForCanvas(canvas, g);
    ui::GraphicSet* live = GraphicRegistry::GetGraphicsForCanvas(canvas);
    EXPECT_NE(live, empty);
    GraphicRegistry::UnregisterGraphicForCanvas(canvas, g);
    EXPECT_EQ(GraphicRegistry::GetGraphicsForCanvas(canvas), empty); // the shared empty list again
    EXPECT_EQ(empty->get_Count(), 0);
}

TEST_F(GraphicRegistryTest, NullAndDestroyedCanvasesAreIgnored)
{
    PlainGraphic* g = MakeGraphic("G");
    GraphicRegistry::RegisterGraphicForCanvas(nullptr, g);
    GraphicRegistry::UnregisterGraphicForCanvas(nullptr, g);
    Canvas* gone = MakeCanvas("Gone");
    DestroyObjectHighLevel(::Object::IDToPointer(OwnGameObject(gone)->GetInstanceID()));
    GraphicRegistry::RegisterGraphicForCanvas(gone, g);
    EXPECT_EQ(GraphicRegistry::GetGraphicsForCanvas(gone)->get_Count(), 0);
    EXPECT_TRUE(errors.empty());
}
} // namespace
} // namespace uitests

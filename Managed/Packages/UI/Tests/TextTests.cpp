// UI texts: the font settings record and its stored-size clamps, the tracker that follows the
// fonts in use, and the setters of the text.
#include "Managed/Packages/UI/Core/Text.h"
#include "Managed/Packages/UI/Tests/GraphicTestSupport.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Tests/TextTestSupport.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace uitests
{
namespace
{
using ui::FontData;
using ui::FontUpdateTracker;
using ui::Text;
using VexalEngine::Font;

using Positions = std::vector<std::pair<float, float>>;
using VexalEngine::UIVertexList;

class UITextTest : public GraphicSceneTest
{
protected:
    // A font object of the engine, without glyph data.
    Font* MakeFont(const char* name)
    {
        auto* native = CreateObjectFromCode<TextRendering::Font>();
        native->SetName(name);
        fonts.push_back(native);
        auto* managed = vexrt::New<Font>();
        Scripting::ConnectScriptingWrapperToObject(managed, native);
        return managed;
    }
    void TearDown() override
    {
        GraphicSceneTest::TearDown();
        for (TextRendering::Font* f : fonts)
            DestroyObjectHighLevel(f);
    }
    std::vector<TextRendering::Font*> fonts;
};

TEST(FontDataTest, StoredSizesAreClampedAfterLoadingButNotBySetters)
{
    struct Case
    {
        int32_t size, min, max;
        int32_t wantSize, wantMin, wantMax;
    } cases[] = {{500, 600, 20, 300, 300, 300}, {14, -5, 10, 14, 0, 14}, {-3, 2, 2, 0, 0, 2}};
    for (const Case& c : cases)
    {
        FontData* data = FontData::get_defaultFontData();
        data->set_fontSize(c.size);
        data->set_minSize(c.min);
        data->set_maxSize(c.max);
        EXPECT_EQ(data->get_fontSize(), c.size); // the setters store as given
        data->OnAfterDeserialize();
        EXPECT_EQ((std::vector<int32_t>{data->get_fontSize(), data->get_minSize(), data->get_maxSize()}), (std::vector<int32_t>{c.wantSize, c.wantMin, c.wantMax}))
            << c.size << " " << c.min << " " << c.max;
    }
    FontData* defaults = FontData::get_defaultFontData();
    EXPECT_EQ((std::vector<int32_t>{defaults->get_fontSize(), defaults->get_minSize(), defaults->get_maxSize()}), (std::vector<int32_t>{14, 10, 40}));
    EXPECT_TRUE(defaults->get_richText());
    EXPECT_EQ(defaults->get_lineSpacing(), 1.0f);
}

TEST_F(UITextTest, TheTrackerIsSubscribedExactlyWhileItTracksATextOfSomeFont)
{
    Font* a = MakeFont("A");
    Font* b = MakeFont("B");
    auto* withoutFont = MakeGraphic<Text>("None");
    EXPECT_EQ(FontUpdateTracker::TrackedFontCount(), 0); // never tracked
    EXPECT_FALSE(FontUpdateTracker::IsSubscribed());
    auto* first = MakeGraphic<Text>("First");
    first->set_font(a);
    auto* second = MakeGraphic<Text>("Second");
    second->set_font(b);
    FontUpdateTracker::TrackText(first); // twice: one entry
    EXPECT_EQ(FontUpdateTracker::TrackedFontCount(), 2);
    EXPECT_TRUE(FontUpdateTracker::IsSubscribed());
    FontUpdateTracker::UntrackText(first);
    EXPECT_EQ(FontUpdateTracker::TrackedFontCount(), 1);
    EXPECT_TRUE(FontUpdateTracker::IsSubscribed());
    second->set_enabled(false);
    EXPECT_EQ(FontUpdateTracker::TrackedFontCount(), 0);
    EXPECT_FALSE(FontUpdateTracker::IsSubscribed());
    EXPECT_EQ(withoutFont->get_font(), nullptr);
}

TEST_F(UITextTest, ARebuiltFontTellsItsTextsWhichRebuildTheirMeshes)
{
    Font* a = MakeFont("A");
    auto* text = MakeGraphic<Text>("T");
    text->set_font(a);
    NextFrame();
    EXPECT_FALSE(text->get_vertsDirty());
    Font::InvokeTextureRebuilt_Internal(a);
    EXPECT_TRUE(text->get_vertsDirty());
    EXPECT_TRUE(text->get_materialDirty());
}

TEST_F(UITextTest, SettersMarkOnlyOnAChangeAndAnEmptyStringOnlyTheVertices)
{
    auto* text = MakeGraphic<Text>("T");
    text->set_font(MakeFont("A"));
    NextFrame();
    static std::string marks;
    marks.clear();
    text->RegisterDirtyLayoutCallback(ui::DirtyCallback::Create(nullptr, [](vexrt::Object*) { marks += "L"; }));
    text->RegisterDirtyVerticesCallback(ui::DirtyCallback::Create(nullptr, [](vexrt::Object*) { marks += "V"; }));
    text->set_text(vexrt::NewStringUTF8("Hello"));
    EXPECT_EQ(marks, "VL");
    text->set_text(vexrt::NewStringUTF8("Hello"));
    text->set_alignment(VexalEngine::TextAnchor::UpperLeft); // the default
    EXPECT_EQ(marks, "VL");
    text->set_text(nullptr);
    EXPECT_EQ(marks, "VLV");
    EXPECT_EQ(text->get_text()->Length(), 0);
    text->set_horizontalOverflow(VexalEngine::HorizontalWrapMode::Overflow);
    EXPECT_EQ(marks, "VLVVL");
    const VexalEngine::Vector2 lowerRight = Text::GetTextAnchorPivot(VexalEngine::TextAnchor::LowerRight);
    const VexalEngine::Vector2 middleCenter = Text::GetTextAnchorPivot(VexalEngine::TextAnchor::MiddleCenter);
    EXPECT_EQ((std::vector<float>{lowerRight.x, lowerRight.y, middleCenter.x, middleCenter.y}), (std::vector<float>{1, 0, 0.5f, 0.5f}));
}

class TextLayoutTest : public UITextTest
{
protected:
    void SetUp() override
    {
        UITextTest::SetUp();
        device.SetUp();
    }
    void TearDown() override
    {
        UITextTest::TearDown();
        device.TearDown();
    }
    Font* MakeDejaVu(int32_t size)
    {
        Font* font = MakeFont("DejaVu");
        LoadDejaVuSans(*fonts.back(), *CreateObjectFromCode<Texture2D>(), size);
        return font;
    }
    DeviceScope device;
};

TEST_F(TextLayoutTest, ItsMeshIsTheGeneratorsQuadsInOrder)
{
    auto* text = MakeGraphic<Text>("T", nullptr, {200, 50});
    text->set_font(MakeDejaVu(16));
    text->set_text(vexrt::NewStringUTF8("Hi!"));
    NextFrame();
    UIVertexList* generated = text->get_cachedTextGenerator()->get_verts();
    ASSERT_GT(generated->get_Count(), 0);
    ASSERT_EQ(generated->get_Count() % 4, 0);
    Positions expected;
    for (int32_t i = 0; i < generated->get_Count(); ++i)
        expected.emplace_back(generated->get_Item(i).position.x, generated->get_Item(i).position.y);
    EXPECT_EQ(MeshPositions(), expected); // scale 1 and no pixel snapping: no offset
    auto* indices = ui::Graphic::get_workerMesh()->GetIndices(0);
    ASSERT_EQ(int32_t(indices->Length()), generated->get_Count() / 4 * 6);
    EXPECT_EQ((std::vector<int32_t>{indices->Elements()[6], indices->Elements()[7], indices->Elements()[8]}), (std::vector<int32_t>{4, 5, 6}));
    // Layout asks the generator: a longer string is wider.
    const float width = text->get_preferredWidth();
    EXPECT_GT(width, 0.0f);
    text->set_text(vexrt::NewStringUTF8("Hi!Hi!"));
    EXPECT_GT(text->get_preferredWidth(), width);
}
} // namespace
} // namespace uitests

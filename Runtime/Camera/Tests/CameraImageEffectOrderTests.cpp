// The order a camera keeps its image effects in: by kind, then by the effect component's place
// on its game object, the effects that run after the opaque geometry in a list of their own.
#include <gtest/gtest.h>
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Scripting/MonoBehaviour.h"

namespace
{
void CallbackA(MonoBehaviour*, Object*, Object*) {}
void CallbackB(MonoBehaviour*, Object*, Object*) {}

class CameraImageEffectOrderTest : public CameraTest
{
protected:
    Camera* camera = nullptr;
    MonoBehaviour* first = nullptr;
    MonoBehaviour* second = nullptr;
    void SetUp() override
    {
        CameraTest::SetUp();
        camera = &MakeCamera("effects");
        GameObject& go = camera->GetGameObject();
        first = AddBehaviour(go);
        second = AddBehaviour(go);
    }
    MonoBehaviour* AddBehaviour(GameObject& go)
    {
        MonoBehaviour* b = CreateObjectFromCode<MonoBehaviour>();
        go.AddComponentInternal(b);
        objects.insert(objects.begin() + 1, b->GetInstanceID());
        return b;
    }
    void Add(MonoBehaviour* b, int32_t kind, ImageFilterCallback* callback = &CallbackA)
    {
        camera->AddImageEffect(ImageFilter{b, callback, 0, kind}, kind == kImageFilterAfterOpaque);
    }
    // The final list as "component index:kind".
    std::vector<std::string> Final()
    {
        std::vector<std::string> out;
        for (const ImageFilter& f : camera->GetRenderLoop().finalEffects)
            out.push_back(std::string(f.behaviour == first ? "first" : f.behaviour == second ? "second"
                                                                                             : "other") +
                          ":" + std::to_string(f.placement));
        return out;
    }
};
} // namespace

TEST_F(CameraImageEffectOrderTest, EffectsRunInComponentOrderAndAfterScaleOnesLast)
{
    Add(second, kImageFilterNormal);
    Add(first, kImageFilterAfterScale);
    Add(first, kImageFilterNormal, &CallbackB);
    EXPECT_EQ(Final(), (std::vector<std::string>{"first:1", "second:1", "first:2"}));
}

TEST_F(CameraImageEffectOrderTest, AddingTheSameEffectAgainKeepsOneRecordAndANewKindMovesIt)
{
    Add(first, kImageFilterNormal);
    Add(first, kImageFilterNormal);
    EXPECT_EQ(Final(), (std::vector<std::string>{"first:1"}));
    Add(first, kImageFilterAfterOpaque);
    EXPECT_TRUE(Final().empty());
    ASSERT_EQ(camera->GetRenderLoop().afterOpaqueEffects.size(), 1u);
    camera->RemoveImageEffect(ImageFilter{first, &CallbackA, 0, 0});
    EXPECT_FALSE(camera->HasImageEffects());
}

TEST_F(CameraImageEffectOrderTest, EqualKeysKeepTheOrderTheyCameIn)
{
    Add(first, kImageFilterNormal, &CallbackA);
    Add(first, kImageFilterNormal, &CallbackB);
    const auto& list = camera->GetRenderLoop().finalEffects;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].callback, &CallbackA);
    EXPECT_EQ(list[1].callback, &CallbackB);
}

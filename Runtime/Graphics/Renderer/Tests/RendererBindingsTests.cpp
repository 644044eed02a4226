#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Graphics/Renderer/RendererBindings.h"
#include "Runtime/Graphics/Renderer/Tests/RendererTestSupport.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Tests/FakeEngineAssemblies.h"
#include "Runtime/Shaders/ShaderLab/Material.h"

namespace
{
class RendererBindingsTest : public RendererTest
{
protected:
    // Engine objects find their wrappers through the bridge.
    void SetUp() override
    {
        RendererTest::SetUp();
        InstallScriptingObjectBridge();
    }
    void TearDown() override
    {
        RendererTest::TearDown();
        UninstallScriptingObjectBridge();
    }
    ScriptingObjectPtr Wrap(Object* object) { return Scripting::ConnectScriptingWrapperToObject(vexrt::New<fakeengine::EngineObject>(), object); }
    Material* MakeMaterial()
    {
        Material* m = Material::Produce();
        objects.push_back(m->GetInstanceID());
        return m;
    }
};
} // namespace

TEST_F(RendererBindingsTest, SetMaterialKeepsOneSlotBelowTwoAndLeavesLongerListsLong)
{
    MeshRenderer& renderer = MakeMeshRenderer("one");
    ScriptingObjectPtr self = Wrap(&renderer);
    EXPECT_EQ(RendererBindings::GetSharedMaterial(self), nullptr) << "no slot at all";

    RendererBindings::SetMaterial(self, nullptr);
    ASSERT_EQ(renderer.GetMaterialCount(), 1);
    EXPECT_EQ(renderer.GetMaterialInstanceID(0), 0) << "one slot holding no material";

    Material* first = MakeMaterial();
    ScriptingObjectPtr firstWrapper = Wrap(first);
    RendererBindings::SetMaterial(self, firstWrapper);
    EXPECT_EQ(renderer.GetMaterialInstanceID(0), first->GetInstanceID());
    EXPECT_EQ(RendererBindings::GetSharedMaterial(self), firstWrapper);

    renderer.SetMaterialCount(3);
    Material* second = MakeMaterial();
    RendererBindings::SetMaterial(self, Wrap(second));
    EXPECT_EQ(renderer.GetMaterialCount(), 3);
    EXPECT_EQ(renderer.GetMaterialInstanceID(0), second->GetInstanceID());
}

TEST_F(RendererBindingsTest, GetMaterialGivesTheRendererItsOwnCopy)
{
    MeshRenderer& renderer = MakeMeshRenderer("own");
    ScriptingObjectPtr self = Wrap(&renderer);
    Material* shared = MakeMaterial();
    RendererBindings::SetMaterial(self, Wrap(shared));
    const int32_t before = renderer.GetMaterialInstanceID(0);
    RendererBindings::GetMaterial(self); // the copy's wrapper needs the managed module; the copy does not
    Material* own = PPtr<Material>(renderer.GetMaterialInstanceID(0)).Get();
    ASSERT_NE(own, nullptr);
    ASSERT_NE(renderer.GetMaterialInstanceID(0), before);
    objects.push_back(own->GetInstanceID());
    const ScriptingObjectPtr ownWrapper = Scripting::ConnectScriptingWrapperToObject(vexrt::New<fakeengine::EngineObject>(), own);
    EXPECT_NE(own, shared);
    EXPECT_STREQ(own->GetName(), (std::string(shared->GetName()) + " (Instance)").c_str());
    EXPECT_EQ(RendererBindings::GetMaterial(self), ownWrapper) << "made once";
}

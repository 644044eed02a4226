#pragma once
// Fixtures of the camera tests: the engine's object model once per run, cameras on game
// objects made for one test, a screen of a chosen size, render textures that are plain
// records, and recorders for the cull and render services.
#include <map>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ICameraTargets.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Fixtures/NullServices.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

class CameraEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
    }
};
inline testing::Environment* const gCameraEnvironment = testing::AddGlobalTestEnvironment(new CameraEnvironment);

struct SizedScreen : ScreenManager
{
    int32_t width = 1000, height = 500;
    int32_t GetWidth() override { return width; }
    int32_t GetHeight() override { return height; }
};

// Render textures as records: any object registered here counts as one.
struct FakeRenderTextures : ICameraTargets
{
    struct Record
    {
        int32_t width = 256, height = 256, format = 0, samples = 1;
        bool scalable = false;
        RenderSurfaceBase color{}, depth{};
    };
    std::map<int32_t, Record> textures;
    std::vector<RenderTextureDescriptor> temporaries;
    std::vector<Object*> released;
    bool failTemporaries = false;
    Object* active = nullptr;
    std::vector<Object*> pool; // handed out by GetTemporary, in order

    Object* ResolveRenderTexture(int32_t id) override { return textures.count(id) ? Object::IDToPointer(id) : nullptr; }
    void GetSize(Object& t, bool, int32_t& w, int32_t& h) override
    {
        w = textures[t.GetInstanceID()].width;
        h = textures[t.GetInstanceID()].height;
    }
    bool IsDynamicallyScalable(Object& t) override { return textures[t.GetInstanceID()].scalable; }
    void Create(Object&) override {}
    RenderSurfaceBase* GetColorSurface(Object& t) override { return &textures[t.GetInstanceID()].color; }
    RenderSurfaceBase* GetDepthSurface(Object& t) override { return &textures[t.GetInstanceID()].depth; }
    void Release(Object& t) override { released.push_back(&t); }
    int32_t GetColorFormat(Object& t) override { return textures[t.GetInstanceID()].format; }
    int32_t GetSampleCount(Object& t) override { return textures[t.GetInstanceID()].samples; }
    bool IsHDRFormat(int32_t format) override { return format == 2 || format == 9; }
    bool IsDepthFormat(int32_t format) override { return format == 1; }
    int32_t ChooseCameraFormat(bool hdr, bool) override { return hdr ? 2 : 0; }
    Object* GetTemporary(const RenderTextureDescriptor& d) override
    {
        temporaries.push_back(d);
        if (failTemporaries || pool.empty())
            return nullptr;
        Object* o = pool.front();
        pool.erase(pool.begin());
        return o;
    }
    void ReleaseTemporary(Object& t) override { released.push_back(&t); }
    Object* GetActive() override { return active; }
};

class CameraTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Transform::InstallGameObjectHierarchy();
        s_Rendered = &rendered;
        s_Culled = &culled;
    }
    void TearDown() override
    {
        s_Rendered = s_Culled = nullptr;
        s_OnRender = nullptr;
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
            {
                if (Camera* c = dynamic_cast<Camera*>(o); c != nullptr && c->IsAddedToManager())
                    c->SetEnabled(false);
                DeleteObjectInternal(o);
            }
        SetGlobalManager(kGraphicsSettingsSlot, nullptr);
    }

    // A named camera on an active game object with a transform.
    Camera& MakeCamera(const char* name, float depth = 0.0f, bool active = true)
    {
        GameObject* go = CreateObjectFromCode<GameObject>();
        go->SetName(name);
        Transform* t = CreateObjectFromCode<Transform>();
        go->AddComponentInternal(t);
        Camera* c = CreateObjectFromCode<Camera>();
        c->SetDepth(depth);
        go->AddComponentInternal(c);
        objects.insert(objects.end(), {go->GetInstanceID(), t->GetInstanceID(), c->GetInstanceID()});
        if (active)
            go->Activate();
        return *c;
    }
    // A render texture of the fake: the object's own state is never read, the fake's record is.
    Object& MakeTexture(int32_t width, int32_t height, int32_t format = 0, int32_t samples = 1)
    {
        RenderTexture* texture = CreateObjectFromCode<RenderTexture>();
        objects.push_back(texture->GetInstanceID());
        FakeRenderTextures::Record& r = textures.textures[texture->GetInstanceID()];
        r.width = width;
        r.height = height;
        r.format = format;
        r.samples = samples;
        return *texture;
    }
    GraphicsSettings& MakeGraphicsSettings()
    {
        GraphicsSettings* s = CreateObjectFromCode<GraphicsSettings>();
        objects.push_back(s->GetInstanceID());
        SetGlobalManager(kGraphicsSettingsSlot, s);
        return *s;
    }
    Transform& TransformOf(Camera& c) { return *c.GetGameObjectPtr()->QueryComponent<Transform>(); }

    static void RecordCull(Camera& c, CullResults&, uint32_t flags)
    {
        if (s_Culled)
            s_Culled->push_back(std::string(c.GetGameObjectPtr()->GetName()) + (flags ? "!" : ""));
    }
    static void RecordRender(Camera& c, CullResults&, int32_t flags)
    {
        if (s_Rendered)
            s_Rendered->push_back(std::string(c.GetGameObjectPtr()->GetName()) + (flags == 4 ? "" : "?"));
        if (s_OnRender)
            s_OnRender(c);
    }

    SizedScreen screen;
    ScopedSlotInstall<ScreenManager> installScreen{gScreenManagerInstance, &screen};
    FakeRenderTextures textures;
    ScopedTestHook<ICameraTargets> installTextures{gCameraTargetsHook, &textures};
    ScopedTableEdit<CameraRendering> installLoop{gCameraRendering, [](CameraRendering& loop) {
                                                     loop.cull = &RecordCull;
                                                     loop.render = &RecordRender;
                                                 }};
    std::vector<std::string> rendered, culled;
    std::vector<int32_t> objects;
    static inline std::vector<std::string>* s_Rendered = nullptr;
    static inline std::vector<std::string>* s_Culled = nullptr;
    static inline void (*s_OnRender)(Camera&) = nullptr;
};

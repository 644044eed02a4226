#pragma once
// Sprite renderers and masks on game objects for one test, over the recording device with a
// recording dynamic buffer, the renderer scene and a job system; sprites of a known size
// with a quad mesh and device buffers.
#include <algorithm>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/Tests/RecordingDynamicVBO.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRenderer.h"
#include "Runtime/Graphics/SpriteFrame/Tests/SpriteTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Transform/Transform.h"

class SpriteRendererTest : public SpriteTest
{
protected:
    DynamicVBOMeshServices recording;
    bool ownsScene = false;
    std::vector<int32_t> owned;

    void SetUp() override
    {
        InitializeJobSystem(2);
        SpriteTest::SetUp();
        gGfxMeshServices.Replace(&recording);
        Transform::InstallGameObjectHierarchy();
        if (GetRendererScenePtr() == nullptr)
        {
            CreateRendererScene();
            ownsScene = true;
        }
    }
    void TearDown() override
    {
        for (auto it = owned.rbegin(); it != owned.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
            {
                o->CleanupBeforeDestroy();
                DeleteObjectInternal(o);
            }
        owned.clear();
        if (ownsScene)
            DestroyRendererScene();
        SpriteTest::TearDown();
        gGfxMeshServices.Uninstall(&recording);
        StopJobQueues();
        CleanupJobSystem();
    }

    GameObject& MakeGameObject(const char* name)
    {
        GameObject* go = CreateObjectFromCode<GameObject>();
        go->SetName(name);
        owned.insert(owned.begin(), go->GetInstanceID()); // deleted last
        Transform* t = CreateObjectFromCode<Transform>();
        go->AddComponentInternal(t);
        owned.push_back(t->GetInstanceID());
        go->Activate();
        return *go;
    }
    template <class T>
    T& AddComponent(GameObject& go)
    {
        T* c = CreateObjectFromCode<T>();
        go.AddComponentInternal(c);
        owned.push_back(c->GetInstanceID());
        return *c;
    }

    // Destroyed now, not at the end of the test.
    void DestroyOwned(Object& object)
    {
        owned.erase(std::remove(owned.begin(), owned.end(), object.GetInstanceID()), owned.end());
        object.CleanupBeforeDestroy();
        DeleteObjectInternal(&object);
    }

    // A w x h pixel sprite over a texture of that size: a quad mesh about the pivot, with
    // device buffers.
    Sprite& MakeSprite(float w, float h, float ppu, Vector2f pivot = Vector2f(0.5f, 0.5f))
    {
        Texture2D* texture = MakeTexture(int32_t(w), int32_t(h));
        Sprite* sprite = Make<Sprite>();
        sprite->SetRect(Rectf{0, 0, w, h});
        sprite->SetPixelsToUnits(ppu);
        sprite->SetPivot(pivot);
        SpriteRenderData& rd = sprite->GetRenderData();
        rd.texture = texture;
        rd.textureRect = Rectf{0, 0, w, h};
        rd.uvTransform = Vector4f(ppu, w * pivot.x, ppu, h * pivot.y);
        const float x0 = -w * pivot.x / ppu, y0 = -h * pivot.y / ppu, x1 = x0 + w / ppu, y1 = y0 + h / ppu;
        LayMesh(rd, {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}, {0, 1, 2, 2, 3, 0});
        EXPECT_TRUE(sprite->PrepareRenderData(true));
        return *sprite;
    }
    SpriteRenderer& MakeRenderer(const char* name, Sprite* sprite)
    {
        SpriteRenderer& r = AddComponent<SpriteRenderer>(MakeGameObject(name));
        if (sprite != nullptr)
            r.SetSprite(sprite->GetInstanceID());
        return r;
    }
    static Transform& TransformOf(Vexal::Component& c) { return *c.GetGameObject().QueryComponent<Transform>(); }
};

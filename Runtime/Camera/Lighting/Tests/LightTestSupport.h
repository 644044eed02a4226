#pragma once
// Fixtures of the light tests: lights on game objects made for one test and destroyed after
// it, a player-settings object for the colour space, and active-light records laid by hand.
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

class LightTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
    }
    void SetUp() override
    {
        Transform::InstallGameObjectHierarchy();
        InitializeJobSystem(2);
    }
    void TearDown() override
    {
        CleanupJobSystem();
        for (SharedLightData* d : held)
            d->Release();
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
            {
                if (Light* l = dynamic_cast<Light*>(o); l != nullptr && l->IsAddedToManager())
                    l->SetEnabled(false);
                DeleteObjectInternal(o);
            }
        if (player != nullptr)
            SetGlobalManager(kPlayerSettingsSlot, nullptr);
    }

    // A reset light of the given type on an active game object at `position`.
    Light& MakeLight(int32_t type, const Vector3f& position = Vector3f(0, 0, 0), bool active = true, int32_t layer = 0)
    {
        GameObject* go = CreateObjectFromCode<GameObject>();
        go->SetLayer(layer);
        Transform* t = CreateObjectFromCode<Transform>();
        go->AddComponentInternal(t);
        t->SetPosition(position);
        Light* light = CreateObjectFromCode<Light>();
        go->AddComponentInternal(light);
        light->ResetToDefaults();
        light->SetType(type);
        objects.insert(objects.end(), {go->GetInstanceID(), t->GetInstanceID(), light->GetInstanceID()});
        if (active)
            go->Activate();
        return *light;
    }
    Transform& TransformOf(Light& light) { return *light.GetGameObjectPtr()->QueryComponent<Transform>(); }

    void SetColorSpace(int32_t space)
    {
        if (player == nullptr)
        {
            player = CreateObjectFromCode<PlayerSettings>(kInitAfterLoadDefault, kMemTexture);
            objects.push_back(player->GetInstanceID());
            SetGlobalManager(kPlayerSettingsSlot, player);
        }
        player->m_ActiveColorSpace = space;
    }

    // A record of its own, counted by the fixture, for tests that need only the data.
    SharedLightData& MakeData(int32_t type)
    {
        SharedLightData* d = new (VX_MALLOC_ALIGNED(kMemRenderer, sizeof(SharedLightData), 16)) SharedLightData(kMemRenderer);
        d->Reset();
        d->type = type;
        held.push_back(d);
        return *d;
    }

    std::vector<int32_t> objects;
    std::vector<SharedLightData*> held;
    PlayerSettings* player = nullptr;
};

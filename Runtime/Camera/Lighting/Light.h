#pragma once
// The component that puts a light source into a scene. Nearly all its state sits in a counted
// SharedLightData that it copies before changing while anyone else holds it; every change is
// followed by the same chain: derived values, halo and flare refresh, light-manager listeners.
// While enabled and active it is listed with the light manager.
#include <cstddef>
#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderSettingsServices.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/SlotTable.h"

class Light;
class Transform;

// The halo manager (none until the halo module exists): handles from 1, 0 refused.
class IHaloManager
{
public:
    virtual ~IHaloManager() = default;
    virtual int32_t AddHalo() = 0;
    virtual void UpdateHalo(int32_t handle, Transform& transform, const ColorRGBA32& color, uint32_t layerMask, Light& light, float size) = 0;
    virtual void DeleteHalo(int32_t handle) = 0;
};

// The lens-flare manager (none until the flare module exists): slot indices from 0.
class IFlareManager
{
public:
    virtual ~IFlareManager() = default;
    virtual int32_t AddFlare() = 0;
    virtual void UpdateFlare(int32_t slot, int32_t flare, Transform& transform, bool directional, const ColorRGBAf& color, uint32_t layerMask,
                             uint32_t ignoredLayers, float strength, float fadeSpeed) = 0;
    virtual void DeleteFlare(int32_t slot) = 0;
};


// What lights and the graphics settings ask of the halo and the flare module, one slot each
// that the module fills: its manager made and ended with the graphics settings, and the
// manager while it lives (null before and after).
struct HaloServices
{
    void (*createManager)() = nullptr;
    void (*destroyManager)() = nullptr;
    IHaloManager* (*manager)() = nullptr;
};
extern Slot<const HaloServices> gHaloServices;
struct FlareServices
{
    void (*createManager)() = nullptr;
    void (*destroyManager)() = nullptr;
    IFlareManager* (*manager)() = nullptr;
};
extern Slot<const FlareServices> gFlareServices;

class Light : public Behaviour, public ListElement
{
    VX_DECLARE_OBJECT(Light, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Light(MemLabelId label, CreationMode mode);
    ~Light() override;

    static void InitializeClass();
    static void CleanupClass();

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // The record as it stands; holders take their own reference.
    const SharedLightData& GetLightData() const { return *m_LightData; }
    // The scene mask of the light's game object, which culls meet with their own.
    uint64_t GetSceneCullingMask() const;
    SharedLightData* AcquireLightData()
    {
        m_LightData->AddRef();
        return m_LightData;
    }

    void SetColor(const ColorRGBAf& color);
    void SetIntensity(float intensity);
    void SetRange(float range);
    void SetSpotAngle(float angle);
    void SetCookieSize(float size);
    void SetShadowStrength(float strength);
    void SetType(int32_t type);
    void SetDrawHalo(bool draw);
    void SetFlare(int32_t flare);
    void SetCookie(int32_t cookie);
    void SetRenderMode(int32_t mode);
    void SetShadowType(int32_t type);
    void SetCullingMask(uint32_t mask);
    void SetAreaSize(const Vector2f& size);
    void SetBakingOutput(const LightBakingOutput& output);
    int32_t GetFlare() const { return m_Flare; }
    int32_t GetHaloHandle() const { return m_HaloHandle; }
    int32_t GetFlareHandle() const { return m_FlareHandle; }

    void RecalculateFinalColor(bool linearIntensity);
    void EnsureTransformUpToDate();
    void TransformChanged();
    void Precalc();
    void SetupHalo();
    void SetupFlare();

    // Copies the record when anyone else holds it; every modification starts here.
    void UnshareLightData();
    // Unshare, then a change the caller makes, then the listeners.
    template <class F>
    void Modify(F&& change)
    {
        UnshareLightData();
        change(*m_LightData);
        NotifyChanged();
    }
    void NotifyChanged();

private:
    void CopyTransformMatrices();
    bool IsLiveInScene() const;
    uint32_t LayerMask() const;

    SharedLightData* m_LightData;
    int32_t m_Flare = 0;
    int32_t m_HaloHandle = 0;
    int32_t m_FlareHandle = -1;
};

// The light animation properties table, null before the class starts or without animation.
template <size_t N>
class GenericPropertyBindingT;
GenericPropertyBindingT<16>* GetLightAnimationBindings();

// The natives behind the managed light's calls; a managed light without a native one raises a
// null-reference exception.
void Light_CUSTOM_get_color_Injected(ScriptingObjectPtr self, ColorRGBAf* out);
void Light_CUSTOM_set_color_Injected(ScriptingObjectPtr self, const ColorRGBAf* value);
float Light_Get_Custom_PropIntensity(ScriptingObjectPtr self);
void Light_Set_Custom_PropIntensity(ScriptingObjectPtr self, float value);
float Light_Get_Custom_PropShadowStrength(ScriptingObjectPtr self);
void Light_Set_Custom_PropShadowStrength(ScriptingObjectPtr self, float value);

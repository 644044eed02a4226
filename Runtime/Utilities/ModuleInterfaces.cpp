#include "Runtime/Utilities/ModuleInterfaces.h"

// A module fills its slot at registration and clears it at its clean-up; the setter
// stores what it is given, as it always has.
#define VX_MODULE_SLOT(Type, SlotName, Name, Use, Getter, Setter) \
    Slot<Type> SlotName(Name, Use); \
    Type* Getter() { return SlotName.Get(); } \
    void Setter(Type* value) { SlotName.Replace(value); }

// Expected: a module of this player provides it. Optional: nothing in this player fills
// it, or nothing reads it.
VX_MODULE_SLOT(IAudio, gIAudio, "IAudio", SlotUse::kExpected, GetIAudio, SetIAudio)
VX_MODULE_SLOT(IEnlighten, gIEnlighten, "IEnlighten", SlotUse::kExpected, GetIEnlighten, SetIEnlighten)
VX_MODULE_SLOT(IVRDeviceShim, gIVRDevice, "IVRDeviceShim", SlotUse::kOptional, GetIVRDevice, SetIVRDevice)
VX_MODULE_SLOT(IPhysics, gIPhysics, "IPhysics", SlotUse::kExpected, GetIPhysics, SetIPhysics)
VX_MODULE_SLOT(ISceneData, gISceneData, "ISceneData", SlotUse::kOptional, GetISceneData, SetISceneData)
VX_MODULE_SLOT(IAnalytics, gIAnalytics, "IAnalytics", SlotUse::kExpected, GetIAnalytics, SetIAnalytics)
VX_MODULE_SLOT(IVideo, gIVideo, "IVideo", SlotUse::kExpected, GetIVideo, SetIVideo)
VX_MODULE_SLOT(IIMGUI, gIIMGUI, "IIMGUI", SlotUse::kExpected, GetIIMGUI, SetIIMGUI)
VX_MODULE_SLOT(IAnimation, gIAnimation, "IAnimation", SlotUse::kExpected, GetIAnimation, SetIAnimation)
VX_MODULE_SLOT(IWind, gIWind, "IWind", SlotUse::kExpected, GetIWind, SetIWind)
VX_MODULE_SLOT(IParticleSystem, gIParticleSystem, "IParticleSystem", SlotUse::kExpected, GetIParticleSystem, SetIParticleSystem)
VX_MODULE_SLOT(IPhysics2D, gIPhysics2D, "IPhysics2D", SlotUse::kExpected, GetIPhysics2D, SetIPhysics2D)
VX_MODULE_SLOT(IRaycast, gIRaycast, "IRaycast", SlotUse::kExpected, GetIRaycast, SetIRaycast)
VX_MODULE_SLOT(IUISystem, gIUISystem, "IUISystem", SlotUse::kOptional, GetIUISystem, SetIUISystem)
VX_MODULE_SLOT(TextRendering::ITextRendering, gITextRendering, "ITextRendering", SlotUse::kExpected, GetITextRendering, SetITextRendering)
VX_MODULE_SLOT(CallbackArray, gBeforeDomainUnloadCallbacks, "BeforeDomainUnloadCallbacks", SlotUse::kExpected, GetBeforeDomainUnloadCallbacks,
               SetBeforeDomainUnloadCallbacks)

#pragma once
// Slots through which the core reaches optional modules: each answers null
// until its module installs itself, and callers take their no-module path then.
// The Get/Set pairs are the modules' API; a module that registers calls its setter
// (null at its clean-up), and tests put fakes in the slots with ScopedSlotInstall.
#include "Runtime/Utilities/Slot.h"

class IAudio;
class IEnlighten;
class IVRDeviceShim;
class IPhysics;
class ISceneData;
class IAnalytics;
class IVideo;
class IIMGUI;
class IAnimation;
class IWind;
class IParticleSystem;
class IPhysics2D;
class IRaycast;
class IUISystem;
namespace TextRendering
{
class ITextRendering;
}
template <typename... Args>
class CallbackArrayBase;
typedef CallbackArrayBase<> CallbackArray;

extern Slot<IAudio> gIAudio;
IAudio* GetIAudio();
void SetIAudio(IAudio* audio);

extern Slot<IEnlighten> gIEnlighten;
IEnlighten* GetIEnlighten();
void SetIEnlighten(IEnlighten* enlighten);

// Nothing in this player installs a VR device.
extern Slot<IVRDeviceShim> gIVRDevice;
IVRDeviceShim* GetIVRDevice();
void SetIVRDevice(IVRDeviceShim* device);

extern Slot<IPhysics> gIPhysics;
IPhysics* GetIPhysics();
void SetIPhysics(IPhysics* physics);

extern Slot<ISceneData> gISceneData;
ISceneData* GetISceneData();
void SetISceneData(ISceneData* sceneData);

extern Slot<IAnalytics> gIAnalytics;
IAnalytics* GetIAnalytics();
void SetIAnalytics(IAnalytics* analytics);

extern Slot<IVideo> gIVideo;
IVideo* GetIVideo();
void SetIVideo(IVideo* video);

extern Slot<IIMGUI> gIIMGUI;
IIMGUI* GetIIMGUI();
void SetIIMGUI(IIMGUI* module);

extern Slot<IAnimation> gIAnimation;
IAnimation* GetIAnimation();
void SetIAnimation(IAnimation* module);

extern Slot<IWind> gIWind;
IWind* GetIWind();
void SetIWind(IWind* module);

extern Slot<IParticleSystem> gIParticleSystem;
IParticleSystem* GetIParticleSystem();
void SetIParticleSystem(IParticleSystem* module);

extern Slot<IPhysics2D> gIPhysics2D;
IPhysics2D* GetIPhysics2D();
void SetIPhysics2D(IPhysics2D* module);

extern Slot<IRaycast> gIRaycast;
IRaycast* GetIRaycast();
void SetIRaycast(IRaycast* module);

// Nothing in this player reads the canvas system through its slot.
extern Slot<IUISystem> gIUISystem;
IUISystem* GetIUISystem();
void SetIUISystem(IUISystem* module);

extern Slot<TextRendering::ITextRendering> gITextRendering;
TextRendering::ITextRendering* GetITextRendering();
void SetITextRendering(TextRendering::ITextRendering* module);

// The engine-wide callbacks run before the scripting domain unloads; null until their registry
// installs them, and work hung on them is skipped then.
extern Slot<CallbackArray> gBeforeDomainUnloadCallbacks;
CallbackArray* GetBeforeDomainUnloadCallbacks();
void SetBeforeDomainUnloadCallbacks(CallbackArray* callbacks);

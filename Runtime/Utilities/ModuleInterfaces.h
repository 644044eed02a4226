#pragma once
// Slots through which the core reaches optional modules: each answers null
// until its module installs itself, and callers take their no-module path then.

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

IAudio* GetIAudio();
void SetIAudio(IAudio* audio);

IEnlighten* GetIEnlighten();
void SetIEnlighten(IEnlighten* enlighten);

// Nothing in this player installs a VR device.
IVRDeviceShim* GetIVRDevice();
void SetIVRDevice(IVRDeviceShim* device);

IPhysics* GetIPhysics();
void SetIPhysics(IPhysics* physics);

ISceneData* GetISceneData();
void SetISceneData(ISceneData* sceneData);

IAnalytics* GetIAnalytics();
void SetIAnalytics(IAnalytics* analytics);

IVideo* GetIVideo();
void SetIVideo(IVideo* video);

IIMGUI* GetIIMGUI();
void SetIIMGUI(IIMGUI* module);

IAnimation* GetIAnimation();
void SetIAnimation(IAnimation* module);

IWind* GetIWind();
void SetIWind(IWind* module);

IParticleSystem* GetIParticleSystem();
void SetIParticleSystem(IParticleSystem* module);

IPhysics2D* GetIPhysics2D();
void SetIPhysics2D(IPhysics2D* module);

IRaycast* GetIRaycast();
void SetIRaycast(IRaycast* module);

// Nothing in this player reads the canvas system through its slot.
IUISystem* GetIUISystem();
void SetIUISystem(IUISystem* module);

TextRendering::ITextRendering* GetITextRendering();
void SetITextRendering(TextRendering::ITextRendering* module);

// The engine-wide callbacks run before the scripting domain unloads; null until their registry
// installs them, and work hung on them is skipped then.
CallbackArray* GetBeforeDomainUnloadCallbacks();
void SetBeforeDomainUnloadCallbacks(CallbackArray* callbacks);

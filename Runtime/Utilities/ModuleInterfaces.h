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

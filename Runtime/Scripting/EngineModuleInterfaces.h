#pragma once
// Slots of the optional modules' interfaces that the core's own slot list lacks: each
// answers null until its module registers, and its readers skip their work then.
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
IUISystem* GetIUISystem();
void SetIUISystem(IUISystem* module);
TextRendering::ITextRendering* GetITextRendering();
void SetITextRendering(TextRendering::ITextRendering* module);

// Four boxes as centre and half-size coordinate vectors (x of the four, y, z), against a list
// of boxes of six floats each (centre x, y, z, half size x, y, z); touching boxes overlap.
bool AnyBoxOverlapsBoxQuad(const float centreX[4], const float centreY[4], const float centreZ[4], const float halfX[4],
                           const float halfY[4], const float halfZ[4], const float* boxes, int boxCount);

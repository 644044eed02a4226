#include "Runtime/Scripting/EngineModuleInterfaces.h"
#include <cmath>

namespace
{
IIMGUI* s_IMGUI = nullptr;
IAnimation* s_Animation = nullptr;
IWind* s_Wind = nullptr;
IParticleSystem* s_ParticleSystem = nullptr;
IPhysics2D* s_Physics2D = nullptr;
IRaycast* s_Raycast = nullptr;
IUISystem* s_UISystem = nullptr;
TextRendering::ITextRendering* s_TextRendering = nullptr;
} // namespace

IIMGUI* GetIIMGUI() { return s_IMGUI; }
void SetIIMGUI(IIMGUI* module) { s_IMGUI = module; }
IAnimation* GetIAnimation() { return s_Animation; }
void SetIAnimation(IAnimation* module) { s_Animation = module; }
IWind* GetIWind() { return s_Wind; }
void SetIWind(IWind* module) { s_Wind = module; }
IParticleSystem* GetIParticleSystem() { return s_ParticleSystem; }
void SetIParticleSystem(IParticleSystem* module) { s_ParticleSystem = module; }
IPhysics2D* GetIPhysics2D() { return s_Physics2D; }
void SetIPhysics2D(IPhysics2D* module) { s_Physics2D = module; }
IRaycast* GetIRaycast() { return s_Raycast; }
void SetIRaycast(IRaycast* module) { s_Raycast = module; }
IUISystem* GetIUISystem() { return s_UISystem; }
void SetIUISystem(IUISystem* module) { s_UISystem = module; }
TextRendering::ITextRendering* GetITextRendering() { return s_TextRendering; }
void SetITextRendering(TextRendering::ITextRendering* module) { s_TextRendering = module; }

bool AnyBoxOverlapsBoxQuad(const float centreX[4], const float centreY[4], const float centreZ[4], const float halfX[4],
                           const float halfY[4], const float halfZ[4], const float* boxes, int boxCount)
{
    for (int b = 0; b < boxCount; ++b)
    {
        const float* box = boxes + 6 * b;
        for (int i = 0; i < 4; ++i)
        {
            if (std::fabs(box[0] - centreX[i]) <= box[3] + halfX[i] && std::fabs(box[1] - centreY[i]) <= box[4] + halfY[i] &&
                std::fabs(box[2] - centreZ[i]) <= box[5] + halfZ[i])
                return true;
        }
    }
    return false;
}

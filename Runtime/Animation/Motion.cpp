#include "Runtime/Animation/Motion.h"

VX_IMPLEMENT_OBJECT(Motion, Motion, kTypeAbstract);

void Motion::CleanupBeforeDestroy()
{
    m_Users.Clear();
    m_Dependents.NotifyAndClearDependents();
    Super::CleanupBeforeDestroy();
}

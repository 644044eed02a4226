#include "Runtime/Scripting/EngineModuleInterfaces.h"
#include <cmath>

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

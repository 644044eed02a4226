#include "Managed/Engine/Input.h"

namespace VexalEngine
{
// Created on first use and kept for the rest of the run; main thread only, so no lock.
Gyroscope* Input::get_gyro()
{
    if (!m_MainGyro)
    {
        Gyroscope* gyro = vexrt::New<Gyroscope>();
        gyro->Ctor(GetGyroInternal());
        m_MainGyro = gyro;
    }
    return m_MainGyro;
}
} // namespace VexalEngine

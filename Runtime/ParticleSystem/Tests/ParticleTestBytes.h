#pragma once
// The particle formats' recurring pieces, laid by hand on the shared byte builder.
#include <initializer_list>
#include "Tests/Fixtures/HandLaidBytes.h"

struct ParticleBytes : HandLaidBytes
{
    ParticleBytes& Floats(std::initializer_list<float> values)
    {
        for (float v : values)
            F32(v);
        return *this;
    }
    ParticleBytes& State(uint16_t mode)
    {
        U16(mode).Align();
        return *this;
    }
    // An AnimationCurve without keys: count 0, clamp before and after, rotation order 4.
    ParticleBytes& EmptyCurve()
    {
        U32(0).U32(2).U32(2).U32(4);
        return *this;
    }
    // A MinMaxCurve: state, scalar, minScalar, two curves without keys.
    ParticleBytes& Curve(uint16_t mode, float scalar, float minScalar) { return State(mode).Floats({scalar, minScalar}).EmptyCurve().EmptyCurve(); }
    // The default gradient: white keys 0 and 1 at times 0 and 65535, the rest zero, blend.
    ParticleBytes& DefaultGradient()
    {
        Floats({1, 1, 1, 1, 1, 1, 1, 1});
        for (int i = 2; i < 8; ++i)
            Floats({0, 0, 0, 0});
        for (int pass = 0; pass < 2; ++pass)
        {
            U16(0).U16(65535);
            for (int i = 2; i < 8; ++i)
                U16(0);
        }
        U32(0).U8(2).U8(2).Align();
        return *this;
    }
    // A MinMaxGradient in mode 0 with white colours and default gradients.
    ParticleBytes& WhiteGradient() { return State(0).Floats({1, 1, 1, 1, 1, 1, 1, 1}).DefaultGradient().DefaultGradient(); }
};

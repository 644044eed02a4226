#pragma once
// The camera's built-in shader values: their indices in the device's built-in block, and the
// two value rules the set-up and clear apply.
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"

// Indices of BuiltinShaderNames.def, checked against the names by the tests.
enum CameraBuiltinIndex : int
{
    kCameraBuiltinWorldSpaceCameraPos = 36,
    kCameraBuiltinProjectionParams = 38,
    kCameraBuiltinScreenParams = 39,
    kCameraBuiltinZBufferParams = 40,
    kCameraBuiltinOrthoParams = 41,
    kCameraBuiltinStereoEyeIndex = 114,
    kCameraBuiltinHalfStereoSeparation = 120,
    kCameraBuiltinWorldToCamera = 4,
    kCameraBuiltinCameraToWorld = 5,
    kCameraBuiltinCameraProjection = 16,
    kCameraBuiltinCameraInvProjection = 17,
};

// With r = far / near and x = 1 - r: (x, r, x / far, r / far); reversed (-x, 1, -x / far, 1 / far).
Vector4f CalculateZBufferParams(float zNear, float zFar, bool reversed);
// sRGB to linear per channel, extended with 1 at 1 and the power 2.2 above; alpha kept.
ColorRGBAf BackgroundToLinear(const ColorRGBAf& color);

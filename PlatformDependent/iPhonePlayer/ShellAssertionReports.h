#pragma once
// Invariants of the shell that only a defect can break: each check stops the process
// with the platform's assertion report (condition, routine, source file, line).
#include <cstdint>

// Buttons tracked per game controller.
constexpr int32_t kJoystickButtonCount = 17;

// Each returns only when the invariant holds.
void CheckAggregatedJoystickButton(int32_t buttonNum);
void CheckOrientationAfterTransform(int32_t rotDeg);
void CheckInitRenderingGLES(int32_t api);
void CheckDisplaySurfaceGLES(int32_t surfaceApi);
void CheckDisplaySurfaceMTL(int32_t surfaceApi);
void CheckGLTextureFromCVTextureCache(int32_t selectedApi);
void CheckMetalTextureFromCVTextureCache(int32_t selectedApi);

// Writes the report to standard error and ends the process.
[[noreturn]] void ReportShellAssertion(const char* condition, const char* routine, const char* file, int line);

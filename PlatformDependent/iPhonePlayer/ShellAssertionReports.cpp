#include "PlatformDependent/iPhonePlayer/ShellAssertionReports.h"
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int32_t kApiGLES2 = 2, kApiGLES3 = 3, kApiMetal = 4;

// Out of the normal path, so the checks stay a compare and a branch.
[[noreturn, gnu::noinline, gnu::cold]] void ReportJoystickButton()
{
    ReportShellAssertion("buttonNum < BTN_COUNT", "ReportAggregatedJoystickButton", "Classes/iPhone_Sensors", 440);
}
[[noreturn, gnu::noinline, gnu::cold]] void ReportOrientation()
{
    ReportShellAssertion("rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180", "OrientationAfterTransform",
                         "Classes/UI/OrientationSupport", 101);
}
[[noreturn, gnu::noinline, gnu::cold]] void ReportInitGLES()
{
    ReportShellAssertion("api == apiOpenGLES2 || api == apiOpenGLES3", "InitRenderingGLES", "Classes/Vexal/GlesHelper", 44);
}
[[noreturn, gnu::noinline, gnu::cold]] void ReportSurfaceGLES()
{
    ReportShellAssertion("_surface->api != apiMetal", "-[DisplayConnection surfaceGLES]", "Classes/Vexal/DisplayManager", 44);
}
[[noreturn, gnu::noinline, gnu::cold]] void ReportSurfaceMTL()
{
    ReportShellAssertion("_surface->api == apiMetal", "-[DisplayConnection surfaceMTL]", "Classes/Vexal/DisplayManager", 46);
}
[[noreturn, gnu::noinline, gnu::cold]] void ReportCVTextureGLES()
{
    ReportShellAssertion("VexalSelectedRenderingAPI() != apiMetal", "GetGLTextureFromCVTextureCache", "Classes/Vexal/CVTextureCache", 122);
}
[[noreturn, gnu::noinline, gnu::cold]] void ReportCVTextureMetal()
{
    ReportShellAssertion("VexalSelectedRenderingAPI() == apiMetal", "GetMetalTextureFromCVTextureCache", "Classes/Vexal/CVTextureCache", 128);
}
} // namespace

void ReportShellAssertion(const char* condition, const char* routine, const char* file, int line)
{
    std::fprintf(stderr, "*** Assertion failure in %s, %s:%d\n*** Condition: %s\n", routine, file, line, condition);
    std::fflush(stderr);
    std::abort();
}

// Checked before the number indexes the per-controller button table, so a bad number
// never reaches it (nor the engine's key state).
void CheckAggregatedJoystickButton(int32_t buttonNum)
{
    if (buttonNum < 0 || buttonNum >= kJoystickButtonCount)
        ReportJoystickButton();
}

void CheckOrientationAfterTransform(int32_t rotDeg)
{
    if (!(rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180))
        ReportOrientation();
}

void CheckInitRenderingGLES(int32_t api)
{
    if (!(api == kApiGLES2 || api == kApiGLES3))
        ReportInitGLES();
}

void CheckDisplaySurfaceGLES(int32_t surfaceApi)
{
    if (surfaceApi == kApiMetal)
        ReportSurfaceGLES();
}

void CheckDisplaySurfaceMTL(int32_t surfaceApi)
{
    if (surfaceApi != kApiMetal)
        ReportSurfaceMTL();
}

void CheckGLTextureFromCVTextureCache(int32_t selectedApi)
{
    if (selectedApi == kApiMetal)
        ReportCVTextureGLES();
}

void CheckMetalTextureFromCVTextureCache(int32_t selectedApi)
{
    if (selectedApi != kApiMetal)
        ReportCVTextureMetal();
}

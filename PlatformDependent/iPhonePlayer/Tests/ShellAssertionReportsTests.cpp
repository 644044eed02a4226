#include <gtest/gtest.h>
#include "PlatformDependent/iPhonePlayer/ShellAssertionReports.h"

namespace
{
TEST(ShellAssertionReportsDeathTest, ViolatedInvariantsStopWithTheirReport)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        void (*check)(int32_t);
        int32_t bad;
        const char* report;
    };
    const Case cases[] = {
        {&CheckAggregatedJoystickButton, 17, "ReportAggregatedJoystickButton, Classes/iPhone_Sensors:440\n\\*\\*\\* Condition: buttonNum < BTN_COUNT"},
        {&CheckAggregatedJoystickButton, -1, "buttonNum < BTN_COUNT"},
        {&CheckOrientationAfterTransform, 45, "OrientationAfterTransform, Classes/UI/OrientationSupport:101"},
        {&CheckInitRenderingGLES, 4, "InitRenderingGLES, Classes/Vexal/GlesHelper:44"},
        {&CheckDisplaySurfaceGLES, 4, "surfaceGLES\\], Classes/Vexal/DisplayManager:44"},
        {&CheckDisplaySurfaceMTL, 2, "surfaceMTL\\], Classes/Vexal/DisplayManager:46"},
        {&CheckGLTextureFromCVTextureCache, 4, "GetGLTextureFromCVTextureCache, Classes/Vexal/CVTextureCache:122"},
        {&CheckMetalTextureFromCVTextureCache, 3, "GetMetalTextureFromCVTextureCache, Classes/Vexal/CVTextureCache:128"},
    };
    for (const Case& c : cases)
        EXPECT_DEATH(c.check(c.bad), c.report);
}

TEST(ShellAssertionReports, HoldingInvariantsReturn)
{
    CheckAggregatedJoystickButton(0);
    CheckAggregatedJoystickButton(16);
    for (int32_t deg : {0, 90, -90, 180, -180})
        CheckOrientationAfterTransform(deg);
    CheckInitRenderingGLES(2);
    CheckInitRenderingGLES(3);
    CheckDisplaySurfaceGLES(3);
    CheckDisplaySurfaceMTL(4);
    CheckGLTextureFromCVTextureCache(2);
    CheckMetalTextureFromCVTextureCache(4);
    SUCCEED(); // reaching here is the result: a failed check would have ended the process
}
} // namespace

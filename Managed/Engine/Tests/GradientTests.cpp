#include <gtest/gtest.h>
#include "Host/ManagedRuntime/CoreLib/Cloneable.h"
#include "Managed/Engine/LightsAndLines.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"

using namespace VexalEngine;

namespace
{
// A gradient over a made-up engine pointer; it releases nothing when collected.
Gradient* Over(uintptr_t pointer)
{
    auto* gradient = vexrt::New<Gradient>();
    gradient->m_Ptr = reinterpret_cast<void*>(pointer);
    vexrt::GC::SuppressFinalize(gradient);
    return gradient;
}
} // namespace

TEST(ManagedGradient, EqualityNeedsAGradientOfTheSameClassAndSameEngineGradientsAreEqual)
{
    Gradient* a = Over(0x1000);
    Gradient* sameEngineGradient = Over(0x1000);
    EXPECT_FALSE(a->Equals(static_cast<vexrt::Object*>(nullptr)));
    EXPECT_FALSE(a->Equals(static_cast<Gradient*>(nullptr)));
    EXPECT_TRUE(a->Equals(static_cast<vexrt::Object*>(a)));
    EXPECT_TRUE(a->Equals(static_cast<vexrt::Object*>(sameEngineGradient)));
    EXPECT_TRUE(a->Equals(sameEngineGradient));
    // Another class never compares, whatever its contents.
    EXPECT_FALSE(a->Equals(vexrt::NewStringUTF8("gradient")));
    // The hash folds the engine gradient's address.
    EXPECT_EQ(a->GetHashCode(), 0x1000);
    EXPECT_EQ(Over(0x0000000200000001u)->GetHashCode(), 3);
}

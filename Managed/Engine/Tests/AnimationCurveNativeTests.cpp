#include <gtest/gtest.h>
#include <cmath>
#include "Managed/Engine/AnimationCurve.h"
#include "Managed/Engine/Tests/GameObjectTestSupport.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"
#include "Runtime/Export/AnimationCurveScripting.h"

using namespace managedtests;
namespace curve = AnimationCurveScripting;

namespace
{
using VexalEngine::KeyframeArray;
using ManagedCurve = VexalEngine::AnimationCurve;
using ManagedKey = VexalEngine::Keyframe;

// The engine's own curve behind a managed curve object, called as the wrappers would.
class AnimationCurveNativeTest : public ::testing::Test
{
protected:
    // Key arrays handed back need the scripting manager, which knows the managed key class.
    static void SetUpTestSuite() { StartEngineForGameObjects(); }
    void TearDown() override
    {
        if (managed)
            curve::Internal_Destroy(managed->m_Ptr);
    }
    ManagedCurve* Create(std::initializer_list<ManagedKey> keys)
    {
        KeyframeArray* array = KeyframeArray::New(int32_t(keys.size()));
        int i = 0;
        for (const ManagedKey& k : keys)
            array->Elements()[i++] = k;
        managed = vexrt::New<ManagedCurve>();
        managed->m_Ptr = curve::Internal_Create(reinterpret_cast<ScriptingArrayPtr>(array));
        return managed;
    }
    ManagedCurve* managed = nullptr;
};

TEST_F(AnimationCurveNativeTest, KeysAreSortedNonFiniteOnesDroppedAndEvaluated)
{
    ManagedCurve* c = Create({ManagedKey::Make(2, 1, 0.5f, 0), ManagedKey::Make(std::nanf(""), 3), ManagedKey::Make(0, 0, 0, 0.5f)});
    EXPECT_EQ(curve::get_length(c), 2);
    ::Keyframe first{};
    curve::GetKey_Injected(c, 0, &first);
    EXPECT_EQ(first.time, 0.0f);
    EXPECT_FLOAT_EQ(curve::Evaluate(c, 1.0f), 0.5f); // the straight line of slope 0.5

    KeyframeArray* keys = nullptr;
    vexrt::Exception* e = RaisedBy([&] { keys = reinterpret_cast<KeyframeArray*>(curve::GetKeys(c)); });
    ASSERT_EQ(e, nullptr) << ClassNameOf(e) << ": " << MessageOf(e);
    ASSERT_EQ(keys->Length(), 2u);
    EXPECT_EQ(keys->Elements()[1].m_Time, 2.0f);
    EXPECT_EQ(ClassNameOf(keys), "VexalEngine.Keyframe[]");
}

TEST_F(AnimationCurveNativeTest, AddKeyRefusesATakenTimeAndGetKeyChecksItsIndex)
{
    ManagedCurve* c = Create({ManagedKey::Make(0, 0), ManagedKey::Make(1, 1)});
    ::Keyframe taken{};
    taken.time = 1.0f;
    EXPECT_EQ(curve::AddKey_Internal_Injected(c, &taken), -1);
    taken.time = 0.5f;
    EXPECT_EQ(curve::AddKey_Internal_Injected(c, &taken), 1);
    EXPECT_EQ(curve::get_length(c), 3);

    ::Keyframe out{};
    vexrt::Exception* e = RaisedBy([&] { curve::GetKey_Injected(c, 3, &out); });
    EXPECT_EQ(ClassNameOf(e), "System.IndexOutOfRangeException");
    EXPECT_EQ(MessageOf(e), "GetKey");
    EXPECT_FLOAT_EQ(out.inWeight, 1.0f / 3.0f); // the default key was written first
}

TEST_F(AnimationCurveNativeTest, WrapModesConvertAndAMissingCurveIsRefused)
{
    ManagedCurve* c = Create({});
    const int32_t cases[][2] = {{1, 8}, {2, 2}, {4, 4}, {0, 0}};
    for (const auto& m : cases)
    {
        curve::set_preWrapMode(c, m[0]);
        EXPECT_EQ(curve::get_preWrapMode(c), m[1]) << m[0];
    }
    auto* empty = vexrt::New<ManagedCurve>();
    vexrt::Exception* e = RaisedBy([&] { curve::get_length(empty); });
    EXPECT_EQ(ClassNameOf(e), "System.ArgumentNullException");
    EXPECT_TRUE(curve::Internal_Equals(c, c->m_Ptr));
    EXPECT_FALSE(curve::Internal_Equals(c, nullptr));
}
} // namespace

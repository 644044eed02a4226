#include <gtest/gtest.h>
#include <functional>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Export/ScreenBindings.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Tests/Fixtures/BindingsTestAssembly.h"
#include "Tests/Fixtures/BindingsTestSupport.h"

namespace
{
using namespace bindingtests;

ScriptingObjectPtr NewEngineObject(void* native)
{
    auto* wrapper = vexrt::New<EngineObject>();
    wrapper->m_CachedPtr = native;
    return wrapper;
}

class BindingHelpersTest : public testing::Test
{
protected:
    void SetUp() override { GetBindingsTestMonoManager(); }
};

TEST_F(BindingHelpersTest, ReceiverAndArgumentChecksRaiseTheBoundaryExceptions)
{
    int native = 0;
    ScriptingObjectPtr alive = NewEngineObject(&native);
    ScriptingObjectPtr destroyed = NewEngineObject(nullptr);
    auto* emptyHandle = vexrt::New<Gradient>();

    EXPECT_EQ(RequireNativeObject<int>(alive), &native);
    EXPECT_EQ(RaisedBy([&] { RequireNativeObject(alive); }), nullptr);

    struct Case
    {
        const char* what;
        std::function<void()> call;
        const char* exceptionClass;
        const char* paramName;
    };
    const Case cases[] = {
        {"destroyed receiver", [&] { RequireNativeObject(destroyed); }, "System.NullReferenceException", ""},
        {"null receiver", [&] { RequireNativeObject(nullptr); }, "System.NullReferenceException", ""},
        {"zero handle", [&] { RequireNativeHandle<void>(emptyHandle); }, "System.ArgumentNullException", "_vexal_self"},
        {"null handle object", [&] { RequireNativeHandle<void>(nullptr); }, "System.ArgumentNullException", "_vexal_self"},
        {"required argument", [&] { RequireNativeArgument(destroyed, "parent"); }, "System.ArgumentNullException", "parent"},
    };
    for (const Case& c : cases)
    {
        vexrt::Exception* e = RaisedBy(c.call);
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_EQ(ExceptionClassName(e), c.exceptionClass) << c.what;
        EXPECT_EQ(ExceptionParamName(e), c.paramName) << c.what;
        if (std::string(c.exceptionClass) == "System.NullReferenceException")
        {
            EXPECT_EQ(ExceptionMessage(e), "") << c.what;
        }
    }
    EXPECT_EQ(GetNativeObjectOrNull(destroyed), nullptr);
}

TEST_F(BindingHelpersTest, SlotExceptionIsRaisedOnlyWhenSet)
{
    EXPECT_EQ(RaisedBy([] { RaiseIfSet(nullptr); }), nullptr);
    ScriptingExceptionPtr slot = Scripting::CreateArgumentException("bad %d", 7);
    vexrt::Exception* e = RaisedBy([&] { RaiseIfSet(slot); });
    EXPECT_EQ(e, reinterpret_cast<vexrt::Exception*>(slot));
    EXPECT_EQ(ExceptionMessage(e), "bad 7");
}

TEST_F(BindingHelpersTest, BooleanBytesAnyNonZeroIsTrue)
{
    const ScriptingBool bytes[] = {0, 1, 2, 0x80, 0xff};
    const bool expected[] = {false, true, true, true, true};
    for (size_t i = 0; i < std::size(bytes); ++i)
        EXPECT_EQ(ScriptingBoolToBool(bytes[i]), expected[i]) << int(bytes[i]);
}

TEST_F(BindingHelpersTest, StringArgumentsConvertOnceAndNullReadsEmpty)
{
    ICallStringUTF8 none(nullptr);
    EXPECT_TRUE(none.IsNull());
    EXPECT_STREQ(none.c_str(), "");

    ScriptingStringPtr managed = ScriptingStringFromUTF8("h\xC3\xA9llo");
    ICallStringUTF8 text(managed);
    const core::string& first = text.EnsureConverted();
    EXPECT_STREQ(first.c_str(), "h\xC3\xA9llo");
    EXPECT_EQ(&text.EnsureConverted(), &first);

    core::string target("previous");
    AssignICallString(target, nullptr);
    EXPECT_STREQ(target.c_str(), "");
    AssignICallString(target, managed);
    EXPECT_STREQ(target.c_str(), "h\xC3\xA9llo");

    EXPECT_EQ(ScriptingStringNewFromCString(nullptr), nullptr);
    EXPECT_EQ(ScriptingStringToCoreString(ScriptingStringNewFromCString("abc")), core::string("abc"));
}

ScriptingArrayPtr NewVector3Array(std::initializer_list<Vector3f> values)
{
    ScriptingArrayPtr array = ScriptingArrayNew(reinterpret_cast<ScriptingClassPtr>(vexrt::ClassOf<Vector3>()), sizeof(Vector3f), uint32_t(values.size()));
    std::memcpy(ScriptingArrayElementPtr(array, 0, sizeof(Vector3f)), values.begin(), values.size() * sizeof(Vector3f));
    return array;
}

TEST_F(BindingHelpersTest, ViewsReferToManagedElementsInPlaceAndNeverFreeThem)
{
    ScriptingArrayPtr array = NewVector3Array({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    {
        dynamic_array<Vector3f> view(kMemTempAlloc);
        view.push_back(Vector3f(0, 0, 0)); // an owned buffer first: taking the view frees it
        MakeVector3ArrayView(array, view);
        EXPECT_EQ(view.size(), 3u);
        EXPECT_EQ(view.capacity(), 3u);
        EXPECT_FALSE(view.owns_data()); // capacity word 3 * 2 + 1
        EXPECT_EQ(view.data(), ScriptingArrayElementPtr(array, 0, sizeof(Vector3f)));
    }
    // The view is gone; the managed elements are untouched.
    EXPECT_EQ(static_cast<Vector3f*>(ScriptingArrayElementPtr(array, 2, sizeof(Vector3f)))->z, 9.0f);

    ScriptingArrayView<Vector3f> empty(nullptr);
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.data(), nullptr);

    float values[4] = {1, 2, 3, 4};
    dynamic_array<float> floats(kMemTempAlloc);
    floats.resize_initialized(10);
    MakeFloatRangeView(floats, values + 1, values + 3);
    EXPECT_EQ(floats.size(), 2u);
    EXPECT_EQ(floats.data(), values + 1);
    EXPECT_FALSE(floats.owns_data());
}

TEST_F(BindingHelpersTest, PlainArraysToScriptingCopyEveryElementOrRefuseAMissingClass)
{
    dynamic_array<::Keyframe> keys(kMemTempAlloc);
    ScriptingArrayPtr none = KeyframeArrayToScripting(keys);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(GetScriptingArraySize(none), 0);

    keys.resize_initialized(2);
    keys[0].time = 0.5f;
    keys[1].value = 3.0f;
    keys[1].weightedMode = 3;
    ScriptingArrayPtr two = KeyframeArrayToScripting(keys);
    ASSERT_EQ(GetScriptingArraySize(two), 2);
    EXPECT_EQ(ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(two)),
              ScriptingArrayClassGet(reinterpret_cast<ScriptingClassPtr>(vexrt::ClassOf<bindingtests::Keyframe>()), 1));
    EXPECT_EQ(std::memcmp(ScriptingArrayElementPtr(two, 0, sizeof(::Keyframe)), keys.data(), 2 * sizeof(::Keyframe)), 0);

    // Reading a managed key array back gives the same keys in place.
    dynamic_array<::Keyframe> view(kMemDynamicArray);
    KeyframeArrayFromScripting(two, view);
    EXPECT_EQ(view.size(), 2u);
    EXPECT_EQ(view[1].weightedMode, 3);

    // This core module has no Resolution class.
    CapturedBindingLog log;
    dynamic_array<Resolution> modes(kMemTempAlloc);
    vexrt::Exception* e = RaisedBy([&] { ResolutionArrayToScripting(modes); });
    EXPECT_EQ(ExceptionClassName(e), "System.ArgumentException");
    EXPECT_EQ(ExceptionMessage(e), "Cannot unmarshal. No scripting class type for element!");
    EXPECT_EQ(log.Count("Unable to find type [VexalEngine.CoreModule.dll]VexalEngine.Resolution"), 1);
}

TEST_F(BindingHelpersTest, StringVectorsBecomeManagedStringArrays)
{
    dynamic_array<core::string> strings(kMemTempAlloc);
    ScriptingArrayPtr empty = StringVectorToScriptingArray(strings);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GetScriptingArraySize(empty), 0);

    strings.push_back(core::string("short"));
    strings.push_back(core::string("a string long enough to leave any inline buffer behind"));
    strings.push_back(core::string(""));
    ScriptingArrayPtr array = StringVectorToScriptingArray(strings);
    ASSERT_EQ(GetScriptingArraySize(array), 3);
    for (int i = 0; i < 3; ++i)
    {
        auto s = static_cast<ScriptingStringPtr>(*ScriptingArrayElementPtrOf<void*>(array, i));
        EXPECT_EQ(ScriptingStringToCoreString(s), strings[i]) << i;
    }
}

TEST_F(BindingHelpersTest, ObjectArraysGoNativeAndComeBackInPlace)
{
    GameObject* go = CreateObjectFromCode<GameObject>();
    ScriptingObjectPtr goWrapper = Scripting::ConnectScriptingWrapperToObject(vexrt::New<EngineObject>(), go);
    ScriptingObjectPtr destroyed = NewEngineObject(nullptr);

    auto* managed = vexrt::ArrayOf<vexrt::Object*>::New(4);
    managed->Elements()[0] = static_cast<vexrt::Object*>(goWrapper);
    managed->Elements()[1] = static_cast<vexrt::Object*>(destroyed);
    managed->Elements()[2] = nullptr;
    managed->Elements()[3] = static_cast<vexrt::Object*>(destroyed);
    auto* array = reinterpret_cast<ScriptingArrayPtr>(managed);

    dynamic_array<::Object*> natives(kMemTempAlloc);
    ScriptingObjectArrayToNative(array, natives);
    ASSERT_EQ(natives.size(), 4u);
    EXPECT_EQ(natives[0], go);
    EXPECT_EQ(natives[1], nullptr);
    EXPECT_EQ(natives[2], nullptr);

    // The engine shortens the list to two, swapped: elements beyond keep their values.
    {
        ScriptingOutArray<::Object*> out(array);
        ASSERT_EQ(out.Get().size(), 4u);
        out.Get().resize_uninitialized(2);
        out.Get()[0] = nullptr;
        out.Get()[1] = go;
    }
    EXPECT_EQ(managed->Elements()[0], nullptr);
    EXPECT_EQ(managed->Elements()[1], goWrapper);
    EXPECT_EQ(managed->Elements()[3], destroyed);
    DestroyObjectHighLevel(go);
}

TEST_F(BindingHelpersTest, Vector3OutArrayCopiesTheEngineResultOverTheManagedElements)
{
    ScriptingArrayPtr array = NewVector3Array({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
    {
        ScriptingOutArray<Vector3f> out(array);
        ASSERT_EQ(out.Get().size(), 3u);
        EXPECT_EQ(out.Get()[2].x, 3.0f); // pre-filled from the managed array
        out.Get()[0] = Vector3f(9, 8, 7);
        out.Get().push_back(Vector3f(5, 5, 5)); // longer than the managed array: never written past it
        EXPECT_EQ(static_cast<Vector3f*>(ScriptingArrayElementPtr(array, 0, sizeof(Vector3f)))[0].x, 1.0f) << "not before the binding returns";
    }
    auto* v = static_cast<Vector3f*>(ScriptingArrayElementPtr(array, 0, sizeof(Vector3f)));
    EXPECT_EQ(v[0].y, 8.0f);
    EXPECT_EQ(v[2].x, 3.0f);

    // A binding that raises the slot's exception does so after the copy-back; one that raises
    // from inside leaves the managed elements alone.
    auto bindingWithSlot = [&] {
        ScriptingExceptionPtr slot = nullptr;
        {
            ScriptingOutArray<Vector3f> out(array);
            out.Get()[1] = Vector3f(6, 6, 6);
            slot = CreateNullReferenceExceptionForBinding();
        }
        RaiseIfSet(slot);
    };
    EXPECT_NE(RaisedBy(bindingWithSlot), nullptr);
    EXPECT_EQ(v[1].x, 6.0f);
    auto bindingRaisingInside = [&] {
        ScriptingOutArray<Vector3f> out(array);
        out.Get()[1] = Vector3f(4, 4, 4);
        RaiseNullReferenceExceptionForBinding();
    };
    EXPECT_NE(RaisedBy(bindingRaisingInside), nullptr);
    EXPECT_EQ(v[1].x, 6.0f);
}

TEST_F(BindingHelpersTest, StructWriteBackTurnsBothNativePointersIntoWrappers)
{
    GameObject* go = CreateObjectFromCode<GameObject>();
    ScriptingObjectPtr goWrapper = Scripting::ConnectScriptingWrapperToObject(vexrt::New<EngineObject>(), go);
    struct DrawArgs
    {
        void* texture;
        float rect[4];
        void* material;
    };
    DrawArgs managed{goWrapper, {1, 2, 3, 4}, nullptr};
    {
        ScriptingStructWriteBack<DrawArgs> record(&managed, offsetof(DrawArgs, texture), offsetof(DrawArgs, material));
        EXPECT_EQ(record.Get().texture, go); // the engine sees native objects
        record.Get().rect[2] = 30;
        record.Get().material = go;
        record.Get().texture = nullptr;
    }
    EXPECT_EQ(managed.texture, nullptr);
    EXPECT_EQ(managed.material, goWrapper);
    EXPECT_EQ(managed.rect[2], 30.0f);
    DestroyObjectHighLevel(go);
}
} // namespace

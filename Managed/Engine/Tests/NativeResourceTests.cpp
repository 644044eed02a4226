#include <gtest/gtest.h>
#include <mutex>
#include "Managed/Engine/AnimationCurve.h"
#include "Managed/Engine/Compute.h"
#include "Managed/Engine/Cubemap.h"
#include "Managed/Engine/CullingGroup.h"
#include "Managed/Engine/Tests/RenderingTestSupport.h"
#include "Runtime/Export/MathBindings.h"

using namespace managedtests;
using namespace VexalEngine;
using Vexal::Collections::LowLevel::Unsafe::UnsafeUtility;

namespace
{
using VexalEngine::AnimationCurve;
using VexalEngine::Keyframe;
int gNative = 0;
bool gCreateSucceeds = true;
std::string F(float v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%g", double(v));
    return b;
}
void Record(std::string s) { Journal().push_back(std::move(s)); }
std::string ParamOf(vexrt::Exception* e)
{
    return e && vexrt::IsSubclassOf(e->GetClass(), vexrt::ClassOf<vexrt::ArgumentException>()) ? Utf8(static_cast<vexrt::ArgumentException*>(e)->get_ParamName())
                                                                                               : "not an argument error";
}
std::string Handle(const void* p) { return p ? "handle" : "0"; }
void* HandleOf(ScriptingObjectPtr o) { return *reinterpret_cast<void**>(static_cast<char*>(o) + 16); }

// Curves
std::vector<VexalEngine::Keyframe> gCreatedKeys; // the keys the last create call received
void* CurveCreate(ScriptingArrayPtr keys)
{
    Record("Internal_Create(" + (keys ? std::to_string(GetScriptingArrayLength(keys)) : std::string("null")) + ")");
    gCreatedKeys.clear();
    if (keys)
        for (VexalEngine::Keyframe k : *reinterpret_cast<KeyframeArray*>(keys))
            gCreatedKeys.push_back(k);
    return &gNative;
}
void CurveDestroy(void* h) { Record("Internal_Destroy(" + Handle(h) + ")"); }
ScriptingBool CurveEquals(ScriptingObjectPtr, void* other)
{
    Record("Internal_Equals(" + Handle(other) + ")");
    return 0;
}
void CurveGetKey(ScriptingObjectPtr, int32_t index, ::Keyframe* key)
{
    Record("GetKey_Injected(" + std::to_string(index) + ")");
    key->time = float(index);
}
int32_t CurveAddKey(ScriptingObjectPtr, const ::Keyframe* key)
{
    Record("AddKey_Internal_Injected(" + F(key->time) + "," + F(key->value) + ")");
    return 3;
}
// Compute
void* InitBuffer(int32_t count, int32_t stride, int32_t type)
{
    Record("InitBuffer(" + std::to_string(count) + "," + std::to_string(stride) + "," + std::to_string(type) + ")");
    return &gNative;
}
void DestroyBuffer(ScriptingObjectPtr self) { Record("DestroyBuffer(" + Handle(HandleOf(self)) + ")"); }
void SetData(ScriptingObjectPtr, ScriptingArrayPtr data, int32_t managedStart, int32_t start, int32_t count, int32_t size)
{
    Record("InternalSetData(" + Handle(data) + "," + std::to_string(managedStart) + "," + std::to_string(start) + "," + std::to_string(count) + "," +
           std::to_string(size) + ")");
}
int32_t PropertyToID(ScriptingStringPtr name)
{
    Record("PropertyToID(" + Utf8(FromScripting(name)) + ")");
    return 77;
}
void SetVector(ScriptingObjectPtr, int32_t id, const Vector4f* v)
{
    Record("SetVector_Injected(" + std::to_string(id) + "," + F(v->x) + " " + F(v->y) + " " + F(v->z) + " " + F(v->w) + ")");
}
void SetTexture(ScriptingObjectPtr, int32_t kernel, int32_t id, ScriptingObjectPtr texture, int32_t mip)
{
    Record("SetTexture(" + std::to_string(kernel) + "," + std::to_string(id) + "," + Handle(texture) + "," + std::to_string(mip) + ")");
}
void SetBuffer(ScriptingObjectPtr, int32_t kernel, int32_t id, ScriptingObjectPtr buffer)
{
    Record("SetBuffer(" + std::to_string(kernel) + "," + std::to_string(id) + "," + Handle(buffer) + ")");
}
// Cube maps
ScriptingBool CubemapCreate(ScriptingObjectPtr self, int32_t width, int32_t format, int32_t flags, void* native)
{
    Record("Cubemap::Internal_CreateImpl(" + Handle(self) + "," + std::to_string(width) + "," + std::to_string(format) + "," + std::to_string(flags) + "," +
           Handle(native) + ")");
    return gCreateSucceeds;
}
ScriptingBool CubemapArrayCreate(ScriptingObjectPtr, int32_t size, int32_t count, int32_t format, int32_t flags)
{
    Record("CubemapArray::Internal_CreateImpl(" + std::to_string(size) + "," + std::to_string(count) + "," + std::to_string(format) + "," +
           std::to_string(flags) + ")");
    return gCreateSucceeds;
}
// Culling groups
void CullingDispose(ScriptingObjectPtr self) { Record("DisposeInternal(" + Handle(HandleOf(self)) + ")"); }
void CullingFinalizerFailure(ScriptingObjectPtr) { Record("FinalizerFailure"); }

class NativeResourceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        InstallRenderingFakes();
        static std::once_flag once;
        std::call_once(once, [] {
            vexrt::RegisterInternalCall("VexalEngine.AnimationCurve::Internal_Create", &CurveCreate);
            vexrt::RegisterInternalCall("VexalEngine.AnimationCurve::Internal_Destroy", &CurveDestroy);
            vexrt::RegisterInternalCall("VexalEngine.AnimationCurve::Internal_Equals", &CurveEquals);
            vexrt::RegisterInternalCall("VexalEngine.AnimationCurve::GetKey_Injected", &CurveGetKey);
            vexrt::RegisterInternalCall("VexalEngine.AnimationCurve::AddKey_Internal_Injected", &CurveAddKey);
            vexrt::RegisterInternalCall("VexalEngine.ComputeBuffer::InitBuffer", &InitBuffer);
            vexrt::RegisterInternalCall("VexalEngine.ComputeBuffer::DestroyBuffer", &DestroyBuffer);
            vexrt::RegisterInternalCall("VexalEngine.ComputeBuffer::InternalSetData", &SetData);
            vexrt::RegisterInternalCall("VexalEngine.Shader::PropertyToID", &PropertyToID);
            vexrt::RegisterInternalCall("VexalEngine.ComputeShader::SetVector_Injected", &SetVector);
            vexrt::RegisterInternalCall("VexalEngine.ComputeShader::SetTexture", &SetTexture);
            vexrt::RegisterInternalCall("VexalEngine.ComputeShader::SetBuffer", &SetBuffer);
            vexrt::RegisterInternalCall("VexalEngine.Cubemap::Internal_CreateImpl", &CubemapCreate);
            vexrt::RegisterInternalCall("VexalEngine.CubemapArray::Internal_CreateImpl", &CubemapArrayCreate);
            vexrt::RegisterInternalCall("VexalEngine.CullingGroup::DisposeInternal", &CullingDispose);
            vexrt::RegisterInternalCall("VexalEngine.CullingGroup::FinalizerFailure", &CullingFinalizerFailure);
            // The engine's own size and blittability answers.
            vexrt::RegisterInternalCall("Vexal.Collections.LowLevel.Unsafe.UnsafeUtility::SizeOf", &UnsafeUtilityBindings::SizeOf);
            vexrt::RegisterInternalCall("Vexal.Collections.LowLevel.Unsafe.UnsafeUtility::IsBlittable", &UnsafeUtilityBindings::IsBlittable);
        });
    }
    void SetUp() override
    {
        Journal().clear();
        gCreateSucceeds = true;
    }
};

std::string KeyText(const VexalEngine::Keyframe& k)
{
    return F(k.m_Time) + "/" + F(k.m_Value) + "/" + F(k.m_InTangent) + "/" + F(k.m_OutTangent) + "/" + std::to_string(k.m_WeightedMode) + "/" +
           F(k.m_InWeight) + "/" + F(k.m_OutWeight);
}

TEST_F(NativeResourceTest, CurveFactoriesBuildOneOrTwoKeys)
{
    struct Case
    {
        bool linear;
        float t0, v0, t1, v1;
        const char* keys;
    };
    const Case cases[] = {
        {true, 0, 0, 2, 1, "0/0/0/0.5/0/0/0 2/1/0.5/0/0/0/0"},
        {true, 1, 3, 1, 5, "1/3/0/0/0/0/0"}, // equal times: one key
        {false, 0, 0, 2, 1, "0/0/0/0/0/0/0 2/1/0/0/0/0/0"},
        {false, 4, 1, 4, 9, "4/1/0/0/0/0/0"},
    };
    for (const Case& c : cases)
    {
        AnimationCurve* curve = c.linear ? AnimationCurve::Linear(c.t0, c.v0, c.t1, c.v1) : AnimationCurve::EaseInOut(c.t0, c.v0, c.t1, c.v1);
        EXPECT_EQ(curve->m_Ptr, &gNative);
        std::string keys;
        for (const VexalEngine::Keyframe& k : gCreatedKeys)
            keys += (keys.empty() ? "" : " ") + KeyText(k);
        EXPECT_EQ(keys, c.keys) << c.linear << " " << c.t0 << " " << c.t1;
    }
    AnimationCurve::Make(nullptr);
    EXPECT_EQ(Journal().back(), "Internal_Create(null)");
}

TEST_F(NativeResourceTest, CurveKeysCrossByAddressAndTheHandleIsReleasedOnFinalize)
{
    AnimationCurve* curve = AnimationCurve::Make(KeyframeArray::New(0));
    TakeJournal();
    EXPECT_EQ(curve->AddKey(VexalEngine::Keyframe::Make(1.5f, 2.0f)), 3);
    EXPECT_EQ(curve->get_Item(4).m_Time, 4.0f);
    EXPECT_EQ(curve->GetKey(2).m_Value, 0.0f); // written nothing but the time: the rest is zero
    curve->Finalize();
    EXPECT_EQ(TakeJournal(), "AddKey_Internal_Injected(1.5,2); GetKey_Injected(4); GetKey_Injected(2); Internal_Destroy(handle)");
    EXPECT_EQ(curve->m_Ptr, nullptr);
    curve->Finalize(); // a second run releases nothing twice
    EXPECT_EQ(TakeJournal(), "");
    vexrt::Exception* e = RaisedBy([&] { curve->Evaluate(0.5f); });
    EXPECT_EQ(MessageOf(e), "VexalEngine.AnimationCurve::Evaluate(System.Single)");
}

TEST_F(NativeResourceTest, CurveEqualityAsksTheEngineOnlyForDistinctHandles)
{
    AnimationCurve* a = AnimationCurve::Make(nullptr);
    AnimationCurve* sameHandle = AnimationCurve::Make(nullptr);
    AnimationCurve* other = AnimationCurve::Make(nullptr);
    int otherNative = 0;
    other->m_Ptr = &otherNative;
    TakeJournal();
    EXPECT_TRUE(a->Equals(static_cast<vexrt::Object*>(a)));
    EXPECT_TRUE(a->Equals(sameHandle));
    EXPECT_FALSE(a->Equals(static_cast<vexrt::Object*>(nullptr)));
    EXPECT_FALSE(a->Equals(static_cast<vexrt::Object*>(vexrt::New<ComputeBuffer>())));
    EXPECT_EQ(TakeJournal(), "");
    EXPECT_FALSE(a->Equals(static_cast<vexrt::Object*>(other)));
    EXPECT_EQ(TakeJournal(), "Internal_Equals(handle)");
    EXPECT_EQ(a->GetHashCode(), sameHandle->GetHashCode());
}

TEST_F(NativeResourceTest, ComputeBufferChecksItsSizeAndReleasesOnce)
{
    EXPECT_EQ(ParamOf(RaisedBy([] { ComputeBuffer::Make(0, 4); })), "count");
    EXPECT_EQ(ParamOf(RaisedBy([] { ComputeBuffer::Make(1, 0); })), "stride");
    EXPECT_EQ(TakeJournal(), ""); // nothing created
    ComputeBuffer* buffer = ComputeBuffer::Make(1, 4);
    EXPECT_EQ(TakeJournal(), "InitBuffer(1,4,0)");

    buffer->Release();
    EXPECT_EQ(buffer->m_Ptr, nullptr);
    buffer->Finalize(); // released: the finaliser finds nothing to report
    buffer->Dispose();  // twice is harmless: the native side ignores a zero handle
    EXPECT_EQ(TakeJournal(), "DestroyBuffer(handle); DestroyBuffer(0)");

    // Collected while still holding its buffer: only a warning, no release from the collector.
    ComputeBuffer* leaked = ComputeBuffer::Make(2, 8);
    TakeJournal();
    leaked->Finalize();
    EXPECT_EQ(leaked->m_Ptr, nullptr);
    EXPECT_EQ(TakeJournal(),
              "Internal_Log(2,GarbageCollector disposing of ComputeBuffer. Please use ComputeBuffer.Release() or .Dispose() to manually release the "
              "buffer.,null)");
}

// A value type with a reference inside: not blittable, and the reason names the field.
#define VX_MEMBERS_Tagged(F, S, M, X) \
    F(int32_t, id, FieldAttr::Public) \
    F(vexrt::String*, tag, FieldAttr::Public)
struct Tagged
{
    VX_STRUCT(Tagged, "ResourceTests", "Tagged", "ResourceTests.dll", TypeAttr::Public)
};

TEST_F(NativeResourceTest, SetDataSendsBlittableArraysWholeAndExplainsTheOthers)
{
    ComputeBuffer* buffer = ComputeBuffer::Make(4, 4);
    TakeJournal();
    vexrt::Exception* first = RaisedBy([&] { buffer->SetData(vexrt::ArrayOf<int32_t>::New(3)); });
    ASSERT_EQ(first, nullptr) << ClassNameOf(first) << " " << MessageOf(first);
    EXPECT_EQ(TakeJournal(), "InternalSetData(handle,0,0,3,4)");
    first = RaisedBy([&] { buffer->SetData(vexrt::ArrayOf<Vector4>::New(2)); });
    ASSERT_EQ(first, nullptr) << ClassNameOf(first) << " " << MessageOf(first);
    EXPECT_EQ(TakeJournal(), "InternalSetData(handle,0,0,2,16)");

    EXPECT_EQ(ParamOf(RaisedBy([&] { buffer->SetData(nullptr); })), "data");
    vexrt::Exception* e = RaisedBy([&] { buffer->SetData(vexrt::ArrayOf<ComputeBuffer*>::New(1)); });
    EXPECT_EQ(ClassNameOf(e), "System.ArgumentException");
    EXPECT_EQ(MessageOf(e), "Array passed to ComputeBuffer.SetData(array) must be blittable.\nComputeBuffer is not blittable because it is not of value type "
                            "(VexalEngine.ComputeBuffer)\n");
    e = RaisedBy([&] { buffer->SetData(vexrt::ArrayOf<Tagged>::New(1)); });
    EXPECT_EQ(MessageOf(e), "Array passed to ComputeBuffer.SetData(array) must be blittable.\nTagged.tag is not blittable because it is not of value type "
                            "(System.String)\n");
    EXPECT_EQ(TakeJournal(), "");
}

TEST_F(NativeResourceTest, ComputeShaderNamesBecomePropertyIds)
{
    auto* shader = vexrt::New<ComputeShader>();
    shader->SetVector(vexrt::NewStringUTF8("_Tint"), Vector4{1, 2, 3, 4});
    shader->SetTexture(2, vexrt::NewStringUTF8("_Source"), nullptr);
    shader->SetBuffer(1, vexrt::NewStringUTF8("_Points"), ComputeBuffer::Make(1, 4));
    EXPECT_EQ(TakeJournal(), "PropertyToID(_Tint); SetVector_Injected(77,1 2 3 4); PropertyToID(_Source); SetTexture(2,77,0,0); InitBuffer(1,4,0); "
                             "PropertyToID(_Points); SetBuffer(1,77,handle)");
}

TEST_F(NativeResourceTest, CubemapsCheckTheirFormatBeforeCreating)
{
    auto* cube = vexrt::New<Cubemap>();
    cube->Ctor(64, TextureFormat::RGBA32, true);
    EXPECT_EQ(TakeJournal(), "GetGraphicsFormat_Native_TextureFormat(4,0); Cubemap::Internal_CreateImpl(handle,64,104,1,0)");

    // Unsupported compressed formats are decompressed: a warning, and the cube map is made.
    vexrt::New<Cubemap>()->Ctor(32, TextureFormat(10), false);
    EXPECT_EQ(TakeJournal(), "Internal_Log(2,'10' is not supported on this platform. Decompressing texture.,obj); GetGraphicsFormat_Native_TextureFormat(10,0); "
                             "Cubemap::Internal_CreateImpl(handle,32,110,0,0)");
    // Other unsupported formats: an error and no native texture.
    vexrt::New<Cubemap>()->Ctor(32, TextureFormat::RGB24, false);
    EXPECT_EQ(TakeJournal(), "Internal_Log(0,Texture creation failed. 'RGB24' is not supported on this platform.,obj)");
    vexrt::New<Cubemap>()->Ctor(16, GraphicsFormat(99), TextureCreationFlags::MipChain);
    EXPECT_EQ(TakeJournal(), "Internal_Log(0,Texture creation failed. '99' is not supported for Sample usage on this platform.,obj)");
    vexrt::New<Cubemap>()->Ctor(16, GraphicsFormat(8), TextureCreationFlags::MipChain);
    EXPECT_EQ(TakeJournal(), "Cubemap::Internal_CreateImpl(handle,16,8,1,0)");

    // Arrays take sRGB exactly when not linear.
    vexrt::New<CubemapArray>()->Ctor(8, 3, TextureFormat::RGBA32, false);
    vexrt::New<CubemapArray>()->Ctor(8, 3, TextureFormat::RGBA32, true, true);
    EXPECT_EQ(TakeJournal(), "GetGraphicsFormat_Native_TextureFormat(4,1); CubemapArray::Internal_CreateImpl(8,3,1104,0); "
                             "GetGraphicsFormat_Native_TextureFormat(4,0); CubemapArray::Internal_CreateImpl(8,3,104,1)");

    gCreateSucceeds = false;
    vexrt::Exception* e = RaisedBy([] { vexrt::New<CubemapArray>()->Ctor(8, 1, GraphicsFormat(8), TextureCreationFlags::None); });
    EXPECT_EQ(ClassNameOf(e), "VexalEngine.VexalException");
    EXPECT_EQ(MessageOf(e), "Failed to create texture because of invalid parameters.");
}

// Records which events reached it; the second one also empties the group's handler.
#define VX_MEMBERS_EventSink(F, S, M, X) F(CullingGroup*, group, FieldAttr::Public)
class EventSink : public vexrt::Object
{
    VX_CLASS(EventSink, vexrt::Object, "ResourceTests", "EventSink", "ResourceTests.dll", TypeAttr::Public)
    void OnChanged(CullingGroupEvent e)
    {
        int32_t index;
        std::memcpy(&index, &e, sizeof index);
        Journal().push_back("event " + std::to_string(index));
        if (index == 11 && group)
            group->stateChangedHandler = nullptr;
    }
};

TEST_F(NativeResourceTest, CullingGroupDeliversEachRecordAndRereadsItsHandler)
{
    auto* group = vexrt::New<CullingGroup>();
    group->m_Ptr = &gNative;
    uint8_t records[3][8] = {};
    for (int i = 0; i < 3; ++i)
        records[i][0] = uint8_t(10 + i);

    CullingGroup::SendEvents(group, records, 3); // no handler: nothing
    auto* sink = vexrt::New<EventSink>();
    group->stateChangedHandler = CullingGroupStateChanged::Bind<&EventSink::OnChanged>(sink);
    CullingGroup::SendEvents(group, records, 0);
    CullingGroup::SendEvents(group, records, 2);
    EXPECT_EQ(TakeJournal(), "event 10; event 11");

    sink->group = group; // event 11 empties the field: the third call finds nothing to call
    vexrt::Exception* e = RaisedBy([&] { CullingGroup::SendEvents(group, records, 3); });
    EXPECT_EQ(ClassNameOf(e), "System.NullReferenceException");
    EXPECT_EQ(TakeJournal(), "event 10; event 11");
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { CullingGroup::SendEvents(nullptr, records, 1); })), "System.NullReferenceException");

    group->Finalize(); // not disposed: the native side reports it
    group->Dispose();
    group->Finalize(); // disposed: nothing
    EXPECT_EQ(TakeJournal(), "FinalizerFailure; DisposeInternal(handle)");
    EXPECT_EQ(group->m_Ptr, nullptr);
}
} // namespace

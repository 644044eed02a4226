#include "Managed/Game/Tests/GameFakeEngine.h"
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/ParticleSystem/ParticleSystem.h"
#include "Managed/Engine/Physics2D/Physics2D.h"
#include "Managed/Engine/SceneManagement.h"
#include "Managed/Engine/Screen.h"
#include "Managed/Engine/YieldInstructions.h"
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Runtime/Export/MathBindings.h"
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include "Managed/Game/Tests/GameSchemaSupport.h"
#include "Tests/Fixtures/TemporaryFolder.h"

namespace gametests
{
namespace
{
std::string Utf8(ScriptingStringPtr s)
{
    const auto* text = reinterpret_cast<const vexrt::String*>(s);
    if (!text)
        return "null";
    std::string out(size_t(text->Length()) * 3 + 1, '\0');
    vexrt::StringToUTF8(text, out.data(), out.size());
    out.resize(std::strlen(out.c_str()));
    return out;
}

// What a stand-in object or transform stands for; anything else stands for itself.
const void* Key(const void* object)
{
    auto found = Fake().aliases.find(object);
    return found == Fake().aliases.end() ? object : found->second;
}
std::string& NameOfKey(const void* object) { return Fake().names[Key(object)]; }
bool IsA(const void* object, vexrt::Class* klass) { return vexrt::Type::IsInstanceOfType(klass, static_cast<vexrt::Object*>(const_cast<void*>(object))); }
// The object a component sits on, made as its stand-in when the test placed it on none.
vexrt::Object* ObjectFor(ScriptingObjectPtr self)
{
    if (IsA(self, vexrt::ClassOf<VexalEngine::GameObject>()))
        return static_cast<vexrt::Object*>(self);
    auto found = Fake().gameObjects.find(self);
    if (found != Fake().gameObjects.end())
        return found->second;
    auto* object = vexrt::New<VexalEngine::GameObject>();
    object->m_CachedPtr = reinterpret_cast<void*>(uintptr_t(0x1000));
    Fake().aliases[object] = self;
    Fake().gameObjects[self] = object;
    Fake().aliases[TransformOfObject(object)] = self;
    return object;
}

ScriptingStringPtr DataPath() { return VexalEngine::ToScripting(vexrt::NewStringUTF8(Fake().dataPath.c_str())); }
int32_t SystemLanguage() { return Fake().systemLanguage; }
void Log(int32_t type, ScriptingStringPtr message, ScriptingObjectPtr) { Fake().logs.emplace_back(type, Utf8(message)); }
void LogException(ScriptingObjectPtr exception, ScriptingObjectPtr)
{
    Fake().logs.emplace_back(4, Utf8(VexalEngine::ToScripting(static_cast<vexrt::Exception*>(exception)->get_Message())));
}
void DontDestroy(ScriptingObjectPtr) { Fake().calls.push_back("DontDestroyOnLoad"); }
void Destroy(ScriptingObjectPtr, float) { Fake().calls.push_back("Destroy"); }
ScriptingObjectPtr GameObjectOf(ScriptingObjectPtr self) { return ObjectFor(self); }
ScriptingBool MixerSet(ScriptingObjectPtr, ScriptingStringPtr name, float value)
{
    Fake().mixer[Utf8(name)] = value;
    return 1;
}
ScriptingBool MixerGet(ScriptingObjectPtr, ScriptingStringPtr name, float* value)
{
    auto found = Fake().mixer.find(Utf8(name));
    if (found == Fake().mixer.end())
        return 0;
    *value = found->second;
    return 1;
}
ScriptingObjectPtr FromJson(ScriptingStringPtr, ScriptingObjectPtr, ScriptingObjectPtr) { return Fake().jsonResult; }
void Get2D(Vector2f* g) { *g = Vector2f(Fake().gravity2D[0], Fake().gravity2D[1]); }
void Set2D(const Vector2f* g)
{
    Fake().gravity2D[0] = g->x;
    Fake().gravity2D[1] = g->y;
    Fake().calls.push_back("set 2D gravity");
}
void Get3D(Vector3f* g) { *g = Vector3f(Fake().gravity3D[0], Fake().gravity3D[1], Fake().gravity3D[2]); }
void Set3D(const Vector3f* g)
{
    Fake().gravity3D[0] = g->x;
    Fake().gravity3D[1] = g->y;
    Fake().gravity3D[2] = g->z;
}
float DeltaTime() { return Fake().deltaTime; }
float Volume(ScriptingObjectPtr self) { return Fake().sources[self].volume; }
void SetVolume(ScriptingObjectPtr self, float v) { Fake().sources[self].volume = v; }
float SourceTime(ScriptingObjectPtr self) { return Fake().sources[self].time; }
void Spectrum(ScriptingObjectPtr self, ScriptingArrayPtr samples, int32_t, int32_t)
{
    auto* array = reinterpret_cast<vexrt::ArrayOf<float>*>(samples);
    const std::vector<float>& values = Fake().sources[self].spectrum;
    for (uint32_t i = 0; i < array->Length(); ++i)
        array->Elements()[i] = i < values.size() ? values[i] : 0.0f;
}
ScriptingObjectPtr ClipOf(ScriptingObjectPtr self) { return Fake().sources[self].clip; }
void SetClip(ScriptingObjectPtr self, ScriptingObjectPtr clip) { Fake().sources[self].clip = static_cast<vexrt::Object*>(clip); }
float ClipLength(ScriptingObjectPtr clip) { return Fake().clipLengths[clip]; }
double DspTime() { return Fake().dspTime; }
void InvokeDelayed(ScriptingObjectPtr self, ScriptingStringPtr method, float time, float rate)
{
    char text[64];
    std::snprintf(text, sizeof text, " %g %g", double(time), double(rate));
    Fake().calls.push_back("InvokeDelayed " + Utf8(method) + text);
    Fake().invoking.insert(self);
}
ScriptingBool IsInvoking(ScriptingObjectPtr self, ScriptingStringPtr) { return Fake().invoking.count(self) ? 1 : 0; }
void SetTime(ScriptingObjectPtr self, float t) { Fake().sources[self].time = t; }
ScriptingBool IsPlaying(ScriptingObjectPtr self) { return Fake().sources[self].playing ? 1 : 0; }
void Pause(ScriptingObjectPtr self)
{
    Fake().calls.push_back("Pause " + NameOfKey(self));
    Fake().sources[self].playing = false;
}
void StopSource(ScriptingObjectPtr self)
{
    Fake().calls.push_back("Stop " + NameOfKey(self));
    Fake().sources[self].playing = false;
}
std::string Seconds(double t)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", t);
    return text;
}
void PlayScheduled(ScriptingObjectPtr self, double t) { Fake().calls.push_back("PlayScheduled " + NameOfKey(self) + " " + Seconds(t)); }
void EndScheduled(ScriptingObjectPtr self, double t) { Fake().calls.push_back("SetScheduledEndTime " + NameOfKey(self) + " " + Seconds(t)); }
void Play(ScriptingObjectPtr self, uint64_t delay)
{
    Fake().calls.push_back("Play " + NameOfKey(self) + " " + std::to_string(delay));
    Fake().sources[self].playing = true;
}
void SetLoop(ScriptingObjectPtr self, ScriptingBool loop) { Fake().calls.push_back("set_loop " + NameOfKey(self) + " " + std::to_string(loop)); }
ScriptingStringPtr NameOf(ScriptingObjectPtr self)
{
    return VexalEngine::ToScripting(vexrt::NewStringUTF8(NameOfKey(self).c_str()));
}
void SetName(ScriptingObjectPtr self, ScriptingStringPtr name) { Fake().names[Key(self)] = Utf8(name); }
// The one component a test placed on the object, when it is of the type asked for.
void FindComponent(ScriptingObjectPtr self, ScriptingObjectPtr type, void* slotEnd)
{
    auto found = Fake().components.find(Key(self));
    vexrt::Object* component = found == Fake().components.end() ? nullptr : found->second;
    vexrt::Class* wanted = type ? vexrt::ClassFromTypeObject(static_cast<vexrt::Object*>(type)) : nullptr;
    if (component && wanted && !IsA(component, wanted))
        component = nullptr;
    // Then the components added to the object, for objects that carry several.
    if (!component && wanted)
        for (vexrt::Object* added : Fake().attached[Key(self)])
            if (IsA(added, wanted))
            {
                component = added;
                break;
            }
    reinterpret_cast<vexrt::Object**>(slotEnd)[-1] = component;
}
ScriptingObjectPtr NoTexture(ScriptingObjectPtr) { return nullptr; }
int32_t LinePositionCount(ScriptingObjectPtr self) { return int32_t(Fake().linePositions[self].size() / 3); }
void SetLinePositionCount(ScriptingObjectPtr self, int32_t count) { Fake().linePositions[self].resize(size_t(count) * 3); }
void SetLinePositions(ScriptingObjectPtr self, ScriptingArrayPtr positions)
{
    auto* array = reinterpret_cast<vexrt::ArrayOf<VexalEngine::Vector3>*>(positions);
    std::vector<float>& kept = Fake().linePositions[self];
    for (uint32_t i = 0; i < array->Length() && i * 3 < kept.size(); ++i)
        std::copy(&array->Elements()[i].x, &array->Elements()[i].x + 3, kept.begin() + i * 3);
}
int32_t GetLinePositions(ScriptingObjectPtr self, ScriptingArrayPtr positions)
{
    auto* array = reinterpret_cast<vexrt::ArrayOf<VexalEngine::Vector3>*>(positions);
    const std::vector<float>& kept = Fake().linePositions[self];
    uint32_t i = 0;
    for (; i < array->Length() && i * 3 < kept.size(); ++i)
        array->Elements()[i] = VexalEngine::Vector3{kept[i * 3], kept[i * 3 + 1], kept[i * 3 + 2]};
    return int32_t(i);
}
void SetEdgePoints(ScriptingObjectPtr self, ScriptingArrayPtr points)
{
    auto* array = reinterpret_cast<vexrt::ArrayOf<VexalEngine::Vector2>*>(points);
    std::vector<float>& kept = Fake().edgePoints[self];
    kept.clear();
    for (uint32_t i = 0; i < array->Length(); ++i)
        kept.insert(kept.end(), {array->Elements()[i].x, array->Elements()[i].y});
}
void EmitParticles(ScriptingObjectPtr self, int32_t count) { Fake().calls.push_back("Emit " + NameOfKey(self) + " " + std::to_string(count)); }
void SetEmission(ScriptingObjectPtr self, ScriptingBool on) { Fake().calls.push_back("Emission " + NameOfKey(self) + " " + std::to_string(on)); }
void SetStartLifetime(ScriptingObjectPtr self, float multiplier) { Fake().calls.push_back("StartLifetime " + NameOfKey(self) + " " + Seconds(multiplier)); }
int32_t RandomInt(int32_t min, int32_t max)
{
    Fake().calls.push_back("Random " + std::to_string(min) + " " + std::to_string(max));
    return Fake().randomInt;
}
void SetCursorVisible(ScriptingBool on) { Fake().calls.push_back("Cursor " + std::to_string(on)); }
void PlayParticles(ScriptingObjectPtr self, ScriptingBool withChildren) { Fake().calls.push_back("Play " + NameOfKey(self) + " " + std::to_string(withChildren)); }
void SetVelocityY(ScriptingObjectPtr self, const ::ScriptingMinMaxCurve* curve)
{
    const auto* managed = reinterpret_cast<const VexalEngine::ParticleSystemMinMaxCurve*>(curve);
    const std::string value = managed->mode == VexalEngine::ParticleSystemMinMaxCurve::kConstant ? Seconds(managed->constantMax) : "curve";
    Fake().calls.push_back("VelocityY " + NameOfKey(self) + " " + value);
}
void Ignore(ScriptingObjectPtr, ScriptingBool) {}
// The layers of a fresh project: "Default" 0, "Ignore Raycast" 2; others none.
int32_t LayerOfName(ScriptingStringPtr name)
{
    const std::string text = Utf8(name);
    return text == "Default" ? 0 : text == "Ignore Raycast" ? 2
                                                            : -1;
}
void SetLayer(ScriptingObjectPtr self, int32_t layer) { Fake().calls.push_back("Layer " + NameOfKey(self) + " " + std::to_string(layer)); }
ScriptingArrayPtr ScreenModes()
{
    auto* modes = vexrt::ArrayOf<VexalEngine::Resolution>::New(int32_t(Fake().screenModes.size()));
    for (size_t i = 0; i < Fake().screenModes.size(); ++i)
        std::memcpy(&modes->Elements()[i], Fake().screenModes[i].data(), sizeof(VexalEngine::Resolution));
    return reinterpret_cast<ScriptingArrayPtr>(modes);
}
// The native record: width, height and refresh rate, as the screen reports them.
void CurrentMode(::Resolution* mode) { std::memcpy(mode, Fake().currentMode.data(), sizeof(Fake().currentMode)); }
ScriptingBool FullScreen() { return Fake().fullScreen ? 1 : 0; }
void SetFullScreen(ScriptingBool on)
{
    Fake().fullScreen = on != 0;
    Fake().calls.push_back("set_fullScreen " + std::to_string(on));
}
void SetResolution(int32_t width, int32_t height, int32_t mode, int32_t rate)
{
    Fake().calls.push_back("SetResolution " + std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(mode) + " " + std::to_string(rate));
}
void PlayOneShot(ScriptingObjectPtr self, ScriptingObjectPtr, float scale)
{
    char text[32];
    std::snprintf(text, sizeof text, " at %g", double(scale));
    Fake().calls.push_back("PlayOneShot " + NameOfKey(self) + text);
}
ScriptingObjectPtr TransformOf(ScriptingObjectPtr self)
{
    if (IsA(self, vexrt::ClassOf<VexalEngine::Transform>()))
        return self;
    return TransformOfObject(ObjectFor(self));
}
ScriptingObjectPtr ObjectTransform(ScriptingObjectPtr self) { return TransformOfObject(self); }
void CreateGameObject(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    static_cast<VexalEngine::Object*>(static_cast<vexrt::Object*>(self))->m_CachedPtr = reinterpret_cast<void*>(uintptr_t(0x1000));
    NameOfKey(self) = Utf8(name);
}
ScriptingObjectPtr AddComponentOfType(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    vexrt::Exception* exception = nullptr;
    auto* component = static_cast<VexalEngine::Object*>(vexrt::NewObjectWithConstructor(vexrt::ClassFromTypeObject(static_cast<vexrt::Object*>(type)), &exception));
    component->m_CachedPtr = reinterpret_cast<void*>(uintptr_t(0x1000));
    Fake().gameObjects[component] = static_cast<vexrt::Object*>(self);
    Fake().components[self] = component;
    Fake().attached[self].push_back(component);
    return component;
}
ScriptingArrayPtr ComponentsOf(ScriptingObjectPtr self, ScriptingObjectPtr type, ScriptingBool, ScriptingBool, ScriptingBool, ScriptingBool, ScriptingObjectPtr)
{
    vexrt::Class* klass = vexrt::ClassFromTypeObject(static_cast<vexrt::Object*>(type));
    std::vector<vexrt::Object*> found;
    for (vexrt::Object* component : Fake().attached[ObjectFor(self)])
        if (vexrt::Type::IsInstanceOfType(klass, component))
            found.push_back(component);
    auto* array = vexrt::ArrayOf<vexrt::Object*>::New(uint32_t(found.size()));
    std::copy(found.begin(), found.end(), array->Elements());
    return reinterpret_cast<ScriptingArrayPtr>(array);
}
void DestroyNow(ScriptingObjectPtr self, ScriptingBool)
{
    Fake().calls.push_back("DestroyImmediate");
    for (auto& entry : Fake().attached)
        entry.second.erase(std::remove(entry.second.begin(), entry.second.end(), static_cast<vexrt::Object*>(self)), entry.second.end());
    static_cast<VexalEngine::Object*>(static_cast<vexrt::Object*>(self))->m_CachedPtr = nullptr;
}
void* NewCommandBuffer() { return reinterpret_cast<void*>(uintptr_t(0x2000)); }
void NameCommandBuffer(ScriptingObjectPtr self, ScriptingStringPtr name) { NameOfKey(self) = Utf8(name); }
void ClearCommandBuffer(ScriptingObjectPtr self) { Fake().calls.push_back("Clear " + NameOfKey(self)); }
void ReleaseCommandBuffer(ScriptingObjectPtr self) { Fake().calls.push_back("Release " + NameOfKey(self)); }
void AttachCommandBuffer(ScriptingObjectPtr, int32_t evt, ScriptingObjectPtr buffer)
{
    Fake().calls.push_back("AddCommandBuffer " + std::to_string(evt) + " " + Fake().names[buffer]);
}
void DetachCommandBuffer(ScriptingObjectPtr, int32_t evt, ScriptingObjectPtr buffer)
{
    Fake().calls.push_back("RemoveCommandBuffer " + std::to_string(evt) + " " + Fake().names[buffer]);
}
void SetHideFlags(ScriptingObjectPtr, int32_t) {}
// The "random" point in the unit circle is always (0.6, -0.8).
void UnitCircle(Vector2f* point) { *point = Vector2f(0.6f, -0.8f); }
ScriptingBool ActiveSelf(ScriptingObjectPtr self)
{
    auto found = Fake().active.find(self);
    return found == Fake().active.end() || found->second;
}
ScriptingBool ActiveInHierarchy(ScriptingObjectPtr self) { return ActiveSelf(self) && !Fake().inactiveHierarchy.count(self); }
ScriptingBool CompareTagOf(ScriptingObjectPtr self, ScriptingStringPtr tag) { return Fake().tags[GameObjectOf(self)] == Utf8(tag); }
ScriptingStringPtr TagOf(ScriptingObjectPtr self) { return VexalEngine::ToScripting(vexrt::NewStringUTF8(Fake().tags[GameObjectOf(self)].c_str())); }
ScriptingBool Enabled(ScriptingObjectPtr self) { return Fake().enabled[self]; }
// No behaviour of the fakes is in a live canvas: the UI's widgets keep their state and queue no rebuilds.
ScriptingBool InNoLiveCanvas(ScriptingObjectPtr) { return false; }
void NoProfilerMarker(ScriptingStringPtr, ScriptingObjectPtr) {}
void SetConnectedAnchor(ScriptingObjectPtr self, const Vector2f* v) { Fake().anchors[self] = {v->x, v->y}; }
void SetConnectedBody(ScriptingObjectPtr self, ScriptingObjectPtr body) { Fake().connectedBodies[self] = static_cast<vexrt::Object*>(body); }
void ColliderBounds(ScriptingObjectPtr self, ::Bounds2D* out)
{
    std::vector<float>& b = Fake().bounds[self];
    b.resize(4, 0.0f);
    auto* bounds = reinterpret_cast<VexalEngine::Bounds*>(out);
    *bounds = VexalEngine::Bounds{};
    bounds->m_Center = VexalEngine::Vector3{b[0], b[1], 0.0f};
    bounds->m_Extents = VexalEngine::Vector3{b[2], b[3], 0.0f};
}
float TimeScale() { return Fake().timeScale; }
void SetTimeScale(float value) { Fake().timeScale = value; }
ScriptingObjectPtr ParentOf(ScriptingObjectPtr self)
{
    auto found = Fake().parents.find(self);
    return found == Fake().parents.end() ? nullptr : found->second;
}
void SpriteColour(ScriptingObjectPtr self, ColorRGBAf* rgba)
{
    const auto& colour = Fake().spriteColours[self];
    *rgba = ColorRGBAf(colour[0], colour[1], colour[2], colour[3]);
}
void SetSpriteColour(ScriptingObjectPtr self, const ColorRGBAf* rgba) { Fake().spriteColours[self] = {rgba->r, rgba->g, rgba->b, rgba->a}; }
ScriptingBool MouseDown(int32_t button) { return button == 0 && Fake().mouseDown ? 1 : 0; }
ScriptingBool KeyDown(int32_t key) { return Fake().keysDown.count(key) ? 1 : 0; }
void MousePosition(Vector3f* position) { *position = Vector3f(Fake().mousePosition[0], Fake().mousePosition[1], 0.0f); }
int32_t ScreenWidth() { return Fake().screenWidth; }
ScriptingArrayPtr FindObjects(ScriptingObjectPtr) { return reinterpret_cast<ScriptingArrayPtr>(Fake().foundObjects); }
int32_t Platform() { return Fake().platform; }
ScriptingBool ApplicationPlaying() { return 1; }
void SetOrthographicSize(ScriptingObjectPtr self, float size) { Fake().orthographicSizes[self] = size; }
void SetBackground(ScriptingObjectPtr self, const ColorRGBAf* rgba) { Fake().backgrounds[self] = {rgba->r, rgba->g, rgba->b, rgba->a}; }
void Copy(const float* from, float* to, int count) { std::copy(from, from + count, to); }
void GetPosition(ScriptingObjectPtr self, Vector3f* v) { Copy(Fake().poses[Key(self)].position, v->GetPtr(), 3); }
void SetPosition(ScriptingObjectPtr self, const Vector3f* v) { Copy(v->GetPtr(), Fake().poses[Key(self)].position, 3); }
void GetLocalPosition(ScriptingObjectPtr self, Vector3f* v) { Copy(Fake().poses[Key(self)].localPosition, v->GetPtr(), 3); }
void SetLocalPosition(ScriptingObjectPtr self, const Vector3f* v) { Copy(v->GetPtr(), Fake().poses[Key(self)].localPosition, 3); }
void GetLocalScale(ScriptingObjectPtr self, Vector3f* v) { Copy(Fake().poses[Key(self)].localScale, v->GetPtr(), 3); }
void SetLocalScale(ScriptingObjectPtr self, const Vector3f* v) { Copy(v->GetPtr(), Fake().poses[Key(self)].localScale, 3); }
void GetRotation(ScriptingObjectPtr self, Quaternionf* q) { Copy(Fake().poses[Key(self)].rotation, q->GetPtr(), 4); }
// A turn of a parent carries its children's world placement around the parent's position.
void TurnChildren(const void* parent, const Quaternionf& turn, const float* pivot)
{
    for (const auto& [child, itsParent] : Fake().parents)
    {
        if (Key(itsParent) != Key(parent))
            continue;
        FakePose& pose = Fake().poses[Key(child)];
        const Quaternionf offset(pose.position[0] - pivot[0], pose.position[1] - pivot[1], pose.position[2] - pivot[2], 0.0f);
        const Quaternionf turned = turn * offset * Conjugate(turn);
        for (int i = 0; i < 3; ++i)
            pose.position[i] = pivot[i] + turned[i];
        const Quaternionf rotation = turn * Quaternionf(pose.rotation[0], pose.rotation[1], pose.rotation[2], pose.rotation[3]);
        Copy(rotation.GetPtr(), pose.rotation, 4);
        TurnChildren(child, turn, pivot);
    }
}
void SetRotation(ScriptingObjectPtr self, const Quaternionf* q)
{
    FakePose& pose = Fake().poses[Key(self)];
    const Quaternionf old(pose.rotation[0], pose.rotation[1], pose.rotation[2], pose.rotation[3]);
    Copy(q->GetPtr(), pose.rotation, 4);
    TurnChildren(self, *q * Conjugate(old), pose.position);
}
float FixedDeltaTime() { return Fake().fixedDeltaTime; }
int32_t FrameCount() { return Fake().frameCount; }
ScriptingObjectPtr CloneWithParent(ScriptingObjectPtr original, ScriptingObjectPtr parent, ScriptingBool worldSpace)
{
    if (Fake().cloneObjects)
    {
        VexalEngine::GameObject* clone = MakeGameObject((NameOfKey(original) + "(Clone)").c_str(), Fake().tags[original].c_str());
        if (parent)
            Fake().parents[TransformOfObject(clone)] = static_cast<vexrt::Object*>(parent);
        // The original's looked-up component comes along as a fresh one of its class.
        auto found = Fake().components.find(Key(original));
        if (found != Fake().components.end() && found->second)
        {
            vexrt::Exception* failure = nullptr;
            auto* component = static_cast<VexalEngine::Object*>(vexrt::NewObjectWithConstructor(found->second->GetClass(), &failure));
            component->m_CachedPtr = reinterpret_cast<void*>(uintptr_t(0x1000));
            Fake().gameObjects[component] = clone;
            Fake().components[clone] = component;
            Fake().attached[clone].push_back(component); // still found once the pool adds its member
        }
        return clone;
    }
    Fake().calls.push_back("Instantiate " + NameOfKey(original) + (parent ? " under " + NameOfKey(parent) : "") + (worldSpace ? " in world space" : ""));
    return original;
}
// Property IDs stand for their names: an index into the names seen so far.
std::vector<std::string>& PropertyNames()
{
    static std::vector<std::string> names;
    return names;
}
int32_t PropertyToID(ScriptingStringPtr name)
{
    std::vector<std::string>& names = PropertyNames();
    auto found = std::find(names.begin(), names.end(), Utf8(name));
    if (found != names.end())
        return int32_t(found - names.begin());
    names.push_back(Utf8(name));
    return int32_t(names.size() - 1);
}
ScriptingObjectPtr MaterialOf(ScriptingObjectPtr renderer) { return Fake().materials[renderer]; }
void SetColour(ScriptingObjectPtr self, int32_t id, const ColorRGBAf* c)
{
    Fake().colours[{self, PropertyNames()[size_t(id)]}] = {c->r, c->g, c->b, c->a};
}
void GetColour(ScriptingObjectPtr self, int32_t id, ColorRGBAf* c)
{
    std::vector<float>& v = Fake().colours[{self, PropertyNames()[size_t(id)]}];
    v.resize(4, 0.0f);
    *c = ColorRGBAf(v[0], v[1], v[2], v[3]);
}
void SetActive(ScriptingObjectPtr self, ScriptingBool active)
{
    Fake().calls.push_back("SetActive " + NameOfKey(self) + " " + std::to_string(active));
    Fake().active[self] = active != 0;
}
ScriptingBool IsScriptBehaviour(ScriptingObjectPtr) { return 1; }
// Routines are stepped by the test; a handle holds its routine where the engine keeps its own.
ScriptingObjectPtr StartRoutine(ScriptingObjectPtr, ScriptingObjectPtr routine)
{
    Fake().calls.push_back("StartCoroutine");
    auto* handle = vexrt::New<VexalEngine::Coroutine>();
    handle->m_Ptr = routine;
    Fake().lastRoutine = static_cast<vexrt::Object*>(routine);
    return handle;
}
void StopRoutine(ScriptingObjectPtr, ScriptingObjectPtr handle)
{
    const void* routine = static_cast<VexalEngine::Coroutine*>(handle)->m_Ptr;
    Fake().calls.push_back(routine == Fake().lastRoutine ? "StopCoroutine newest" : "StopCoroutine older");
}
void ReleaseRoutine(void*) {}
void BodyVelocity(ScriptingObjectPtr self, Vector2f* v) { *v = Vector2f(Fake().bodies[self].velocity[0], Fake().bodies[self].velocity[1]); }
void SetBodyVelocity(ScriptingObjectPtr self, const Vector2f* v)
{
    Fake().bodies[self].velocity[0] = v->x;
    Fake().bodies[self].velocity[1] = v->y;
}
float BodyDrag(ScriptingObjectPtr self) { return Fake().bodies[self].drag; }
void SetBodyDrag(ScriptingObjectPtr self, float drag) { Fake().bodies[self].drag = drag; }
float BodyGravityScale(ScriptingObjectPtr self) { return Fake().bodies[self].gravityScale; }
void SetBodyGravityScale(ScriptingObjectPtr self, float scale) { Fake().bodies[self].gravityScale = scale; }
int32_t BodyType(ScriptingObjectPtr self) { return Fake().bodies[self].bodyType; }
void SetBodyType(ScriptingObjectPtr self, int32_t type) { Fake().bodies[self].bodyType = type; }
void SetFreezeRotation(ScriptingObjectPtr self, ScriptingBool freeze) { Fake().bodies[self].freezeRotation = freeze != 0; }
void AddForce(ScriptingObjectPtr self, const Vector2f* force, int32_t mode)
{
    FakeBody& body = Fake().bodies[self];
    char text[48];
    std::snprintf(text, sizeof text, "%g %g", double(force->x), double(force->y));
    body.impulses.push_back(text);
    if (mode == 1) // an impulse on a body of mass 1
    {
        body.velocity[0] += force->x;
        body.velocity[1] += force->y;
    }
}
void DefaultScene(int32_t* handle) { *handle = 1; }
ScriptingBool QueriesHitTriggers() { return 1; }

// The nearest face of a box of the mask that the ray crosses within the distance.
void Raycast(const int32_t*, const Vector2f* origin, const Vector2f* direction, float distance, const ::ContactFilter2D* nativeFilter, ::RaycastHit2D* nativeHit)
{
    const auto* filter = reinterpret_cast<const VexalEngine::ContactFilter2D*>(nativeFilter);
    auto* hit = reinterpret_cast<VexalEngine::RaycastHit2D*>(nativeHit);
    *hit = VexalEngine::RaycastHit2D{};
    const RayBoxHit found = CastRayAtBoxes(Fake().world, origin->x, origin->y, direction->x, direction->y, distance, filter->m_LayerMask.m_Mask);
    if (found.box < 0)
        return;
    const FakeBox& box = Fake().world[size_t(found.box)];
    const bool overridden = box.normal[0] != 0.0f || box.normal[1] != 0.0f;
    hit->normal = overridden ? VexalEngine::Vector2{box.normal[0], box.normal[1]} : VexalEngine::Vector2{found.normalX, found.normalY};
    hit->point = VexalEngine::Vector2{origin->x + direction->x * found.distance, origin->y + direction->y * found.distance};
    hit->centroid = hit->point;
    hit->distance = found.distance;
    hit->fraction = distance > 0.0f ? found.distance / distance : 0.0f;
    hit->collider = found.box + 1;
}
ScriptingObjectPtr FindByInstanceID(int32_t id)
{
    auto* list = static_cast<vexrt::List<vexrt::Object*>*>(Fake().colliders);
    return list && id >= 1 && id <= list->get_Count() ? list->get_Item(id - 1) : nullptr;
}
ScriptingObjectPtr CloneSingle(ScriptingObjectPtr original) { return CloneWithParent(original, nullptr, false); }
ScriptingObjectPtr InstantiateAt(ScriptingObjectPtr original, const Vector3f* position, const Quaternionf*)
{
    char text[64];
    std::snprintf(text, sizeof text, " at %.3f %.3f", double(position->x), double(position->y));
    Fake().calls.push_back("Instantiate " + NameOfKey(original) + text);
    return original;
}
ScriptingObjectPtr InstantiateUnder(ScriptingObjectPtr original, ScriptingObjectPtr parent, const Vector3f* position, const Quaternionf* rotation)
{
    InstantiateAt(original, position, rotation);
    Fake().calls.back() += " under " + NameOfKey(parent);
    return original;
}
ScriptingBool SetParent(ScriptingObjectPtr self, ScriptingObjectPtr parent, ScriptingBool)
{
    if (parent)
        Fake().parents[self] = static_cast<vexrt::Object*>(parent);
    else
        Fake().parents.erase(self);
    Fake().calls.push_back("SetParent " + NameOfKey(self) + " " + (parent ? NameOfKey(parent) : "null"));
    return 1;
}
void SetEnabled(ScriptingObjectPtr self, ScriptingBool enabled)
{
    Fake().calls.push_back("set_enabled " + NameOfKey(self) + " " + std::to_string(enabled));
    Fake().enabled[self] = enabled != 0;
}
// One scene is open: handle 7, build index 3.
void ActiveScene(int32_t* handle) { *handle = 7; }
void SceneAt(int32_t, int32_t* handle) { *handle = 7; }
int32_t SceneCount() { return 1; }
int32_t BuildIndexOf(int32_t handle) { return handle == 7 ? 3 : -1; }
ScriptingObjectPtr LoadScene(ScriptingStringPtr name, int32_t index, const LoadSceneParametersMirror*, ScriptingBool)
{
    Fake().calls.push_back(name ? "LoadScene " + Utf8(name) : "LoadScene " + std::to_string(index));
    return nullptr;
}
} // namespace

void FakeEngine::Clear()
{
    std::string path = dataPath;
    *this = FakeEngine{};
    dataPath = path;
}

size_t FakeEngine::CountLogs(const std::string& part) const
{
    return size_t(std::count_if(logs.begin(), logs.end(), [&](const auto& entry) { return entry.second.find(part) != std::string::npos; }));
}

FakeEngine& Fake()
{
    static FakeEngine fake;
    return fake;
}

std::vector<std::string> CallsStarting(const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& call : Fake().calls)
        if (call.rfind(prefix, 0) == 0)
            found.push_back(call);
    return found;
}

void InstallGameFakes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        StartRuntime();
        vexrt::RegisterInternalCall("VexalEngine.Application::get_persistentDataPath", &DataPath);
        vexrt::RegisterInternalCall("VexalEngine.Application::get_systemLanguage", &SystemLanguage);
        vexrt::RegisterInternalCall("VexalEngine.DebugLogHandler::Internal_Log", &Log);
        vexrt::RegisterInternalCall("VexalEngine.DebugLogHandler::Internal_LogException", &LogException);
        vexrt::RegisterInternalCall("VexalEngine.Object::DontDestroyOnLoad", &DontDestroy);
        vexrt::RegisterInternalCall("VexalEngine.Object::Destroy", &Destroy);
        vexrt::RegisterInternalCall("VexalEngine.Component::get_gameObject", &GameObjectOf);
        vexrt::RegisterInternalCall("VexalEngine.Audio.AudioMixer::SetFloat", &MixerSet);
        vexrt::RegisterInternalCall("VexalEngine.Audio.AudioMixer::GetFloat", &MixerGet);
        vexrt::RegisterInternalCall("VexalEngine.JsonUtility::FromJsonInternal", &FromJson);
        vexrt::RegisterInternalCall("VexalEngine.Physics2D::get_gravity_Injected", &Get2D);
        vexrt::RegisterInternalCall("VexalEngine.Physics2D::set_gravity_Injected", &Set2D);
        vexrt::RegisterInternalCall("VexalEngine.Physics::get_gravity_Injected", &Get3D);
        vexrt::RegisterInternalCall("VexalEngine.Physics::set_gravity_Injected", &Set3D);
        vexrt::RegisterInternalCall("VexalEngine.Time::get_deltaTime", &DeltaTime);
        vexrt::RegisterInternalCall("VexalEngine.AudioSource::get_volume", &Volume);
        vexrt::RegisterInternalCall("VexalEngine.AudioSource::set_volume", &SetVolume);
        vexrt::RegisterInternalCall("VexalEngine.AudioSource::get_time", &SourceTime);
        vexrt::RegisterInternalCall("VexalEngine.AudioSource::GetSpectrumDataHelper", &Spectrum);
        vexrt::RegisterInternalCall("VexalEngine.AudioSource::PlayOneShotHelper", &PlayOneShot);
        vexrt::RegisterInternalCall("VexalEngine.Object::GetName", &NameOf);
        vexrt::RegisterInternalCall("VexalEngine.Object::SetName", &SetName);
        vexrt::RegisterInternalCall("VexalEngine.AudioSource::get_clip", &ClipOf);
        vexrt::RegisterInternalCall("VexalEngine.AudioSource::set_clip", &SetClip);
        vexrt::RegisterInternalCall("VexalEngine.AudioClip::get_length", &ClipLength);
        vexrt::RegisterInternalCall("VexalEngine.AudioSettings::get_dspTime", &DspTime);
        vexrt::RegisterInternalCall("VexalEngine.AudioSource::PlayScheduled", &PlayScheduled);
        vexrt::RegisterInternalCall("VexalEngine.AudioSource::SetScheduledEndTime", &EndScheduled);
        vexrt::RegisterInternalCall("VexalEngine.AudioSource::Play", &Play);
        vexrt::RegisterInternalCall("VexalEngine.AudioSource::set_loop", &SetLoop);
        vexrt::RegisterInternalCall("VexalEngine.AudioSource::set_time", &SetTime);
        vexrt::RegisterInternalCall("VexalEngine.AudioSource::get_isPlaying", &IsPlaying);
        vexrt::RegisterInternalCall("VexalEngine.MonoBehaviour::InvokeDelayed", &InvokeDelayed);
        vexrt::RegisterInternalCall("VexalEngine.MonoBehaviour::IsInvoking", &IsInvoking);
        vexrt::RegisterInternalCall("VexalEngine.Component::GetComponentFastPath", &FindComponent);
        vexrt::RegisterInternalCall("VexalEngine.Component::get_transform", &TransformOf);
        vexrt::RegisterInternalCall("VexalEngine.Transform::get_position_Injected", &GetPosition);
        vexrt::RegisterInternalCall("VexalEngine.Transform::set_position_Injected", &SetPosition);
        vexrt::RegisterInternalCall("VexalEngine.Transform::get_localPosition_Injected", &GetLocalPosition);
        vexrt::RegisterInternalCall("VexalEngine.Transform::set_localPosition_Injected", &SetLocalPosition);
        vexrt::RegisterInternalCall("VexalEngine.Transform::get_localScale_Injected", &GetLocalScale);
        vexrt::RegisterInternalCall("VexalEngine.Transform::set_localScale_Injected", &SetLocalScale);
        vexrt::RegisterInternalCall("VexalEngine.Transform::get_rotation_Injected", &GetRotation);
        vexrt::RegisterInternalCall("VexalEngine.Transform::set_rotation_Injected", &SetRotation);
        vexrt::RegisterInternalCall("VexalEngine.Time::get_fixedDeltaTime", &FixedDeltaTime);
        vexrt::RegisterInternalCall("VexalEngine.Time::get_frameCount", &FrameCount);
        vexrt::RegisterInternalCall("VexalEngine.Object::Internal_CloneSingleWithParent", &CloneWithParent);
        vexrt::RegisterInternalCall("VexalEngine.Object::Internal_CloneSingle", &CloneSingle);
        vexrt::RegisterInternalCall("VexalEngine.Shader::PropertyToID", &PropertyToID);
        vexrt::RegisterInternalCall("VexalEngine.Renderer::GetMaterial", &MaterialOf);
        vexrt::RegisterInternalCall("VexalEngine.Material::SetColorImpl_Injected", &SetColour);
        vexrt::RegisterInternalCall("VexalEngine.Material::GetColorImpl_Injected", &GetColour);
        vexrt::RegisterInternalCall("VexalEngine.GameObject::SetActive", &SetActive);
        vexrt::RegisterInternalCall("VexalEngine.MonoBehaviour::IsObjectMonoBehaviour", &IsScriptBehaviour);
        vexrt::RegisterInternalCall("VexalEngine.MonoBehaviour::StartCoroutineManaged2", &StartRoutine);
        vexrt::RegisterInternalCall("VexalEngine.MonoBehaviour::StopCoroutineManaged", &StopRoutine);
        vexrt::RegisterInternalCall("VexalEngine.Coroutine::ReleaseCoroutine", &ReleaseRoutine);
        vexrt::RegisterInternalCall("VexalEngine.Rigidbody2D::get_velocity_Injected", &BodyVelocity);
        vexrt::RegisterInternalCall("VexalEngine.Rigidbody2D::set_velocity_Injected", &SetBodyVelocity);
        vexrt::RegisterInternalCall("VexalEngine.Rigidbody2D::get_drag", &BodyDrag);
        vexrt::RegisterInternalCall("VexalEngine.Rigidbody2D::set_drag", &SetBodyDrag);
        vexrt::RegisterInternalCall("VexalEngine.Rigidbody2D::get_gravityScale", &BodyGravityScale);
        vexrt::RegisterInternalCall("VexalEngine.Rigidbody2D::set_gravityScale", &SetBodyGravityScale);
        vexrt::RegisterInternalCall("VexalEngine.Rigidbody2D::get_bodyType", &BodyType);
        vexrt::RegisterInternalCall("VexalEngine.Rigidbody2D::set_bodyType", &SetBodyType);
        vexrt::RegisterInternalCall("VexalEngine.Rigidbody2D::set_freezeRotation", &SetFreezeRotation);
        vexrt::RegisterInternalCall("VexalEngine.Rigidbody2D::AddForce_Injected", &AddForce);
        vexrt::RegisterInternalCall("VexalEngine.Physics2D::get_defaultPhysicsScene_Injected", &DefaultScene);
        vexrt::RegisterInternalCall("VexalEngine.PhysicsScene2D::Raycast_Internal_Injected", &Raycast);
        vexrt::RegisterInternalCall("VexalEngine.Physics2D::get_queriesHitTriggers", &QueriesHitTriggers);
        vexrt::RegisterInternalCall("VexalEngine.Object::FindObjectFromInstanceID", &FindByInstanceID);
        vexrt::RegisterInternalCall("VexalEngine.Object::Internal_InstantiateSingle_Injected", &InstantiateAt);
        vexrt::RegisterInternalCall("VexalEngine.Transform::SetParent", &SetParent);
        vexrt::RegisterInternalCall("VexalEngine.Object::Internal_InstantiateSingleWithParent_Injected", &InstantiateUnder);
        vexrt::RegisterInternalCall("VexalEngine.Behaviour::set_enabled", &SetEnabled);
        vexrt::RegisterInternalCall("VexalEngine.SceneManagement.SceneManager::GetActiveScene_Injected", &ActiveScene);
        vexrt::RegisterInternalCall("VexalEngine.SceneManagement.SceneManager::GetSceneAt_Injected", &SceneAt);
        vexrt::RegisterInternalCall("VexalEngine.SceneManagement.SceneManager::get_sceneCount", &SceneCount);
        vexrt::RegisterInternalCall("VexalEngine.SceneManagement.Scene::GetBuildIndexInternal", &BuildIndexOf);
        vexrt::RegisterInternalCall("VexalEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal_Injected", &LoadScene);
        vexrt::RegisterInternalCall("VexalEngine.GameObject::get_transform", &ObjectTransform);
        vexrt::RegisterInternalCall("VexalEngine.GameObject::Internal_CreateGameObject", &CreateGameObject);
        vexrt::RegisterInternalCall("VexalEngine.GameObject::Internal_AddComponentWithType", &AddComponentOfType);
        vexrt::RegisterInternalCall("VexalEngine.GameObject::GetComponentFastPath", &FindComponent);
        vexrt::RegisterInternalCall("VexalEngine.GameObject::get_activeSelf", &ActiveSelf);
        vexrt::RegisterInternalCall("VexalEngine.GameObject::get_activeInHierarchy", &ActiveInHierarchy);
        vexrt::RegisterInternalCall("VexalEngine.GameObject::CompareTag", &CompareTagOf);
        vexrt::RegisterInternalCall("VexalEngine.GameObject::get_tag", &TagOf);
        vexrt::RegisterInternalCall("VexalEngine.Behaviour::get_enabled", &Enabled);
        vexrt::RegisterInternalCall("VexalEngine.Behaviour::get_isActiveAndEnabled", &InNoLiveCanvas);
        vexrt::RegisterInternalCall("VexalEngine.UISystemProfilerApi::AddMarker", &NoProfilerMarker);
        vexrt::RegisterInternalCall("VexalEngine.AnchoredJoint2D::set_connectedAnchor_Injected", &SetConnectedAnchor);
        vexrt::RegisterInternalCall("VexalEngine.Joint2D::set_connectedBody", &SetConnectedBody);
        vexrt::RegisterInternalCall("VexalEngine.Collider2D::get_bounds_Injected", &ColliderBounds);
        vexrt::RegisterInternalCall("VexalEngine.Transform::get_lossyScale_Injected", &GetLocalScale);
        vexrt::RegisterInternalCall("VexalEngine.Time::get_timeScale", &TimeScale);
        vexrt::RegisterInternalCall("VexalEngine.Time::set_timeScale", &SetTimeScale);
        vexrt::RegisterInternalCall("VexalEngine.Sprite::get_texture", &NoTexture);
        vexrt::RegisterInternalCall("VexalEngine.Transform::GetParent", &ParentOf);
        vexrt::RegisterInternalCall("VexalEngine.SpriteRenderer::get_color_Injected", &SpriteColour);
        vexrt::RegisterInternalCall("VexalEngine.SpriteRenderer::set_color_Injected", &SetSpriteColour);
        vexrt::RegisterInternalCall("VexalEngine.Input::GetMouseButtonDown", &MouseDown);
        vexrt::RegisterInternalCall("VexalEngine.Input::GetKeyDownInt", &KeyDown);
        vexrt::RegisterInternalCall("VexalEngine.Input::get_mousePosition_Injected", &MousePosition);
        vexrt::RegisterInternalCall("VexalEngine.Screen::get_width", &ScreenWidth);
        vexrt::RegisterInternalCall("VexalEngine.Object::FindObjectsOfType", &FindObjects);
        vexrt::RegisterInternalCall("VexalEngine.Application::get_platform", &Platform);
        vexrt::RegisterInternalCall("VexalEngine.AudioSource::INTERNAL_CALL_Pause", &Pause);
        vexrt::RegisterInternalCall("VexalEngine.AudioSource::Stop", &StopSource);
        vexrt::RegisterInternalCall("VexalEngine.Application::get_isPlaying", &ApplicationPlaying);
        vexrt::RegisterInternalCall("VexalEngine.Camera::set_orthographicSize", &SetOrthographicSize);
        vexrt::RegisterInternalCall("VexalEngine.Camera::set_backgroundColor_Injected", &SetBackground);
        vexrt::RegisterInternalCall("VexalEngine.GameObject::GetComponentsInternal", &ComponentsOf);
        vexrt::RegisterInternalCall("VexalEngine.LineRenderer::get_positionCount", &LinePositionCount);
        vexrt::RegisterInternalCall("VexalEngine.LineRenderer::set_positionCount", &SetLinePositionCount);
        vexrt::RegisterInternalCall("VexalEngine.LineRenderer::SetPositions", &SetLinePositions);
        vexrt::RegisterInternalCall("VexalEngine.LineRenderer::GetPositions", &GetLinePositions);
        vexrt::RegisterInternalCall("VexalEngine.LineRenderer::set_useWorldSpace", &Ignore);
        vexrt::RegisterInternalCall("VexalEngine.EdgeCollider2D::set_points", &SetEdgePoints);
        vexrt::RegisterInternalCall("VexalEngine.ParticleSystem::Emit_Internal", &EmitParticles);
        vexrt::RegisterInternalCall("VexalEngine.ParticleSystem/EmissionModule::SetEnabled", &SetEmission);
        vexrt::RegisterInternalCall("VexalEngine.ParticleSystem/MainModule::SetStartLifetimeMultiplier", &SetStartLifetime);
        vexrt::RegisterInternalCall("VexalEngine.Random::RandomRangeInt", &RandomInt);
        vexrt::RegisterInternalCall("VexalEngine.Cursor::set_visible", &SetCursorVisible);
        vexrt::RegisterInternalCall("VexalEngine.ParticleSystem::Play", &PlayParticles);
        vexrt::RegisterInternalCall("VexalEngine.ParticleSystem/VelocityOverLifetimeModule::SetY", &SetVelocityY);
        vexrt::RegisterInternalCall("VexalEngine.LayerMask::NameToLayer", &LayerOfName);
        vexrt::RegisterInternalCall("VexalEngine.GameObject::set_layer", &SetLayer);
        vexrt::RegisterInternalCall("VexalEngine.Screen::get_resolutions", &ScreenModes);
        vexrt::RegisterInternalCall("VexalEngine.Screen::get_currentResolution_Injected", &CurrentMode);
        vexrt::RegisterInternalCall("VexalEngine.Screen::get_fullScreen", &FullScreen);
        vexrt::RegisterInternalCall("VexalEngine.Screen::set_fullScreen", &SetFullScreen);
        vexrt::RegisterInternalCall("VexalEngine.Screen::SetResolution", &SetResolution);
        vexrt::RegisterInternalCall("VexalEngine.Object::DestroyImmediate", &DestroyNow);
        vexrt::RegisterInternalCall("VexalEngine.Object::set_hideFlags", &SetHideFlags);
        vexrt::RegisterInternalCall("VexalEngine.Random::GetRandomUnitCircle", &UnitCircle);
        vexrt::RegisterInternalCall("VexalEngine.Rendering.CommandBuffer::InitBuffer", &NewCommandBuffer);
        vexrt::RegisterInternalCall("VexalEngine.Rendering.CommandBuffer::set_name", &NameCommandBuffer);
        vexrt::RegisterInternalCall("VexalEngine.Rendering.CommandBuffer::Clear", &ClearCommandBuffer);
        vexrt::RegisterInternalCall("VexalEngine.Rendering.CommandBuffer::ReleaseBuffer", &ReleaseCommandBuffer);
        vexrt::RegisterInternalCall("VexalEngine.Camera::AddCommandBufferImpl", &AttachCommandBuffer);
        vexrt::RegisterInternalCall("VexalEngine.Camera::RemoveCommandBufferImpl", &DetachCommandBuffer);
        // Rotation maths is the engine's own, not a fake.
        vexrt::RegisterInternalCall("VexalEngine.Quaternion::Internal_FromEulerRad_Injected", &QuaternionBindings::Internal_FromEulerRad_Injected);
        vexrt::RegisterInternalCall("VexalEngine.Quaternion::Internal_ToEulerRad_Injected", &QuaternionBindings::Internal_ToEulerRad_Injected);
        vexrt::RegisterInternalCall("VexalEngine.Quaternion::AngleAxis_Injected", &QuaternionBindings::AngleAxis_Injected);
        vexrt::RegisterInternalCall("VexalEngine.Quaternion::FromToRotation_Injected", &QuaternionBindings::FromToRotation_Injected);
    });
}

std::string FreshDataFolder(const char* name)
{
    InstallGameFakes();
    // One folder a process, removed at its exit, so a run leaves nothing in the temporary folder.
    static const TemporaryFolder processFolder("brellix-game");
    std::filesystem::path folder = processFolder.Path() / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    Fake().Clear();
    Fake().dataPath = folder.string();
    return folder.string();
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

VexalEngine::GameObject* MakeGameObject(const char* name, const char* tag)
{
    auto* object = Bare<VexalEngine::GameObject>();
    Fake().names[object] = name;
    Fake().tags[object] = tag;
    return object;
}

vexrt::Object* TransformOfObject(const void* gameObject)
{
    vexrt::Object*& transform = Fake().transforms[gameObject];
    if (!transform)
    {
        transform = Bare<VexalEngine::Transform>();
        Fake().names[transform] = Fake().names[gameObject];
        Fake().gameObjects[transform] = static_cast<vexrt::Object*>(const_cast<void*>(gameObject));
    }
    return transform;
}
} // namespace gametests

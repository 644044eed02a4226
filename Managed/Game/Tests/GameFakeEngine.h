// The engine natives the game's scripts reach, faked over plain state a test sets and reads:
// the persistent data folder, the log, the mixer's parameters, audio sources, world gravity,
// the frame time and the system language.
#pragma once
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Object.h"
#include "Managed/Engine/Transform.h"
#include "Tests/Fixtures/BoxRaycast.h"

namespace gametests
{
struct FakeSource
{
    float volume = 1.0f;
    float time = 0.0f;
    vexrt::Object* clip = nullptr;
    bool playing = false;
    std::vector<float> spectrum; // what the spectrum read gives, zero-padded
};

// A transform's pose as the fakes keep it: world and local placement differ only by what a test
// writes, and the one thing the hierarchy does is carry children around a parent that turns.
struct FakePose
{
    float position[3] = {0.0f, 0.0f, 0.0f};
    float localPosition[3] = {0.0f, 0.0f, 0.0f};
    float localScale[3] = {1.0f, 1.0f, 1.0f};
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

// A body as the fakes keep it: nothing moves it but the script and the test.
struct FakeBody
{
    float velocity[2] = {0.0f, 0.0f};
    float drag = 0.0f;
    float gravityScale = 1.0f;
    int32_t bodyType = 0; // 0 dynamic, 1 kinematic
    bool freezeRotation = false;
    std::vector<std::string> impulses; // "x y" of each impulse added
};

// A box of the test's world that rays hit on its faces; `normal` overrides the face's normal
// (for a slope or a leaning wall) when not zero.
struct FakeBox : RayBox
{
    float normal[2] = {0.0f, 0.0f};
};

struct FakeEngine
{
    std::string dataPath;
    std::vector<std::pair<int32_t, std::string>> logs; // log type, text
    std::map<std::string, float> mixer;                // exposed parameters set so far
    std::vector<std::string> calls;                    // DontDestroyOnLoad, Destroy, PlayOneShot
    vexrt::Object* jsonResult = nullptr;               // what the JSON reader gives for any text
    float gravity2D[2] = {0.0f, -9.81f};
    float gravity3D[3] = {0.0f, -9.81f, 0.0f};
    float deltaTime = 0.02f;
    int32_t systemLanguage = 10;
    std::map<const void*, FakeSource> sources;
    std::map<const void*, float> clipLengths;
    double dspTime = 0.0;
    std::set<const void*> invoking;                                            // behaviours with a delayed call queued
    std::map<const void*, std::string> names;                                  // engine objects' names
    std::map<const void*, vexrt::Object*> components;                          // the component a lookup on an object finds
    std::map<const void*, FakePose> poses;                                     // every component is its own transform
    std::map<const void*, vexrt::Object*> materials;                           // a renderer's material (the test keeps it)
    std::map<std::pair<const void*, std::string>, std::vector<float>> colours; // material, property: r g b a
    vexrt::Object* lastRoutine = nullptr;                                      // the routine last started, standing for its own handle
    std::map<const void*, FakeBody> bodies;
    std::vector<FakeBox> world;
    vexrt::Object* colliders = nullptr; // a managed list: collider i + 1 is world box i
    float fixedDeltaTime = 0.02f;
    int32_t frameCount = 1;
    float timeScale = 1.0f;
    vexrt::Object* foundObjects = nullptr; // the managed array any FindObjectsOfType answers
    int32_t platform = 13;                 // the application's platform (8: a phone)
    bool mouseDown = false;                // mouse button 0 (a touch) went down this frame
    std::set<int32_t> keysDown;            // key codes that went down this frame
    float mousePosition[2] = {0.0f, 0.0f}; // in pixels from the bottom left
    int32_t screenWidth = 750;             // in pixels
    std::map<const void*, std::array<float, 4>> spriteColours;
    // Game objects of their own, for scripts that make, clone, tag and switch objects: a
    // component listed in `gameObjects` answers that object and the object's transform.
    bool cloneObjects = false;                                   // Instantiate with a parent makes a new object
    std::map<const void*, vexrt::Object*> gameObjects;           // component -> its game object
    std::map<const void*, vexrt::Object*> transforms;            // game object -> its transform
    std::map<const void*, vexrt::Object*> parents;               // transform -> parent transform (absent: root)
    std::map<const void*, bool> active;                          // game object -> its own active flag (absent: on)
    std::set<const void*> inactiveHierarchy;                     // game objects whose parents are switched off
    std::map<const void*, std::string> tags;                     // game object -> tag
    std::map<const void*, bool> enabled;                         // behaviour -> enabled (absent: off)
    std::map<const void*, std::vector<float>> anchors;           // joint -> connected anchor x y
    std::map<const void*, vexrt::Object*> connectedBodies;       // joint -> connected body
    std::map<const void*, std::vector<float>> bounds;            // collider -> centre x y, extents x y
    std::map<const void*, float> orthographicSizes;              // camera -> size
    std::map<const void*, std::array<float, 4>> backgrounds;     // camera -> background colour
    std::map<const void*, std::vector<vexrt::Object*>> attached; // game object -> components added, in order
    // A component placed on no object answers an object and a transform of its own that stand
    // for it: its pose, name and lookups stay keyed by the component.
    std::map<const void*, const void*> aliases;              // stand-in object or transform -> the component
    std::map<const void*, std::vector<float>> linePositions; // line renderer -> x y z of each position
    std::map<const void*, std::vector<float>> edgePoints;    // edge collider -> x y of each point
    std::vector<std::array<int32_t, 3>> screenModes;         // what the screen reports: width, height, refresh rate
    std::array<int32_t, 3> currentMode = {1280, 720, 60};
    bool fullScreen = false;
    int32_t randomInt = 0; // what the integer random range draws (the call and its bounds are logged)

    void Clear();
    size_t CountLogs(const std::string& part) const;
};

FakeEngine& Fake();
// The calls recorded so far whose text starts with the prefix, in order.
std::vector<std::string> CallsStarting(const std::string& prefix);
// Registers the fakes once per process, before any wrapper binds.
void InstallGameFakes();
// A fresh folder under the build's temporary directory, made the persistent data path.
std::string FreshDataFolder(const char* name);

// An engine object of class T whose native side counts as alive.
template <class T>
T* NewLive()
{
    InstallGameFakes();
    T* object = vexrt::New<T>();
    object->Ctor();
    object->m_CachedPtr = reinterpret_cast<void*>(uintptr_t(0x1000));
    return object;
}

// An engine class's object made without its managed constructor (which would reach the engine).
template <class T>
T* Bare()
{
    InstallGameFakes();
    T* object = vexrt::New<T>();
    object->m_CachedPtr = reinterpret_cast<void*>(uintptr_t(0x1000));
    return object;
}

// A game object of the fakes with a transform of its own, named and tagged.
VexalEngine::GameObject* MakeGameObject(const char* name, const char* tag = "Untagged");
// A component of class T on `object`, found by lookups on the object.
template <class T>
T* AddTo(VexalEngine::GameObject* object)
{
    T* component = NewLive<T>();
    Fake().gameObjects[component] = object;
    Fake().components[object] = component;
    return component;
}
// The transform a fake game object answers.
vexrt::Object* TransformOfObject(const void* gameObject);

// A vector's three components, each within 1e-4 of what is expected.
#define EXPECT_VECTOR(actual, ex, ey, ez) \
    do \
    { \
        const auto v = (actual); \
        EXPECT_NEAR(v.x, ex, 1e-4f); \
        EXPECT_NEAR(v.y, ey, 1e-4f); \
        EXPECT_NEAR(v.z, ez, 1e-4f); \
    } while (0)

std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::string& path);
} // namespace gametests

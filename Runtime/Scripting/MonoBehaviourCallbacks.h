#pragma once
// Script behaviours as receivers of engine messages, camera render callbacks, the GUI pass and
// the audio filter callback. The camera, IMGUI, audio, physics and animation modules meet them
// through the service slots below: each answers null until its module installs itself.
#include <cstdint>
#include "Runtime/BaseClasses/ObjectListNode.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class MonoBehaviour;
class Object;
struct MessageData;
struct RuntimeTypeInfo;
namespace Vexal
{
class Component;
}

typedef void ImageFilterCallback(MonoBehaviour* behaviour, Object* source, Object* destination);

enum ImageFilterPlacement : int32_t
{
    kImageFilterAfterOpaque = 0,
    kImageFilterNormal = 1,
    kImageFilterAfterScale = 2,
};

// What a camera keeps for a behaviour with OnRenderImage.
struct ImageFilter
{
    MonoBehaviour* behaviour;
    ImageFilterCallback* callback;
    uint8_t transformsToLDR;
    int32_t placement;
};

struct BehaviourRenderServices
{
    const RuntimeTypeInfo* cameraType;
    void (*addImageFilter)(Vexal::Component& camera, const ImageFilter& filter);
    void (*removeImageFilter)(Vexal::Component& camera, const ImageFilter& filter);
    // The render manager's list of OnRenderObject receivers.
    void (*addRenderObjectReceiver)(ObjectListNode<MonoBehaviour>& node);
};

struct BehaviourGUIServices
{
    // The class's GUI target display mask, kept as the behaviour's GUI class value.
    int32_t (*getGUIClassValue)(ScriptingClassPtr klass);
    void (*addGUIBehaviour)(ObjectListNode<MonoBehaviour>& node);
    // The per-behaviour GUI state belongs to the module: it makes and frees it.
    void* (*createGUIState)();
    void (*destroyGUIState)(void* state);
    bool (*runOnGUI)(int32_t displayIndex, void* guiState, int32_t layoutType, int32_t skinMode, ScriptingMethodPtr method, int32_t instanceID);
};

struct BehaviourAudioServices
{
    void* (*createFilter)(MonoBehaviour& behaviour);
    void (*destroyFilter)(void* filter);
    void* (*getOrCreateFilterDSP)(void* filter);
    int (*setDSPBypass)(void* dsp, bool bypass);
};

// Makes the managed collision object a message method receives from native contact data.
struct BehaviourPhysicsServices
{
    ScriptingObjectPtr (*createCollision)(void* nativeData, ScriptingMethodPtr method);
};

class MonoBehaviourPropertyBinding;
struct BehaviourAnimationServices
{
    void (*registerBinding)(const RuntimeTypeInfo* type, int32_t bindingKind, MonoBehaviourPropertyBinding* binding);
};

const BehaviourRenderServices* GetBehaviourRenderServices();
void SetBehaviourRenderServices(const BehaviourRenderServices* services);
const BehaviourGUIServices* GetBehaviourGUIServices();
void SetBehaviourGUIServices(const BehaviourGUIServices* services);
const BehaviourAudioServices* GetBehaviourAudioServices();
void SetBehaviourAudioServices(const BehaviourAudioServices* services);
const BehaviourPhysicsServices* GetBehaviourPhysicsServices();
void SetBehaviourPhysicsServices(const BehaviourPhysicsServices* services);
const BehaviourPhysicsServices* GetBehaviourPhysics2DServices();
void SetBehaviourPhysics2DServices(const BehaviourPhysicsServices* services);
// Read when the behaviour type starts: the module must be installed before then.
const BehaviourAnimationServices* GetBehaviourAnimationServices();
void SetBehaviourAnimationServices(const BehaviourAnimationServices* services);

// Animates a behaviour's "m_Enabled": reading gives 1 or 0, writing switches it.
class MonoBehaviourPropertyBinding
{
public:
    static constexpr int32_t kBindingKind = 24;
    bool BindsAttribute(const char* attribute, bool objectReferenceCurve) const;
    const RuntimeTypeInfo* GetValueType() const;
    float GetFloatValue(Object& target) const;
    void SetFloatValue(Object& target, float value) const;
};
// Null while the animation module is absent.
MonoBehaviourPropertyBinding* GetMonoBehaviourPropertyBinding();

// The message handler and can-handle function registered for MonoBehaviour.
void HandleScriptMessage(void* receiver, int32_t messageIndex, MessageData& data);
bool CanHandleScriptMessage(void* receiver, int32_t messageIndex);

bool IsObjectMonoBehaviour(const Object* object);

// Run by the MonoBehaviour type's start-up and shut-down.
void InitializeMonoBehaviourCallbacks();
void CleanupMonoBehaviourCallbacks();

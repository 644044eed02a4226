#pragma once
// Script behaviours as receivers of engine messages, camera render callbacks, the GUI pass and
// the audio filter callback. They meet the render manager through gRenderManager and the IMGUI,
// audio, physics and animation modules through their module slots; each is absent until its
// owner installs itself.
#include <cstdint>
#include "Runtime/Interfaces/IAnimationBinding.h"
#include "Runtime/Scripting/IRenderManager.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class MonoBehaviour;
class Object;
struct MessageData;
struct RuntimeTypeInfo;

// Animates a behaviour's "m_Enabled": reading gives 1 or 0, writing switches it.
class MonoBehaviourPropertyBinding : public IAnimationBinding
{
public:
    static constexpr int32_t kBindingKind = 24;
    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetPPtrValue(const BoundCurve&, int32_t) const override {}
    int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
    // Float curves on "m_Enabled" only.
    bool GenerateBinding(const core::string& attribute, bool isPPtrCurve, GenericBinding& out) const override;
    const RuntimeTypeInfo* BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;
};
// Null while the animation module is absent; it must be installed before the behaviour type starts.
MonoBehaviourPropertyBinding* GetMonoBehaviourPropertyBinding();

// The message handler and can-handle function registered for MonoBehaviour.
void HandleScriptMessage(void* receiver, int32_t messageIndex, MessageData& data);
bool CanHandleScriptMessage(void* receiver, int32_t messageIndex);

bool IsObjectMonoBehaviour(const Object* object);

// Run by the MonoBehaviour type's start-up and shut-down.
void InitializeMonoBehaviourCallbacks();
void CleanupMonoBehaviourCallbacks();

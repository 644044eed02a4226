#include "Runtime/Scripting/MonoBehaviourCallbacks.h"
#include <cstdio>
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptionLogging.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
const BehaviourRenderServices* s_Render = nullptr;
const BehaviourGUIServices* s_GUI = nullptr;
const BehaviourAudioServices* s_Audio = nullptr;
const BehaviourPhysicsServices* s_Physics = nullptr;
const BehaviourPhysicsServices* s_Physics2D = nullptr;
const BehaviourAnimationServices* s_Animation = nullptr;
MonoBehaviourPropertyBinding* s_Binding = nullptr;

bool MethodHasCoreAttribute(ScriptingMethodPtr method, const char* attributeName)
{
    // An attribute the core module does not provide is simply absent.
    ScriptingClassPtr attribute = FindScriptingClass("VexalEngine.CoreModule.dll", "VexalEngine", attributeName);
    return attribute != nullptr && ScriptingMethodHasAttribute(method, attribute);
}

Vexal::Component* CameraOf(MonoBehaviour& behaviour)
{
    GameObject* go = behaviour.GetGameObjectPtr();
    if (go == nullptr || s_Render == nullptr || s_Render->cameraType == nullptr)
        return nullptr;
    return go->QueryComponentByType(s_Render->cameraType);
}

void RenderImageFilter(MonoBehaviour* behaviour, Object* source, Object* destination)
{
    if (behaviour == nullptr || behaviour->IsStateMachineHost())
        return;
    ScriptingObjectPtr instance = behaviour->GetInstance();
    if (instance == nullptr)
        return;
    behaviour->EnsureStarted();
    ScriptingMethodPtr method = behaviour->GetMethod(kScriptMethodRenderImage);
    if (method == nullptr || !IsScriptInstanceAlive(instance))
        return;
    ScriptingInvocation invocation(instance, method);
    invocation.logInstanceID = behaviour->GetInstanceID();
    invocation.arguments.AddObject(Scripting::ScriptingWrapperFor(source));
    invocation.arguments.AddObject(Scripting::ScriptingWrapperFor(destination));
    invocation.Invoke();
}

ScriptingObjectPtr CollisionArgument(const BehaviourPhysicsServices* physics, MessageData& data, ScriptingMethodPtr method)
{
    if (physics == nullptr || physics->createCollision == nullptr)
        return nullptr;
    return physics->createCollision(data.objectValue, method);
}
} // namespace

const BehaviourRenderServices* GetBehaviourRenderServices() { return s_Render; }
void SetBehaviourRenderServices(const BehaviourRenderServices* services) { s_Render = services; }
const BehaviourGUIServices* GetBehaviourGUIServices() { return s_GUI; }
void SetBehaviourGUIServices(const BehaviourGUIServices* services) { s_GUI = services; }
const BehaviourAudioServices* GetBehaviourAudioServices() { return s_Audio; }
void SetBehaviourAudioServices(const BehaviourAudioServices* services) { s_Audio = services; }
const BehaviourPhysicsServices* GetBehaviourPhysicsServices() { return s_Physics; }
void SetBehaviourPhysicsServices(const BehaviourPhysicsServices* services) { s_Physics = services; }
const BehaviourPhysicsServices* GetBehaviourPhysics2DServices() { return s_Physics2D; }
void SetBehaviourPhysics2DServices(const BehaviourPhysicsServices* services) { s_Physics2D = services; }
const BehaviourAnimationServices* GetBehaviourAnimationServices() { return s_Animation; }
void SetBehaviourAnimationServices(const BehaviourAnimationServices* services) { s_Animation = services; }

// ---- engine messages ----

void HandleScriptMessage(void* receiver, int32_t messageIndex, MessageData& data)
{
    MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(static_cast<Object*>(receiver));
    if (behaviour.IsStateMachineHost())
        return;
    ScriptingObjectPtr instance = behaviour.GetInstance();
    ScriptingMethodPtr method = instance ? behaviour.GetMethod(kScriptMethodFixedCount + messageIndex) : nullptr;
    if (method == nullptr)
        return;
    const EngineMessage& message = GetEngineMessageByIndex(messageIndex);
    if (!behaviour.GetEnabled() && message.HasOption(kEngineMessageOnlyEnabled))
        return;

    ScriptingInvocation invocation(instance, method);
    invocation.logInstanceID = behaviour.GetInstanceID();
    if (data.type == nullptr)
    {
        // no argument
    }
    else if (data.type == &MessageParameterTypes::Int)
        invocation.arguments.AddInt(int32_t(data.intValue));
    else if (data.type == &MessageParameterTypes::Float)
        invocation.arguments.AddFloat(data.floatValue);
    else if (data.type == &MessageParameterTypes::Bool)
        invocation.arguments.AddBoolean(int32_t(data.intValue) != 0);
    else if (data.type == &MessageParameterTypes::Collision)
        invocation.arguments.AddObject(CollisionArgument(s_Physics, data, method));
    else if (data.type == &MessageParameterTypes::Collision2D)
        invocation.arguments.AddObject(CollisionArgument(s_Physics2D, data, method));
    else if (data.type == &MessageParameterTypes::MonoObject)
    {
        ScriptingObjectPtr argument = data.scriptingObject;
        if (ScriptingMethodGetParamCount(method) > 0 && argument != nullptr)
        {
            ScriptingClassPtr expected = ScriptingTypeGetClassOrElementClass(ScriptingMethodGetParamType(method, 0));
            ScriptingClassPtr actual = ScriptingObjectGetClass(argument);
            if (expected != nullptr && actual != expected && !ScriptingClassIsSubclassOf(actual, expected))
            {
                char text[1024];
                std::snprintf(text, sizeof(text), "%s couldn't be called because the expected parameter %s doesn't match %s.",
                              ScriptingMethodGetName(method), ScriptingClassGetName(expected), ScriptingClassGetName(actual));
                ErrorStringObject(text, behaviour.GetInstanceID());
                return;
            }
        }
        invocation.arguments.AddObject(argument);
    }
    else
        invocation.arguments.AddObject(Scripting::ScriptingWrapperFor(data.objectValue));

    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr returned = invocation.Invoke(&exception);
    if (returned != nullptr && exception == nullptr && IsScriptInstanceAlive(instance))
        StartCoroutineFromReturnValue(behaviour, method, returned);
}

bool CanHandleScriptMessage(void* receiver, int32_t messageIndex)
{
    MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(static_cast<Object*>(receiver));
    return behaviour.GetInstance() != nullptr && behaviour.GetMethod(kScriptMethodFixedCount + messageIndex) != nullptr;
}

uint32_t MonoBehaviour::GetSupportedMessages()
{
    if (GetInstance() == nullptr)
        return 0;
    uint32_t mask = 0;
    EngineMessageRegistry& messages = GetEngineMessageRegistry();
    for (int32_t i = 0; i < messages.GetMessageCount(); ++i)
    {
        const EngineMessage* message = messages.GetMessageByIndex(i);
        if (message->HasOption(kEngineMessageScripts) && message->HasOption(kEngineMessageSupportedMask) &&
            GetMethod(kScriptMethodFixedCount + i) != nullptr)
            mask |= 1u << (i % 32);
    }
    return mask;
}

bool IsObjectMonoBehaviour(const Object* object)
{
    return object != nullptr && object->GetInstanceID() != 0 && object->GetRuntimeType()->IsDerivedFrom(MonoBehaviour::GetTypeStatic());
}

// ---- render callbacks ----

void MonoBehaviour::RegisterImageEffect()
{
    ScriptingMethodPtr method = GetMethod(kScriptMethodRenderImage);
    if (method == nullptr)
        return;
    Vexal::Component* camera = CameraOf(*this);
    if (camera == nullptr || s_Render->addImageFilter == nullptr)
        return;
    int32_t placement = kImageFilterNormal;
    if (MethodHasCoreAttribute(method, "ImageEffectOpaque"))
        placement = kImageFilterAfterOpaque;
    else if (MethodHasCoreAttribute(method, "ImageEffectAfterScale"))
        placement = kImageFilterAfterScale;
    const uint8_t ldr = MethodHasCoreAttribute(method, "ImageEffectTransformsToLDR") ? 1 : 0;
    s_Render->addImageFilter(*camera, ImageFilter{this, &RenderImageFilter, ldr, placement});
}

void MonoBehaviour::RemoveImageEffect()
{
    if (GetMethod(kScriptMethodRenderImage) == nullptr)
        return;
    Vexal::Component* camera = CameraOf(*this);
    if (camera != nullptr && s_Render->removeImageFilter != nullptr)
        s_Render->removeImageFilter(*camera, ImageFilter{this, &RenderImageFilter, 0, kImageFilterNormal});
}

void MonoBehaviour::CallOnRenderObject() { CallStartedMethod(kScriptMethodRenderObject); }

// ---- GUI ----

bool MonoBehaviour::DoGUI(int32_t layoutType, int32_t skinMode, int32_t displayIndex)
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr || m_Link.GetMethods() == nullptr)
        return false;
    ScriptingMethodPtr method = GetMethod(kScriptMethodGUI);
    if (method == nullptr || s_GUI == nullptr || s_GUI->runOnGUI == nullptr)
        return false;
    EnsureStarted();
    if (!IsScriptInstanceAlive(instance))
        return false;
    if (m_GUIState == nullptr && s_GUI->createGUIState != nullptr)
        m_GUIState = s_GUI->createGUIState();
    return s_GUI->runOnGUI(displayIndex, m_GUIState, layoutType, skinMode, method, GetInstanceID());
}

// ---- audio filter ----

void* MonoBehaviour::GetOrCreateAudioFilter()
{
    if (m_AudioFilter != nullptr)
        return m_AudioFilter;
    GameObject* go = GetGameObjectPtr();
    if (s_Audio == nullptr || s_Audio->createFilter == nullptr || GetMethod(kScriptMethodAudioFilterRead) == nullptr || go == nullptr ||
        !go->IsActiveInHierarchy())
        return nullptr;
    m_AudioFilter = s_Audio->createFilter(*this);
    return m_AudioFilter;
}

void MonoBehaviour::SetAudioFilterBypass(bool bypass)
{
    void* filter = GetOrCreateAudioFilter();
    if (filter == nullptr || s_Audio->getOrCreateFilterDSP == nullptr || s_Audio->setDSPBypass == nullptr)
        return;
    if (void* dsp = s_Audio->getOrCreateFilterDSP(filter))
        s_Audio->setDSPBypass(dsp, bypass);
}

void MonoBehaviour::ReleaseAudioFilter()
{
    void* filter = m_AudioFilter;
    m_AudioFilter = nullptr;
    if (filter != nullptr && s_Audio != nullptr && s_Audio->destroyFilter != nullptr)
        s_Audio->destroyFilter(filter);
}

// ---- animation binding of "m_Enabled" ----

bool MonoBehaviourPropertyBinding::BindsAttribute(const char* attribute, bool objectReferenceCurve) const
{
    return !objectReferenceCurve && attribute != nullptr && std::strcmp(attribute, "m_Enabled") == 0;
}

const RuntimeTypeInfo* MonoBehaviourPropertyBinding::GetValueType() const { return &MessageParameterTypes::Bool; }

float MonoBehaviourPropertyBinding::GetFloatValue(Object& target) const { return static_cast<MonoBehaviour&>(target).GetEnabled() ? 1.0f : 0.0f; }

void MonoBehaviourPropertyBinding::SetFloatValue(Object& target, float value) const
{
    static_cast<MonoBehaviour&>(target).SetEnabled(value > 0.001f || value < -0.001f);
}

MonoBehaviourPropertyBinding* GetMonoBehaviourPropertyBinding() { return s_Binding; }

void InitializeMonoBehaviourCallbacks()
{
    GetMessageHandlerTable().SetScriptHandlers(MonoBehaviour::GetTypeStatic(), &HandleScriptMessage, &CanHandleScriptMessage);
    if (s_Animation != nullptr && s_Binding == nullptr)
    {
        s_Binding = VX_NEW(MonoBehaviourPropertyBinding, kMemAnimation);
        if (s_Animation->registerBinding)
            s_Animation->registerBinding(MonoBehaviour::GetTypeStatic(), MonoBehaviourPropertyBinding::kBindingKind, s_Binding);
    }
}

void CleanupMonoBehaviourCallbacks()
{
    VX_DELETE(s_Binding, kMemAnimation);
    s_Binding = nullptr;
}

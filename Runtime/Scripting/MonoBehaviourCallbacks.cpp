#include "Runtime/Scripting/MonoBehaviourCallbacks.h"
#include <cstdio>
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Interfaces/IIMGUI.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Interfaces/IPhysics2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptionLogging.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Transform/GenericPropertyBinding.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

Slot<IRenderManager> gRenderManager("IRenderManager");

namespace
{
MonoBehaviourPropertyBinding* s_Binding = nullptr;

bool MethodHasCoreAttribute(ScriptingMethodPtr method, const char* attributeName)
{
    // An attribute the core module does not provide is simply absent.
    ScriptingClassPtr attribute = FindScriptingClass("VexalEngine.CoreModule.dll", "VexalEngine", attributeName);
    return attribute != nullptr && ScriptingMethodHasAttribute(method, attribute);
}

Vexal::Component* CameraOf(MonoBehaviour& behaviour, IRenderManager& render)
{
    GameObject* go = behaviour.GetGameObjectPtr();
    const RuntimeTypeInfo* cameraType = render.GetCameraType();
    if (go == nullptr || cameraType == nullptr)
        return nullptr;
    return go->QueryComponentByType(cameraType);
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

ScriptingObjectPtr CollisionArgument(MessageData& data)
{
    IPhysics* physics = GetIPhysics();
    return physics != nullptr && data.pointerValue != nullptr ? physics->CreateManagedCollision(*static_cast<const Collision*>(data.pointerValue)) : nullptr;
}

ScriptingObjectPtr Collision2DArgument(MessageData& data, ScriptingMethodPtr method)
{
    IPhysics2D* physics = GetIPhysics2D();
    return physics ? physics->CreateCollision2D(data.objectValue, method) : nullptr;
}
} // namespace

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
        invocation.arguments.AddObject(CollisionArgument(data));
    else if (data.type == &MessageParameterTypes::Collision2D)
        invocation.arguments.AddObject(Collision2DArgument(data, method));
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
    IRenderManager* render = gRenderManager.Get();
    Vexal::Component* camera = render ? CameraOf(*this, *render) : nullptr;
    if (camera == nullptr)
        return;
    int32_t placement = kImageFilterNormal;
    if (MethodHasCoreAttribute(method, "ImageEffectOpaque"))
        placement = kImageFilterAfterOpaque;
    else if (MethodHasCoreAttribute(method, "ImageEffectAfterScale"))
        placement = kImageFilterAfterScale;
    const uint8_t ldr = MethodHasCoreAttribute(method, "ImageEffectTransformsToLDR") ? 1 : 0;
    render->AddImageFilter(*camera, ImageFilter{this, &RenderImageFilter, ldr, placement});
}

void MonoBehaviour::RemoveImageEffect()
{
    if (GetMethod(kScriptMethodRenderImage) == nullptr)
        return;
    IRenderManager* render = gRenderManager.Get();
    Vexal::Component* camera = render ? CameraOf(*this, *render) : nullptr;
    if (camera != nullptr)
        render->RemoveImageFilter(*camera, ImageFilter{this, &RenderImageFilter, 0, kImageFilterNormal});
}

void MonoBehaviour::CallOnRenderObject() { CallStartedMethod(kScriptMethodRenderObject); }

// ---- GUI ----

bool MonoBehaviour::DoGUI(int32_t layoutType, int32_t skinMode, int32_t displayIndex)
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr || m_Link.GetMethods() == nullptr)
        return false;
    ScriptingMethodPtr method = GetMethod(kScriptMethodGUI);
    IIMGUI* gui = GetIIMGUI();
    if (method == nullptr || gui == nullptr)
        return false;
    EnsureStarted();
    if (!IsScriptInstanceAlive(instance))
        return false;
    if (m_GUIState == nullptr)
        m_GUIState = gui->CreateGUIState(m_DestroyGUIState);
    return gui->RunOnGUI(displayIndex, m_GUIState, layoutType, skinMode, method, GetInstanceID());
}

// ---- audio filter ----

void* MonoBehaviour::GetOrCreateAudioFilter()
{
    if (m_AudioFilter != nullptr)
        return m_AudioFilter;
    GameObject* go = GetGameObjectPtr();
    IAudio* audio = GetIAudio();
    if (audio == nullptr || GetMethod(kScriptMethodAudioFilterRead) == nullptr || go == nullptr || !go->IsActiveInHierarchy())
        return nullptr;
    m_AudioFilter = audio->CreateAudioCustomFilter(*this);
    return m_AudioFilter;
}

void MonoBehaviour::SetAudioFilterBypass(bool bypass)
{
    void* filter = GetOrCreateAudioFilter();
    IAudio* audio = GetIAudio();
    if (filter == nullptr || audio == nullptr)
        return;
    if (void* dsp = audio->GetOrCreateFilterDSP(filter))
        audio->SetDSPBypass(dsp, bypass);
}

void MonoBehaviour::ReleaseAudioFilter()
{
    void* filter = m_AudioFilter;
    m_AudioFilter = nullptr;
    if (filter == nullptr)
        return;
    if (IAudio* audio = GetIAudio())
        audio->DestroyAudioCustomFilter(filter);
}

// ---- animation binding of "m_Enabled" ----

namespace
{
uint32_t EnabledHash()
{
    static const uint32_t hash = ComputeCrc32("m_Enabled", 9);
    return hash;
}
} // namespace

bool MonoBehaviourPropertyBinding::GenerateBinding(const core::string& attribute, bool isPPtrCurve, GenericBinding& out) const
{
    if (isPPtrCurve || attribute != "m_Enabled")
        return false;
    out.attribute = EnabledHash();
    return true;
}

const RuntimeTypeInfo* MonoBehaviourPropertyBinding::BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const
{
    if (binding.isPPtrCurve || binding.attribute != EnabledHash())
        return nullptr;
    bound.targetObject = &target;
    return &MessageParameterTypes::Bool;
}

float MonoBehaviourPropertyBinding::GetFloatValue(const BoundCurve& bound) const
{
    return static_cast<MonoBehaviour&>(*bound.targetObject).GetEnabled() ? 1.0f : 0.0f;
}

void MonoBehaviourPropertyBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    static_cast<MonoBehaviour&>(*bound.targetObject).SetEnabled(value > 0.001f || value < -0.001f);
}

MonoBehaviourPropertyBinding* GetMonoBehaviourPropertyBinding() { return s_Binding; }

void InitializeMonoBehaviourCallbacks()
{
    GetMessageHandlerTable().SetScriptHandlers(MonoBehaviour::GetTypeStatic(), &HandleScriptMessage, &CanHandleScriptMessage);
    IAnimation* animation = GetIAnimation();
    if (animation != nullptr && s_Binding == nullptr)
    {
        s_Binding = VX_NEW(MonoBehaviourPropertyBinding, kMemAnimation);
        animation->RegisterBinding(MonoBehaviour::GetTypeStatic(), MonoBehaviourPropertyBinding::kBindingKind, s_Binding);
    }
}

void CleanupMonoBehaviourCallbacks()
{
    VX_DELETE(s_Binding, kMemAnimation);
    s_Binding = nullptr;
}

#include "Managed/Packages/UI/Tests/UITestSupport.h"
#include <mutex>
#include "Managed/Engine/Tests/EngineNativeTestSupport.h"
#include "Managed/Engine/Tests/TransformTestSupport.h"
#include "Managed/Packages/UI/Core/ReflectionMethodCache.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogHooks.h"
#include "Runtime/Misc/ObjectDestruction.h"

namespace uitests
{
std::vector<std::string>& Deliveries()
{
    static std::vector<std::string> deliveries;
    return deliveries;
}

std::string Take()
{
    std::string joined;
    for (const std::string& d : Deliveries())
        joined += (joined.empty() ? "" : " ") + d;
    Deliveries().clear();
    return joined;
}

std::string NameOf(vexrt::Object* component)
{
    auto* native = static_cast<Vexal::Component*>(static_cast<VexalEngine::Object*>(component)->m_CachedPtr);
    return native && native->GetGameObjectPtr() ? native->GetGameObjectPtr()->GetName() : "?";
}

void Deliver(vexrt::Object* component, const char* kind) { Deliveries().push_back(NameOf(component) + ":" + kind); }

void ColumnRaycaster::Raycast(PointerEventData* eventData, RaycastResultList* results)
{
    if (!columns || eventData->position.x < 0.0f)
        return;
    const int32_t column = int32_t(eventData->position.x / 100.0f);
    if (column >= columns->get_Count() || !columns->get_Item(column))
        return;
    RaycastResult hit{};
    hit.m_GameObject = columns->get_Item(column);
    hit.module = this;
    hit.distance = float(column);
    hit.index = float(results->get_Count());
    hit.screenPosition = eventData->position;
    results->Add(hit);
}

namespace
{
std::vector<std::string>* s_Errors = nullptr;
void Listen(const LogEntry& entry, LogType type, bool)
{
    if (s_Errors && (type == LogType_Error || type == LogType_Exception))
        s_Errors->push_back(entry.message ? entry.message : "");
}
double Clock() { return UISceneTest::now; }
} // namespace

void UISceneTest::SetUpTestSuite()
{
    static std::once_flag once;
    std::call_once(once, [] {
        managedtests::StartEngineForTransforms();
        inputtests::InstallInputNatives();
        managedtests::RegisterEngineNatives({"VexalEngine.Behaviour::", "VexalEngine.Component::", "VexalEngine.Object::GetName",
                                             "VexalEngine.Object::ToString", "VexalEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject", "VexalEngine.Object::FindObjectFromInstanceID", "VexalEngine.DebugLogHandler::",
                                             "VexalEngine.Cursor::", "VexalEngine.SystemInfo::GetOperatingSystemFamily", "VexalEngine.SortingLayer::", "VexalEngine.Camera::", "VexalEngine.Display::", "VexalEngine.Renderer::"});
    });
}

void UISceneTest::SetUp()
{
    InputFixture::SetUp();
    now = 100.0;
    clockSlot.emplace(gTimeSinceStartup, &Clock);
    // Objects go as the player destroys them, out of their parents' children and hierarchy and all.
    destroySlot.emplace(gDestroyObjectHighLevel, &DestroyObjectHighLevel);
    time = CreateObjectFromCode<TimeManager>();
    SetGlobalManager(kTimeManagerSlot, time);
    time->Update();
    tags = CreateObjectFromCode<TagManager>();
    SetGlobalManager(kTagManagerSlot, tags);
    Deliveries().clear();
    errors.clear();
    s_Errors = &errors;
    GetLogListeners().Register(&Listen);
}

void UISceneTest::TearDown()
{
    GetLogListeners().Unregister(&Listen);
    s_Errors = nullptr;
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        if (::Object* go = ::Object::IDToPointer(*it))
            DestroyObjectHighLevel(go);
    made.clear();
    RaycasterRegistry::GetRaycasters()->Clear();
    ui::ReflectionMethodCache::BindTo(nullptr, nullptr);
    SetGlobalManager(kTagManagerSlot, nullptr);
    DeleteObjectInternal(tags);
    DeleteObjectInternal(time);
    SetGlobalManager(kTimeManagerSlot, nullptr);
    clockSlot.reset();
    destroySlot.reset();
    InputFixture::TearDown();
}

GameObject* UISceneTest::Make(const char* name, GameObject* parent)
{
    auto* go = vexrt::New<GameObject>();
    go->CtorNamed(vexrt::NewStringUTF8(name));
    made.push_back(go->GetInstanceID());
    if (parent)
        static_cast<Transform*>(go->get_transform())->SetParent(static_cast<Transform*>(parent->get_transform()), false);
    return go;
}

void UISceneTest::MakeStandaloneScene(std::initializer_list<GameObject*> columns)
{
    GameObject* root = Make("EventSystem");
    system = Add<EventSystem>(root);
    standalone = Add<StandaloneInputModule>(root);
    raycaster = Add<ColumnRaycaster>(Make("Raycaster"));
    raycaster->columns = ObjectColumns::Create();
    for (GameObject* go : columns)
        raycaster->columns->Add(go);
}

void UISceneTest::MouseAt(float x, float y) { input->SetMousePosition(Vector2f(x, y)); }
void UISceneTest::Press(int32_t button) { input->SetKeyState(int32_t(KeyCode::Mouse0) + button, true); }
void UISceneTest::Release(int32_t button) { input->SetKeyState(int32_t(KeyCode::Mouse0) + button, false); }
} // namespace uitests

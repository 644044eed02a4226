#include "Modules/GameCenter/GameCenterService.h"
#include <deque>
#include <mutex>
#include "Host/App/Application.h"
#include "Host/GameKit/GameKit.h"
#include "Modules/GameCenter/GameCenterServiceInternal.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Export/CoreModuleScriptingClasses.h"
#include "Runtime/Graphics/ImageDecoding/ImageLoading.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Misc/PlayerFrame.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingUtility.h"

using namespace host::gamekit;

namespace
{
enum ClassIndex
{
    kGKScore,
    kGKAchievement,
    kGKAchievementDescription,
    kGKLeaderboard,
    kGKPlayer,
    kGKGameCenterViewController,
    kGKLocalPlayer,
    kClassCount,
};
constexpr const char* kClassNames[kClassCount] = {"GKScore", "GKAchievement", "GKAchievementDescription", "GKLeaderboard", "GKPlayer", "GKGameCenterViewController", "GKLocalPlayer"};

struct GameKitTable
{
    bool attempted = false;
    GameKitFramework* framework = nullptr;
    const void* classes[kClassCount] = {};
};
GameKitTable s_Kit;

const void* ClassAccessor(ClassIndex index)
{
    if (!s_Kit.classes[index])
        LoadGameKit();
    return s_Kit.classes[index];
}

// One queued delivery. Its arguments are kept as native values and packed when it is delivered,
// so that nothing managed lies in native memory the collector cannot see while it waits.
struct QueuedGameCenterCallback
{
    enum Shape
    {
        kResultMessage,
        kCallback,
        kValue,
        kCallbackValue,
    };
    const char* methodName;
    Shape shape;
    ScriptingGCHandle callbackHandle;
    int32_t value;
    bool hasMessage;
    core::string message;
};

struct GameCenterCallbackQueue
{
    std::recursive_mutex mutex;
    std::deque<QueuedGameCenterCallback> records;
    std::deque<std::function<void()>> mainThreadWork;
};
GameCenterCallbackQueue& Queue()
{
    static GameCenterCallbackQueue queue;
    return queue;
}

GameCenterService* s_Service = nullptr;

void Append(QueuedGameCenterCallback record)
{
    GameCenterCallbackQueue& queue = Queue();
    std::lock_guard<std::recursive_mutex> guard(queue.mutex);
    queue.records.push_back(std::move(record));
}

// A strong handle of the queued record's own, so that the request may let go of its handle.
ScriptingGCHandle CopyHandle(const ScriptingGCHandle& from)
{
    ScriptingGCHandle copy;
    if (ScriptingObjectPtr object = from.HasHandle() ? ScriptingGCHandleResolve(from) : nullptr)
        ScriptingGCHandleAcquire(copy, object, kGCHandleStrong);
    return copy;
}

void Deliver(QueuedGameCenterCallback& record)
{
    ScriptingArguments arguments;
    ScriptingObjectPtr callback = record.callbackHandle.HasHandle() ? ScriptingGCHandleResolve(record.callbackHandle) : nullptr;
    switch (record.shape)
    {
        case QueuedGameCenterCallback::kResultMessage:
            arguments.AddInt(record.value);
            arguments.AddScriptingString(record.hasMessage ? ScriptingStringFromUTF8(record.message.c_str()) : nullptr);
            break;
        case QueuedGameCenterCallback::kCallback:
            arguments.AddObject(callback);
            break;
        case QueuedGameCenterCallback::kValue:
            arguments.AddInt(record.value);
            break;
        case QueuedGameCenterCallback::kCallbackValue:
            arguments.AddObject(callback);
            arguments.AddInt(record.value);
            break;
    }
    InvokeGameCenterCallbackNow(record.methodName, arguments);
}

// ---- Shared view wrappers ----
struct ViewWrapper
{
    std::unique_ptr<GKGameCenterViewController> controller;
};
std::unique_ptr<ViewWrapper> s_AchievementWrapper;
std::unique_ptr<ViewWrapper> s_LeaderboardWrapper;
bool s_AuthenticationViewShown = false;
bool s_ShowDefaultAchievementBanner = false;

host::app::ViewController* RootViewController()
{
    host::app::Window* window = host::app::Application::Shared().GetKeyWindow();
    return window ? window->GetRootViewController() : nullptr;
}

void Present(host::app::ViewController* controller)
{
    if (host::app::ViewController* root = RootViewController())
        root->SetPresentedViewController(controller);
}

void Dismiss(host::app::ViewController* controller)
{
    host::app::ViewController* root = RootViewController();
    if (root && root->GetPresentedViewController() == controller)
        root->SetPresentedViewController(nullptr);
}

GKGameCenterViewController* NewController(ViewWrapper& wrapper)
{
    if (!GetGKGameCenterViewControllerClass())
        return nullptr;
    // A second show while one is up makes and presents another controller.
    if (wrapper.controller)
        Dismiss(wrapper.controller.get());
    wrapper.controller = std::make_unique<GKGameCenterViewController>();
    wrapper.controller->gameCenterDelegate = &wrapper;
    return wrapper.controller.get();
}

void HandleAuthentication(host::app::ViewController* viewController, const Error& error)
{
    if (viewController)
    {
        s_AuthenticationViewShown = true;
        Present(viewController);
        SetPlayerFocus(false, false);
        return;
    }
    if (s_AuthenticationViewShown)
    {
        SetPlayerFocus(true, false);
        s_AuthenticationViewShown = false;
    }
    GameKitFramework* kit = GetGameKit();
    if (kit && kit->localPlayer.authenticated)
    {
        kit->LoadLocalPlayerPhoto([](Image photo, Error photoError) {
            RunGameCenterWorkOnMainThread([photo, photoError] {
                GameCenterService::Get().SetLocalUserImage(TextureFromPhotoResult(photo.get(), photoError.has_value()));
                QueueGameCenterCallback("AuthenticateCallbackWrapper", 1, nullptr);
            });
        });
        return;
    }
    QueueGameCenterCallback("AuthenticateCallbackWrapper", 0, error ? error->localizedDescription.c_str() : nullptr);
}
} // namespace

// ---- Loading ----

void LoadGameKit()
{
    if (s_Kit.attempted)
        return;
    s_Kit.attempted = true;
    s_Kit.framework = LoadFrameworkBundle(kGameKitBundlePath);
    if (!s_Kit.framework)
        return;
    for (int i = 0; i < kClassCount; ++i)
        s_Kit.classes[i] = ClassFromString(*s_Kit.framework, kClassNames[i]);
}

const void* GetGKScoreClass() { return ClassAccessor(kGKScore); }
const void* GetGKAchievementClass() { return ClassAccessor(kGKAchievement); }
const void* GetGKAchievementDescriptionClass() { return ClassAccessor(kGKAchievementDescription); }
const void* GetGKLeaderboardClass() { return ClassAccessor(kGKLeaderboard); }
const void* GetGKPlayerClass() { return ClassAccessor(kGKPlayer); }
const void* GetGKGameCenterViewControllerClass() { return ClassAccessor(kGKGameCenterViewController); }
const void* GetGKLocalPlayerClass() { return ClassAccessor(kGKLocalPlayer); }

GameKitFramework* GetGameKit()
{
    LoadGameKit();
    return s_Kit.framework;
}

void ResetGameCenterForTests()
{
    ClearGameCenterCallbacks();
    ResetGameCenterRequestsForTests();
    if (s_Service)
    {
        ScriptingGCHandleReleaseAndClear(s_Service->m_LocalUserImage);
        delete s_Service;
        s_Service = nullptr;
    }
    s_Kit = GameKitTable();
    s_AchievementWrapper.reset();
    s_LeaderboardWrapper.reset();
    s_AuthenticationViewShown = false;
    s_ShowDefaultAchievementBanner = false;
}

// ---- Service ----

GameCenterService& GameCenterService::Get()
{
    if (!s_Service)
    {
        s_Service = new GameCenterService();
        s_Service->m_Supported = GetGKLocalPlayerClass() != nullptr;
    }
    return *s_Service;
}

ScriptingObjectPtr GameCenterService::GetLocalUserImage() const { return m_LocalUserImage.HasHandle() ? ScriptingGCHandleResolve(m_LocalUserImage) : nullptr; }

void GameCenterService::SetLocalUserImage(ScriptingObjectPtr image)
{
    ScriptingGCHandleReleaseAndClear(m_LocalUserImage);
    if (image)
        ScriptingGCHandleAcquire(m_LocalUserImage, image, kGCHandleStrong);
}

// ---- Delivery ----

void InvokeGameCenterCallbackNow(const char* methodName, ScriptingArguments& arguments)
{
    ScriptingClassPtr platform = GetGameCenterModuleScriptingClasses().gameCenterPlatform;
    if (!platform)
        return;
    ScriptingMethodPtr method = FindScriptingMethodWithFlags(platform, methodName, kScriptingMethodStaticOnly);
    if (!method)
        return;
    ScriptingInvocation invocation(method);
    invocation.arguments = arguments;
    invocation.Invoke(); // an exception is logged by the invocation and goes no further
}

void QueueGameCenterCallback(const char* methodName, int32_t result, const char* message)
{
    Append({methodName, QueuedGameCenterCallback::kResultMessage, {}, result, message != nullptr, core::string(message ? message : "")});
}
void QueueGameCenterCallback(const char* methodName, const ScriptingGCHandle& callback)
{
    Append({methodName, QueuedGameCenterCallback::kCallback, CopyHandle(callback), 0, false, core::string()});
}
void QueueGameCenterCallback(const char* methodName, int32_t value) { Append({methodName, QueuedGameCenterCallback::kValue, {}, value, false, core::string()}); }
void QueueGameCenterCallback(const char* methodName, const ScriptingGCHandle& callback, int32_t value)
{
    Append({methodName, QueuedGameCenterCallback::kCallbackValue, CopyHandle(callback), value, false, core::string()});
}

void RunGameCenterWorkOnMainThread(std::function<void()> work)
{
    GameCenterCallbackQueue& queue = Queue();
    std::lock_guard<std::recursive_mutex> guard(queue.mutex);
    queue.mainThreadWork.push_back(std::move(work));
}

void ExecuteGameCenterCallbacks()
{
    GameCenterCallbackQueue& queue = Queue();
    std::deque<std::function<void()>> work;
    {
        std::lock_guard<std::recursive_mutex> guard(queue.mutex);
        work.swap(queue.mainThreadWork);
    }
    for (std::function<void()>& item : work)
        item();
    QueuedGameCenterCallback record;
    {
        std::lock_guard<std::recursive_mutex> guard(queue.mutex);
        if (queue.records.empty())
            return;
        record = std::move(queue.records.front());
        queue.records.pop_front();
    }
    // Outside the lock: a callback may wait for a result another thread appends.
    Deliver(record);
    ScriptingGCHandleReleaseAndClear(record.callbackHandle);
}

void ClearGameCenterCallbacks()
{
    GameCenterCallbackQueue& queue = Queue();
    std::deque<QueuedGameCenterCallback> records;
    {
        std::lock_guard<std::recursive_mutex> guard(queue.mutex);
        records.swap(queue.records);
        queue.mainThreadWork.clear();
    }
    for (QueuedGameCenterCallback& record : records)
        ScriptingGCHandleReleaseAndClear(record.callbackHandle);
}

size_t GetQueuedGameCenterCallbackCount()
{
    GameCenterCallbackQueue& queue = Queue();
    std::lock_guard<std::recursive_mutex> guard(queue.mutex);
    return queue.records.size();
}

// ---- Images ----

namespace
{
Texture2D* NewUserTexture(int32_t width, int32_t height, bool& initialised)
{
    Texture2D* texture = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
    texture->SetHideFlags(4);
    initialised = texture->InitTexture(width, height, kTexFormatARGB32, 0, 1, 1, nullptr, 2);
    return texture;
}
} // namespace

ScriptingObjectPtr CreatePlaceholderUserImage()
{
    bool initialised = false;
    return Scripting::ScriptingWrapperFor(NewUserTexture(76, 76, initialised));
}

ScriptingObjectPtr CreateTextureFromImage(const void* imageRecord)
{
    const UIImage* image = static_cast<const UIImage*>(imageRecord);
    if (!image)
        return nullptr;
    bool initialised = false;
    Texture2D* texture = NewUserTexture(int32_t(image->widthPoints), int32_t(image->heightPoints), initialised);
    if (initialised)
        LoadImageIntoTexture(*texture, image->png.data(), image->png.size(), false, false);
    return Scripting::ScriptingWrapperFor(texture);
}

ScriptingObjectPtr TextureFromPhotoResult(const void* photo, bool hasError)
{
    if (!hasError || photo)
        return photo ? CreateTextureFromImage(photo) : CreatePlaceholderUserImage();
    return CreatePlaceholderUserImage();
}

// ---- Authentication, local user, views ----

void Authenticate()
{
    GameCenterService& service = GameCenterService::Get();
    if (!service.IsSupported())
    {
        ScriptingArguments arguments;
        arguments.AddInt(0);
        arguments.AddString("GameCenter is not supported");
        InvokeGameCenterCallbackNow("AuthenticateCallbackWrapper", arguments);
        return;
    }
    GameKitFramework* kit = GetGameKit();
    if (kit->localPlayer.authenticated)
    {
        ScriptingArguments arguments;
        arguments.AddInt(1);
        arguments.AddScriptingString(nullptr);
        InvokeGameCenterCallbackNow("AuthenticateCallbackWrapper", arguments);
        return;
    }
    // The handler runs on the kit's thread each time; what it does runs on the main thread.
    kit->SetAuthenticateHandler([](host::app::ViewController* viewController, const Error& error) {
        Error copy = error;
        RunGameCenterWorkOnMainThread([viewController, copy] { HandleAuthentication(viewController, copy); });
    });
}

bool IsLocalUserAuthenticated() { return GameCenterService::Get().IsSupported() && GetGameKit()->localPlayer.authenticated; }
core::string GetLocalUserName() { return GameCenterService::Get().IsSupported() ? core::string(GetGameKit()->localPlayer.alias.c_str()) : core::string(); }
core::string GetLocalUserID() { return GameCenterService::Get().IsSupported() ? core::string(GetGameKit()->localPlayer.playerID.c_str()) : core::string(); }
bool IsLocalUserUnderage() { return GameCenterService::Get().IsSupported() && GetGameKit()->localPlayer.underage; }

ScriptingObjectPtr GetLocalUserImage()
{
    GameCenterService& service = GameCenterService::Get();
    if (IsLocalUserAuthenticated())
        if (ScriptingObjectPtr image = service.GetLocalUserImage())
            return image;
    ScriptingObjectPtr placeholder = CreatePlaceholderUserImage();
    service.SetLocalUserImage(placeholder);
    return placeholder;
}

void ShowAchievementsUI()
{
    if (!s_AchievementWrapper)
        s_AchievementWrapper = std::make_unique<ViewWrapper>();
    GKGameCenterViewController* controller = NewController(*s_AchievementWrapper);
    if (!controller)
        return;
    controller->viewState = 1;
    Present(controller);
    SetPlayerFocus(false, false);
}

namespace
{
// No identifier leaves the controller's time scope at the kit's default.
void ShowLeaderboardWrapper(const char* identifier, int32_t timeScope)
{
    if (!s_LeaderboardWrapper)
        s_LeaderboardWrapper = std::make_unique<ViewWrapper>();
    GKGameCenterViewController* controller = NewController(*s_LeaderboardWrapper);
    if (!controller)
        return;
    controller->viewState = 0;
    if (identifier)
    {
        controller->leaderboardIdentifier = identifier;
        controller->leaderboardTimeScope = timeScope;
    }
    Present(controller);
    SetPlayerFocus(false, false);
}
} // namespace

void ShowLeaderboardUI() { ShowLeaderboardWrapper(nullptr, 2); }
void ShowSpecificLeaderboardUI(const char* identifier, int32_t timeScope) { ShowLeaderboardWrapper(identifier ? identifier : "", timeScope); }

void SetDefaultAchievementBanner(bool show) { s_ShowDefaultAchievementBanner = show; }
bool GetDefaultAchievementBanner() { return s_ShowDefaultAchievementBanner; }

void* GetShownGameCenterController()
{
    for (const std::unique_ptr<ViewWrapper>* wrapper : {&s_AchievementWrapper, &s_LeaderboardWrapper})
        if (*wrapper && (*wrapper)->controller)
            return (*wrapper)->controller.get();
    return nullptr;
}

void GameCenterViewControllerDidFinish()
{
    for (std::unique_ptr<ViewWrapper>* wrapper : {&s_AchievementWrapper, &s_LeaderboardWrapper})
    {
        if (!*wrapper)
            continue;
        if ((*wrapper)->controller)
            Dismiss((*wrapper)->controller.get());
        wrapper->reset();
        SetPlayerFocus(true, false);
        return;
    }
}

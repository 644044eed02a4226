// The managed side of the diagnostics channel to a development tool: which message types are
// registered, who listens and which tools are connected, kept in a hidden singleton over a small
// native transport (inert in the player: no tool ever connects).
#pragma once
#include "Host/ManagedRuntime/CoreLib/Guid.h"
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Managed/Engine/Events.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/ScriptableObject.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(PlayerConnectionInternal_Initialize, "VexalEngine.PlayerConnectionInternal::Initialize()", void (*)());
VX_MANAGED_ICALL(PlayerConnectionInternal_DisconnectAll, "VexalEngine.PlayerConnectionInternal::DisconnectAll()", void (*)());
VX_MANAGED_ICALL(PlayerConnectionInternal_SendMessage, "VexalEngine.PlayerConnectionInternal::SendMessage(System.String,System.Byte[],System.Int32)",
                 void (*)(ScriptingStringPtr, ScriptingArrayPtr, int32_t));
VX_MANAGED_ICALL(PlayerConnectionInternal_PollInternal, "VexalEngine.PlayerConnectionInternal::PollInternal()", void (*)());
VX_MANAGED_ICALL(PlayerConnectionInternal_RegisterInternal, "VexalEngine.PlayerConnectionInternal::RegisterInternal(System.String)",
                 void (*)(ScriptingStringPtr));
VX_MANAGED_ICALL(PlayerConnectionInternal_UnregisterInternal, "VexalEngine.PlayerConnectionInternal::UnregisterInternal(System.String)",
                 void (*)(ScriptingStringPtr));
VX_MANAGED_ICALL(PlayerConnectionInternal_IsConnected, "VexalEngine.PlayerConnectionInternal::IsConnected()", ScriptingBool (*)());
} // namespace VexalEngine::icalls

namespace VexalEngine
{
using PlayerConnectionBytes = vexrt::ArrayOf<uint8_t>;

// The transport the connection talks through.
struct IPlayerConnectionNativeTable
{
    void (*Initialize)(vexrt::Object* self);
    void (*DisconnectAll)(vexrt::Object* self);
    void (*SendMessage)(vexrt::Object* self, vexrt::Guid messageId, PlayerConnectionBytes* data, int32_t playerId);
    void (*Poll)(vexrt::Object* self);
    void (*Register)(vexrt::Object* self, vexrt::Guid messageId);
    void (*Unregister)(vexrt::Object* self, vexrt::Guid messageId);
    bool (*IsConnected)(vexrt::Object* self);
};
#define VX_MEMBERS_IPlayerConnectionNative(F, S, M, X) \
    M("Initialize", &IPlayerConnectionNative::Initialize, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("DisconnectAll", &IPlayerConnectionNative::DisconnectAll, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("SendMessage", &IPlayerConnectionNative::SendMessage, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("Poll", &IPlayerConnectionNative::Poll, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("Register", &IPlayerConnectionNative::Register, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("Unregister", &IPlayerConnectionNative::Unregister, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("IsConnected", &IPlayerConnectionNative::IsConnected, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
struct IPlayerConnectionNative
{
    using VTable = IPlayerConnectionNativeTable;
    VX_INTERFACE(IPlayerConnectionNative, "VexalEngine", "IPlayerConnectionNative", "VexalEngine.CoreModule.dll")
    static void Initialize(vexrt::Object* self) { TableOf(self)->Initialize(self); }
    static void DisconnectAll(vexrt::Object* self) { TableOf(self)->DisconnectAll(self); }
    static void SendMessage(vexrt::Object* self, vexrt::Guid id, PlayerConnectionBytes* data, int32_t player) { TableOf(self)->SendMessage(self, id, data, player); }
    static void Poll(vexrt::Object* self) { TableOf(self)->Poll(self); }
    static void Register(vexrt::Object* self, vexrt::Guid id) { TableOf(self)->Register(self, id); }
    static void Unregister(vexrt::Object* self, vexrt::Guid id) { TableOf(self)->Unregister(self, id); }
    static bool IsConnected(vexrt::Object* self) { return TableOf(self)->IsConnected(self); }
    template <class T>
    static constexpr VTable kTableFor = {
        [](vexrt::Object* o) { static_cast<T*>(o)->Initialize(); },
        [](vexrt::Object* o) { static_cast<T*>(o)->DisconnectAll(); },
        [](vexrt::Object* o, vexrt::Guid id, PlayerConnectionBytes* data, int32_t player) { static_cast<T*>(o)->SendMessage(id, data, player); },
        [](vexrt::Object* o) { static_cast<T*>(o)->Poll(); },
        [](vexrt::Object* o, vexrt::Guid id) { static_cast<T*>(o)->Register(id); },
        [](vexrt::Object* o, vexrt::Guid id) { static_cast<T*>(o)->Unregister(id); },
        [](vexrt::Object* o) { return static_cast<T*>(o)->IsConnected(); }};
};

// The engine's transport: each GUID goes to the native side as its 32-digit text.
#define VX_MEMBERS_PlayerConnectionInternal(F, S, M, X) \
    X(vexrt::Implements<IPlayerConnectionNative>) \
    M("Initialize", &PlayerConnectionInternal::Initialize, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("DisconnectAll", &PlayerConnectionInternal::DisconnectAll, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("SendMessage", &PlayerConnectionInternal::SendMessage, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("Poll", &PlayerConnectionInternal::Poll, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("Register", &PlayerConnectionInternal::Register, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("Unregister", &PlayerConnectionInternal::Unregister, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("IsConnected", &PlayerConnectionInternal::IsConnected, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final)
class PlayerConnectionInternal : public vexrt::Object
{
    VX_CLASS(PlayerConnectionInternal, vexrt::Object, "VexalEngine", "PlayerConnectionInternal", "VexalEngine.CoreModule.dll", TypeAttr::NotPublic)
    void Initialize() { icalls::PlayerConnectionInternal_Initialize(); }
    void DisconnectAll() { icalls::PlayerConnectionInternal_DisconnectAll(); }
    // The empty GUID raises ArgumentException.
    void SendMessage(vexrt::Guid messageId, PlayerConnectionBytes* data, int32_t playerId);
    void Poll() { icalls::PlayerConnectionInternal_PollInternal(); }
    void Register(vexrt::Guid messageId);
    void Unregister(vexrt::Guid messageId);
    bool IsConnected() { return icalls::PlayerConnectionInternal_IsConnected() != 0; }
};

} // namespace VexalEngine

namespace VexalEngine::Networking::PlayerConnection
{
inline constexpr const char* kPlayerConnectionNamespace = "VexalEngine.Networking.PlayerConnection";

#define VX_MEMBERS_PlayerMessageEventArgs(F, S, M, X) \
    F(int32_t, playerId, FieldAttr::Public) \
    F(PlayerConnectionBytes*, data, FieldAttr::Public)
class PlayerMessageEventArgs : public vexrt::Object
{
    VX_CLASS(PlayerMessageEventArgs, vexrt::Object, kPlayerConnectionNamespace, "PlayerMessageEventArgs", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};

#define VX_MEMBERS_PlayerMessageEvent(F, S, M, X) \
    M(".ctor", &PlayerMessageEvent::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName)
class PlayerMessageEvent : public Events::VexalEvent<PlayerMessageEventArgs*>
{
    VX_CLASS(PlayerMessageEvent, Events::VexalEvent<PlayerMessageEventArgs*>, kPlayerConnectionNamespace, "PlayerMessageEvent", "VexalEngine.CoreModule.dll",
             TypeAttr::NotPublic | TypeAttr::Serializable)
    void Ctor() { Events::VexalEventBase::Ctor(); }
};

#define VX_MEMBERS_PlayerConnectionChangeEvent(F, S, M, X) \
    M(".ctor", &PlayerConnectionChangeEvent::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName)
class PlayerConnectionChangeEvent : public Events::VexalEvent<int32_t>
{
    VX_CLASS(PlayerConnectionChangeEvent, Events::VexalEvent<int32_t>, kPlayerConnectionNamespace, "PlayerConnectionChangeEvent",
             "VexalEngine.CoreModule.dll", TypeAttr::NotPublic | TypeAttr::Serializable)
    void Ctor() { Events::VexalEventBase::Ctor(); }
};

// One message type and its listeners; the GUID is kept as its default text.
#define VX_MEMBERS_MessageSubscribers(F, S, M, X) \
    F(vexrt::String*, messageTypeId, FieldAttr::Private) \
    F(int32_t, subscriberCount, FieldAttr::Public) \
    F(PlayerMessageEvent*, messageCallback, FieldAttr::Public) \
    M(".ctor", &MessageSubscribers::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_MessageTypeGuid", &MessageSubscribers::get_MessageTypeGuid, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_MessageTypeGuid", &MessageSubscribers::set_MessageTypeGuid, MethodAttr::Public | MethodAttr::SpecialName)
class MessageSubscribers : public vexrt::Object
{
    VX_CLASS(MessageSubscribers, vexrt::Object, kPlayerConnectionNamespace, "MessageSubscribers", "VexalEngine.CoreModule.dll",
             TypeAttr::NotPublic | TypeAttr::Serializable)
    void Ctor();
    // Parsed from the text on every read.
    vexrt::Guid get_MessageTypeGuid() { return vexrt::Guid::Parse(messageTypeId); }
    void set_MessageTypeGuid(vexrt::Guid value) { messageTypeId = value.ToString(); }
};

using SubscriberList = vexrt::List<MessageSubscribers*>;
using MessageCallback = Events::VexalEventCallback<PlayerMessageEventArgs*>;
using PlayerCallback = Events::VexalEventCallback<int32_t>;

#define VX_MEMBERS_PlayerConnectionEvents(F, S, M, X) \
    F(SubscriberList*, messageTypeSubscribers, FieldAttr::Public) \
    F(PlayerConnectionChangeEvent*, connectionEvent, FieldAttr::Public) \
    F(PlayerConnectionChangeEvent*, disconnectionEvent, FieldAttr::Public) \
    M(".ctor", &PlayerConnectionEvents::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("InvokeMessageIdSubscribers", &PlayerConnectionEvents::InvokeMessageIdSubscribers, MethodAttr::Public) \
    M("AddAndCreate", &PlayerConnectionEvents::AddAndCreate, MethodAttr::Public) \
    M("UnregisterManagedCallback", &PlayerConnectionEvents::UnregisterManagedCallback, MethodAttr::Public)
class PlayerConnectionEvents : public vexrt::Object
{
    VX_CLASS(PlayerConnectionEvents, vexrt::Object, kPlayerConnectionNamespace, "PlayerConnectionEvents", "VexalEngine.CoreModule.dll",
             TypeAttr::Public | TypeAttr::Serializable)
    void Ctor();
    // All listeners of the type get one shared argument record; a type nobody registered logs an error.
    void InvokeMessageIdSubscribers(vexrt::Guid messageId, PlayerConnectionBytes* data, int32_t playerId);
    // The type's event, its entry made when missing; each call counts one more subscriber.
    PlayerMessageEvent* AddAndCreate(vexrt::Guid messageId);
    // One subscriber fewer; the entry goes when none is left.
    void UnregisterManagedCallback(vexrt::Guid messageId, MessageCallback* callback);
    // The single entry of the type, or null.
    MessageSubscribers* Find(vexrt::Guid messageId);
};

#define VX_MEMBERS_PlayerConnection(F, S, M, X) \
    S(vexrt::Object*, connectionNative, FieldAttr::Assembly) \
    F(PlayerConnectionEvents*, events, FieldAttr::Private) \
    F(vexrt::List<int32_t>*, connectedPlayers, FieldAttr::Private) \
    F(bool, isInitialized, FieldAttr::Private) \
    S(PlayerConnection*, currentInstance, FieldAttr::Private) \
    M(".ctor", &PlayerConnection::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_instance", &PlayerConnection::get_instance, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_isConnected", &PlayerConnection::get_isConnected, MethodAttr::Public | MethodAttr::SpecialName) \
    M("CreateInstance", &PlayerConnection::CreateInstance, MethodAttr::Private) \
    M("OnEnable", &PlayerConnection::OnEnable, MethodAttr::Public) \
    M("GetConnectionNativeApi", &PlayerConnection::GetConnectionNativeApi, MethodAttr::Private) \
    M("Register", &PlayerConnection::Register, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("Unregister", &PlayerConnection::Unregister, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("RegisterConnection", &PlayerConnection::RegisterConnection, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("RegisterDisconnection", &PlayerConnection::RegisterDisconnection, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("Send", &PlayerConnection::Send, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("BlockUntilRecvMsg", &PlayerConnection::BlockUntilRecvMsg, MethodAttr::Public) \
    M("DisconnectAll", &PlayerConnection::DisconnectAll, MethodAttr::Public) \
    M("MessageCallbackInternal", &PlayerConnection::MessageCallbackInternal, MethodAttr::Private) \
    M("ConnectedCallbackInternal", &PlayerConnection::ConnectedCallbackInternal, MethodAttr::Private) \
    M("DisconnectedCallback", &PlayerConnection::DisconnectedCallback, MethodAttr::Private)
class PlayerConnection : public ScriptableObject
{
    VX_CLASS(PlayerConnection, ScriptableObject, kPlayerConnectionNamespace, "PlayerConnection", "VexalEngine.CoreModule.dll",
             TypeAttr::Public | TypeAttr::Serializable)
    // What the blocking wait reads the time from: milliseconds on a clock that never steps back.
    using Clock = double (*)();
    static void SetClockForTests(Clock clock);

    void Ctor();
    // The singleton, made again when it was destroyed.
    static PlayerConnection* get_instance();
    bool get_isConnected();
    static PlayerConnection* CreateInstance();
    void OnEnable();
    static vexrt::Object* GetConnectionNativeApi();

    void Register(vexrt::Guid messageId, MessageCallback* callback);
    void Unregister(vexrt::Guid messageId, MessageCallback* callback);
    // Told of every tool connected already, then of each new one.
    void RegisterConnection(PlayerCallback* callback);
    void RegisterDisconnection(PlayerCallback* callback);
    // To every connected tool.
    void Send(vexrt::Guid messageId, PlayerConnectionBytes* data);
    // Polls the transport until a message of the type arrives or `timeout` milliseconds pass.
    bool BlockUntilRecvMsg(vexrt::Guid messageId, int32_t timeout);
    void DisconnectAll();

    // The native side's three entry points.
    static void MessageCallbackInternal(intptr_t data, uint64_t size, int32_t playerId, vexrt::String* messageId);
    static void ConnectedCallbackInternal(int32_t playerId);
    static void DisconnectedCallback(int32_t playerId);
};

} // namespace VexalEngine::Networking::PlayerConnection

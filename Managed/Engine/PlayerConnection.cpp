#include "Managed/Engine/PlayerConnection.h"
#include <chrono>
#include <cstring>
#include "Managed/Engine/Debug.h"

namespace VexalEngine
{
namespace
{
// The native side's fixed GUID text: 32 digits.
vexrt::String* NativeText(vexrt::Guid id) { return id.ToString(vexrt::NewStringUTF8("N")); }

void RequireNonEmpty(vexrt::Guid id, const char* parameter)
{
    if (id == vexrt::Guid::Empty())
        vexrt::Raise(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentException>(), "Cant be Guid.Empty", parameter));
}
} // namespace

void PlayerConnectionInternal::SendMessage(vexrt::Guid messageId, PlayerConnectionBytes* data, int32_t playerId)
{
    RequireNonEmpty(messageId, "messageId");
    icalls::PlayerConnectionInternal_SendMessage(ToScripting(NativeText(messageId)), reinterpret_cast<ScriptingArrayPtr>(data), playerId);
}

void PlayerConnectionInternal::Register(vexrt::Guid messageId) { icalls::PlayerConnectionInternal_RegisterInternal(ToScripting(NativeText(messageId))); }
void PlayerConnectionInternal::Unregister(vexrt::Guid messageId) { icalls::PlayerConnectionInternal_UnregisterInternal(ToScripting(NativeText(messageId))); }

} // namespace VexalEngine

namespace VexalEngine::Networking::PlayerConnection
{
void MessageSubscribers::Ctor()
{
    messageCallback = vexrt::New<PlayerMessageEvent>();
    messageCallback->Ctor();
}

void PlayerConnectionEvents::Ctor()
{
    messageTypeSubscribers = vexrt::New<SubscriberList>();
    messageTypeSubscribers->Ctor();
    connectionEvent = vexrt::New<PlayerConnectionChangeEvent>();
    connectionEvent->Ctor();
    disconnectionEvent = vexrt::New<PlayerConnectionChangeEvent>();
    disconnectionEvent->Ctor();
}

MessageSubscribers* PlayerConnectionEvents::Find(vexrt::Guid messageId)
{
    MessageSubscribers* found = nullptr;
    for (int32_t i = 0; i < messageTypeSubscribers->get_Count(); ++i)
    {
        MessageSubscribers* entry = messageTypeSubscribers->get_Item(i);
        if (!(entry->get_MessageTypeGuid() == messageId))
            continue;
        if (found)
            vexrt::Raise<vexrt::InvalidOperationException>("Sequence contains more than one matching element");
        found = entry;
    }
    return found;
}

void PlayerConnectionEvents::InvokeMessageIdSubscribers(vexrt::Guid messageId, PlayerConnectionBytes* data, int32_t playerId)
{
    PlayerMessageEventArgs* args = nullptr;
    bool any = false;
    for (int32_t i = 0; i < messageTypeSubscribers->get_Count(); ++i)
    {
        MessageSubscribers* entry = messageTypeSubscribers->get_Item(i);
        if (!entry)
            vexrt::RaiseNullReference();
        if (!(entry->get_MessageTypeGuid() == messageId))
            continue;
        if (!args)
        {
            args = vexrt::New<PlayerMessageEventArgs>();
            args->playerId = playerId;
            args->data = data;
        }
        any = true;
        if (!entry->messageCallback)
            vexrt::RaiseNullReference();
        entry->messageCallback->Invoke(args);
    }
    if (!any)
        Debug::LogError(vexrt::String::Concat(vexrt::NewStringUTF8("No subscribers for the message type: "), messageId.ToString()));
}

PlayerMessageEvent* PlayerConnectionEvents::AddAndCreate(vexrt::Guid messageId)
{
    MessageSubscribers* entry = Find(messageId);
    if (!entry)
    {
        entry = vexrt::New<MessageSubscribers>();
        entry->Ctor();
        entry->set_MessageTypeGuid(messageId);
        messageTypeSubscribers->Add(entry);
    }
    ++entry->subscriberCount;
    return entry->messageCallback;
}

void PlayerConnectionEvents::UnregisterManagedCallback(vexrt::Guid messageId, MessageCallback* callback)
{
    MessageSubscribers* entry = Find(messageId);
    if (!entry)
        return;
    --entry->subscriberCount;
    entry->messageCallback->RemoveCallback(callback);
    if (entry->subscriberCount <= 0)
        messageTypeSubscribers->Remove(entry);
}

namespace
{
double MonotonicMilliseconds()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
PlayerConnection::Clock gClock = &MonotonicMilliseconds;

vexrt::Object* Transport() { return PlayerConnection::GetConnectionNativeApi(); }
} // namespace

void PlayerConnection::SetClockForTests(Clock clock) { gClock = clock ? clock : &MonotonicMilliseconds; }

void PlayerConnection::Ctor()
{
    events = vexrt::New<PlayerConnectionEvents>();
    events->Ctor();
    connectedPlayers = vexrt::New<vexrt::List<int32_t>>();
    connectedPlayers->Ctor();
    ScriptableObject::Ctor();
}

PlayerConnection* PlayerConnection::get_instance()
{
    if (Object::op_Equality(currentInstance, nullptr))
        return CreateInstance();
    return currentInstance;
}

PlayerConnection* PlayerConnection::CreateInstance()
{
    currentInstance = ScriptableObject::CreateInstance<PlayerConnection>();
    if (currentInstance)
        currentInstance->set_hideFlags(HideFlags::HideAndDontSave);
    return currentInstance;
}

bool PlayerConnection::get_isConnected() { return IPlayerConnectionNative::IsConnected(Transport()); }

void PlayerConnection::OnEnable()
{
    if (isInitialized)
        return;
    isInitialized = true;
    IPlayerConnectionNative::Initialize(Transport());
}

vexrt::Object* PlayerConnection::GetConnectionNativeApi()
{
    if (connectionNative)
        return connectionNative;
    return vexrt::New<PlayerConnectionInternal>();
}

void PlayerConnection::Register(vexrt::Guid messageId, MessageCallback* callback)
{
    RequireNonEmpty(messageId, "messageId");
    // The transport learns each message type once.
    if (!events->Find(messageId))
        IPlayerConnectionNative::Register(Transport(), messageId);
    events->AddAndCreate(messageId)->AddCallback(callback);
}

void PlayerConnection::Unregister(vexrt::Guid messageId, MessageCallback* callback)
{
    events->UnregisterManagedCallback(messageId, callback);
    if (!events->Find(messageId))
        IPlayerConnectionNative::Unregister(Transport(), messageId);
}

void PlayerConnection::RegisterConnection(PlayerCallback* callback)
{
    for (int32_t i = 0; i < connectedPlayers->get_Count(); ++i)
        callback->Invoke(connectedPlayers->get_Item(i));
    events->connectionEvent->AddCallback(callback);
}

void PlayerConnection::RegisterDisconnection(PlayerCallback* callback) { events->disconnectionEvent->AddCallback(callback); }

void PlayerConnection::Send(vexrt::Guid messageId, PlayerConnectionBytes* data)
{
    RequireNonEmpty(messageId, "messageId");
    IPlayerConnectionNative::SendMessage(Transport(), messageId, data, 0);
}

bool PlayerConnection::BlockUntilRecvMsg(vexrt::Guid messageId, int32_t timeout)
{
    // The listener only notes, in its one-byte target, that a message came.
    PlayerConnectionBytes* received = PlayerConnectionBytes::New(1);
    MessageCallback* note = MessageCallback::Create(received, [](vexrt::Object* self, PlayerMessageEventArgs*) { static_cast<PlayerConnectionBytes*>(self)->Elements()[0] = 1; });
    const double start = gClock();
    Register(messageId, note);
    while (gClock() - start < double(timeout) && received->Elements()[0] == 0)
        IPlayerConnectionNative::Poll(Transport());
    Unregister(messageId, note);
    return received->Elements()[0] != 0;
}

void PlayerConnection::DisconnectAll() { IPlayerConnectionNative::DisconnectAll(Transport()); }

void PlayerConnection::MessageCallbackInternal(intptr_t data, uint64_t size, int32_t playerId, vexrt::String* messageId)
{
    PlayerConnectionBytes* bytes = nullptr;
    if (size != 0)
    {
        if (size > uint64_t(INT32_MAX))
            vexrt::Raise<vexrt::OverflowException>("Arithmetic operation resulted in an overflow.");
        bytes = PlayerConnectionBytes::New(int32_t(size));
        std::memcpy(bytes->Elements(), reinterpret_cast<const void*>(data), size_t(size));
    }
    get_instance()->events->InvokeMessageIdSubscribers(vexrt::Guid::Parse(messageId), bytes, playerId);
}

void PlayerConnection::ConnectedCallbackInternal(int32_t playerId)
{
    PlayerConnection* connection = get_instance();
    connection->connectedPlayers->Add(playerId);
    connection->events->connectionEvent->Invoke(playerId);
}

void PlayerConnection::DisconnectedCallback(int32_t playerId)
{
    PlayerConnection* connection = get_instance();
    connection->connectedPlayers->Remove(playerId);
    connection->events->disconnectionEvent->Invoke(playerId);
}

} // namespace VexalEngine::Networking::PlayerConnection

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Managed/Engine/PlayerConnection.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"
#include "Managed/Engine/Tests/ObjectTestSupport.h"

using namespace managedtests;
using namespace VexalEngine::Networking::PlayerConnection;
using VexalEngine::HideFlags;

namespace connectiontest
{
// The transport's natives record what reached them; a poll moves the test clock on and may
// deliver a message.
struct Transport
{
    std::vector<std::string> calls;
    double now = 1000.0;
    double pollStep = 10.0;
    int32_t polls = 0;
    bool connected = false;
    const char* deliverOnPoll = nullptr;
};
Transport& The()
{
    static Transport transport;
    return transport;
}
std::string Text(ScriptingStringPtr s) { return Utf8(reinterpret_cast<vexrt::String*>(s)); }
void Initialize() { The().calls.push_back("Initialize"); }
void DisconnectAll() { The().calls.push_back("DisconnectAll"); }
void Send(ScriptingStringPtr id, ScriptingArrayPtr data, int32_t player)
{
    const auto* bytes = reinterpret_cast<VexalEngine::PlayerConnectionBytes*>(data);
    The().calls.push_back("SendMessage " + Text(id) + " " + std::to_string(bytes ? bytes->Length() : 0) + " to " + std::to_string(player));
}
void Poll()
{
    ++The().polls;
    The().now += The().pollStep;
    if (const char* id = The().deliverOnPoll)
        PlayerConnection::MessageCallbackInternal(0, 0, 4, vexrt::NewStringUTF8(id));
}
void Register(ScriptingStringPtr id) { The().calls.push_back("Register " + Text(id)); }
void Unregister(ScriptingStringPtr id) { The().calls.push_back("Unregister " + Text(id)); }
ScriptingBool IsConnected() { return The().connected ? 1 : 0; }
double Now() { return The().now; }

constexpr const char* kFirst = "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9";
constexpr const char* kFirstNative = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";
constexpr const char* kSecond = "ffffffff-0000-0000-0000-000000000001";
vexrt::Guid G(const char* text) { return vexrt::Guid::Parse(vexrt::NewStringUTF8(text)); }

// Listeners that note what they were given, in order.
std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}
std::vector<PlayerMessageEventArgs*>& Records()
{
    static std::vector<PlayerMessageEventArgs*> records;
    return records;
}
MessageCallback* Listener(const char* name)
{
    return MessageCallback::Create(vexrt::NewStringUTF8(name), [](vexrt::Object* self, PlayerMessageEventArgs* args) {
        std::string entry = Utf8(static_cast<vexrt::String*>(self)) + " " + std::to_string(args->playerId) + " ";
        entry += args->data ? std::to_string(args->data->Length()) + " bytes" : std::string("null");
        Heard().push_back(entry);
        Records().push_back(args);
    });
}
PlayerCallback* PlayerListener(const char* name)
{
    return PlayerCallback::Create(vexrt::NewStringUTF8(name), [](vexrt::Object* self, int32_t player) {
        Heard().push_back(Utf8(static_cast<vexrt::String*>(self)) + " " + std::to_string(player));
    });
}
std::vector<std::string> TakeHeard()
{
    std::vector<std::string> heard;
    heard.swap(Heard());
    return heard;
}

class PlayerConnectionTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        objecttests::InstallObjectFakes();
        objecttests::RegisterFake<&Initialize>("VexalEngine.PlayerConnectionInternal::Initialize");
        objecttests::RegisterFake<&DisconnectAll>("VexalEngine.PlayerConnectionInternal::DisconnectAll");
        objecttests::RegisterFake<&Send>("VexalEngine.PlayerConnectionInternal::SendMessage");
        objecttests::RegisterFake<&Poll>("VexalEngine.PlayerConnectionInternal::PollInternal");
        objecttests::RegisterFake<&Register>("VexalEngine.PlayerConnectionInternal::RegisterInternal");
        objecttests::RegisterFake<&Unregister>("VexalEngine.PlayerConnectionInternal::UnregisterInternal");
        objecttests::RegisterFake<&IsConnected>("VexalEngine.PlayerConnectionInternal::IsConnected");
    }
    void SetUp() override
    {
        The() = Transport{};
        Heard().clear();
        Records().clear();
        TakeJournal();
        PlayerConnection::currentInstance = nullptr;
        PlayerConnection::SetClockForTests(&Now);
        connection = PlayerConnection::get_instance();
        ASSERT_NE(connection, nullptr);
    }
    void TearDown() override
    {
        PlayerConnection::SetClockForTests(nullptr);
        PlayerConnection::currentInstance = nullptr;
        objecttests::UnbindAll();
    }
    int32_t CountOf(const char* id)
    {
        MessageSubscribers* entry = connection->events->Find(G(id));
        return entry ? entry->subscriberCount : 0;
    }

    PlayerConnection* connection = nullptr;
};
} // namespace connectiontest

using namespace connectiontest;

TEST_F(PlayerConnectionTest, TheSingletonIsHiddenMadeOnceAndMadeAgainOnceDestroyed)
{
    EXPECT_EQ(PlayerConnection::get_instance(), connection);
    EXPECT_EQ(connection->get_hideFlags(), HideFlags::HideAndDontSave);
    connection->OnEnable();
    connection->OnEnable();
    EXPECT_EQ(The().calls, (std::vector<std::string>{"Initialize"})) << "the transport starts on the first enable only";
    objecttests::Unbind(connection);
    PlayerConnection* again = PlayerConnection::get_instance();
    EXPECT_NE(again, connection);
    EXPECT_EQ(PlayerConnection::get_instance(), again);
    The().connected = true;
    EXPECT_TRUE(again->get_isConnected());
}

TEST_F(PlayerConnectionTest, TheTransportLearnsATypeOnceAndForgetsItWithItsLastListener)
{
    MessageCallback* a = Listener("a");
    MessageCallback* b = Listener("b");
    connection->Register(G(kFirst), a);
    connection->Register(G(kFirst), b);
    EXPECT_EQ(CountOf(kFirst), 2);
    EXPECT_EQ(The().calls, (std::vector<std::string>{std::string("Register ") + kFirstNative}));

    connection->Unregister(G(kFirst), a);
    EXPECT_EQ(CountOf(kFirst), 1);
    EXPECT_EQ(The().calls.size(), 1u) << "a listener is left";
    PlayerConnection::MessageCallbackInternal(0, 0, 2, vexrt::NewStringUTF8(kFirst));
    EXPECT_EQ(TakeHeard().size(), 1u) << "only b still hears the type";

    connection->Unregister(G(kFirst), b);
    EXPECT_EQ(connection->events->Find(G(kFirst)), nullptr);
    EXPECT_EQ(The().calls.back(), std::string("Unregister ") + kFirstNative);
    // A type with no entry is still taken off the transport.
    connection->Unregister(G(kSecond), a);
    EXPECT_EQ(The().calls.back(), "Unregister ffffffff000000000000000000000001");

    EXPECT_EQ(ClassNameOf(RaisedBy([&] { connection->Register(vexrt::Guid::Empty(), a); })), "System.ArgumentException");
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { connection->Send(vexrt::Guid::Empty(), nullptr); })), "System.ArgumentException");
    connection->Send(G(kSecond), VexalEngine::PlayerConnectionBytes::New(3));
    EXPECT_EQ(The().calls.back(), "SendMessage ffffffff000000000000000000000001 3 to 0");
}

TEST_F(PlayerConnectionTest, AMessageReachesEveryListenerOfItsTypeWithOneSharedRecord)
{
    connection->Register(G(kFirst), Listener("a"));
    connection->Register(G(kFirst), Listener("b"));
    connection->Register(G(kSecond), Listener("other"));
    const uint8_t payload[3] = {1, 2, 3};
    PlayerConnection::MessageCallbackInternal(reinterpret_cast<intptr_t>(payload), 3, 7, vexrt::NewStringUTF8(kFirst));
    const std::vector<std::string> heard = TakeHeard();
    EXPECT_EQ(heard, (std::vector<std::string>{"a 7 3 bytes", "b 7 3 bytes"}));
    ASSERT_EQ(Records().size(), 2u);
    EXPECT_EQ(Records()[0], Records()[1]) << "one record for every listener";
    EXPECT_EQ(Records()[0]->data->Elements()[2], 3);

    PlayerConnection::MessageCallbackInternal(0, 0, 1, vexrt::NewStringUTF8(kSecond));
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(TakeHeard()[0], "other 1 null");

    TakeJournal();
    PlayerConnection::MessageCallbackInternal(0, 0, 1, vexrt::NewStringUTF8("00000000-0000-0000-0000-0000000000aa"));
    EXPECT_TRUE(Heard().empty());
    EXPECT_NE(TakeJournal().find("No subscribers for the message type: 00000000-0000-0000-0000-0000000000aa"), std::string::npos);

    const uint64_t beyondAnyArray = uint64_t(1) << 63;
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { PlayerConnection::MessageCallbackInternal(reinterpret_cast<intptr_t>(payload), beyondAnyArray, 1, vexrt::NewStringUTF8(kFirst)); })),
              "System.OverflowException");
}

TEST_F(PlayerConnectionTest, ToolsConnectedBeforeARegistrationAreReportedAndTheFirstOccurrenceLeaves)
{
    PlayerConnection::ConnectedCallbackInternal(1);
    PlayerConnection::ConnectedCallbackInternal(2);
    PlayerConnection::ConnectedCallbackInternal(1);
    connection->RegisterConnection(PlayerListener("first"));
    connection->RegisterConnection(PlayerListener("second"));
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"first 1", "first 2", "first 1", "second 1", "second 2", "second 1"}));
    PlayerConnection::ConnectedCallbackInternal(3);
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"first 3", "second 3"}));

    connection->RegisterDisconnection(PlayerListener("gone"));
    PlayerConnection::DisconnectedCallback(1);
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"gone 1"}));
    const vexrt::List<int32_t>* players = connection->connectedPlayers;
    ASSERT_EQ(players->get_Count(), 3);
    EXPECT_EQ(players->get_Item(0), 2);
    EXPECT_EQ(players->get_Item(1), 1);
    EXPECT_EQ(players->get_Item(2), 3);

    connection->DisconnectAll();
    EXPECT_EQ(The().calls.back(), "DisconnectAll");
}

TEST_F(PlayerConnectionTest, ABlockingWaitPollsUntilItsTimeOutOnTheClockOrAMessage)
{
    EXPECT_FALSE(connection->BlockUntilRecvMsg(G(kFirst), 0));
    EXPECT_EQ(The().polls, 0) << "a time-out of 0 has passed before the first poll";
    EXPECT_EQ(The().calls, (std::vector<std::string>{std::string("Register ") + kFirstNative, std::string("Unregister ") + kFirstNative}));

    EXPECT_FALSE(connection->BlockUntilRecvMsg(G(kFirst), 30));
    EXPECT_EQ(The().polls, 3) << "10 ms a poll";
    EXPECT_EQ(connection->events->Find(G(kFirst)), nullptr) << "the wait's listener is gone";

    The().polls = 0;
    The().deliverOnPoll = kFirst;
    EXPECT_TRUE(connection->BlockUntilRecvMsg(G(kFirst), 1000));
    EXPECT_EQ(The().polls, 1);
}

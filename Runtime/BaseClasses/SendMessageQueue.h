#pragma once
// Messages addressed by game-object name and script method name, posted from any
// thread and delivered once per frame on the main thread.
#include <cstdint>
#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Slot.h"

class GameObject;

enum MessageValueKind : int32_t
{
    kMessageValueNone = 0,
    kMessageValueInt = 2,
    kMessageValueFloat = 3,
    kMessageValueString = 4,
    kMessageValueArray = 5,
};

struct MessageValue;
// A nested value list (the element type is still incomplete here).
typedef dynamic_array<MessageValue, alignof(void*)> MessageValueArray;

// One parameter value; owns its string bytes and nested values.
struct MessageValue
{
    int32_t kind = kMessageValueNone;
    int32_t intValue = 0;
    float floatValue = 0.0f;
    core::string text;
    MessageValueArray elements;

    static MessageValue Int(int32_t v);
    static MessageValue Float(float v);
    static MessageValue String(const char* utf8, size_t length);
    static MessageValue Array(MessageValueArray values);
};

struct QueuedMessage
{
    core::string objectName;
    core::string methodName;
    MessageValue parameter;
};

// What delivery needs of the scripting bridge; null until it installs itself.
class ISendMessageScripting
{
public:
    virtual ~ISendMessageScripting() = default;
    virtual ScriptingObjectPtr NewInt(int32_t value) = 0;
    virtual ScriptingObjectPtr NewFloat(float value) = 0;
    virtual ScriptingObjectPtr NewString(const char* utf8, size_t length) = 0;
    virtual ScriptingObjectPtr NewObjectArray(size_t length) = 0;
    virtual void SetArrayElement(ScriptingObjectPtr array, size_t index, ScriptingObjectPtr element) = 0;
    // Whether any script behaviour of the game object received the call.
    virtual bool SendMessage(GameObject& gameObject, const char* method, ScriptingObjectPtr argument) = 0;
};
extern Slot<ISendMessageScripting> gSendMessageScripting;
inline ISendMessageScripting* GetISendMessageScripting() { return gSendMessageScripting.Get(); }

class SendMessageQueue
{
public:
    void Post(const char* objectName, const char* methodName, MessageValue parameter);
    void Deliver();
    size_t GetCount();

private:
    Mutex m_Mutex;
    dynamic_array<QueuedMessage> m_Messages{kMemDefault};
};

SendMessageQueue& GetSendMessageQueue();
void DeliverQueuedSendMessages();
// Managed value of a parameter; levels deeper than ten convert to null.
ScriptingObjectPtr ConvertMessageValue(const MessageValue& value);

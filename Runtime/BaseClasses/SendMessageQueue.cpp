#include "Runtime/BaseClasses/SendMessageQueue.h"
#include <new>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"

namespace
{
int s_ConversionDepth = 0;
constexpr int kMaxConversionDepth = 10;

struct ConversionScope
{
    ConversionScope() { ++s_ConversionDepth; }
    ~ConversionScope() { --s_ConversionDepth; }
};
}

Slot<ISendMessageScripting> gSendMessageScripting("ISendMessageScripting");

MessageValue MessageValue::Int(int32_t v)
{
    MessageValue m;
    m.kind = kMessageValueInt;
    m.intValue = v;
    return m;
}
MessageValue MessageValue::Float(float v)
{
    MessageValue m;
    m.kind = kMessageValueFloat;
    m.floatValue = v;
    return m;
}
MessageValue MessageValue::String(const char* utf8, size_t length)
{
    MessageValue m;
    m.kind = kMessageValueString;
    m.text.assign(utf8, length);
    return m;
}
MessageValue MessageValue::Array(MessageValueArray values)
{
    MessageValue m;
    m.kind = kMessageValueArray;
    m.elements = static_cast<MessageValueArray&&>(values);
    return m;
}

ScriptingObjectPtr ConvertMessageValue(const MessageValue& value)
{
    ConversionScope scope;
    ISendMessageScripting* scripting = GetISendMessageScripting();
    if (s_ConversionDepth > kMaxConversionDepth || scripting == nullptr)
        return nullptr;
    switch (value.kind)
    {
        case kMessageValueInt: return scripting->NewInt(value.intValue);
        case kMessageValueFloat: return scripting->NewFloat(value.floatValue);
        case kMessageValueString: return scripting->NewString(value.text.c_str(), value.text.size());
        case kMessageValueArray:
        {
            ScriptingObjectPtr array = scripting->NewObjectArray(value.elements.size());
            for (size_t i = 0; i < value.elements.size(); ++i)
                scripting->SetArrayElement(array, i, ConvertMessageValue(value.elements[i]));
            return array;
        }
        default: return nullptr;
    }
}

SendMessageQueue& GetSendMessageQueue()
{
    // Never destroyed: posting threads may outlive every clean-up order.
    static SendMessageQueue* s_Queue = new SendMessageQueue();
    return *s_Queue;
}

void SendMessageQueue::Post(const char* objectName, const char* methodName, MessageValue parameter)
{
    Mutex::AutoLock lock(m_Mutex);
    QueuedMessage& m = m_Messages.emplace_back();
    m.objectName = objectName;
    m.methodName = methodName;
    m.parameter = static_cast<MessageValue&&>(parameter);
}

size_t SendMessageQueue::GetCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Messages.size();
}

void SendMessageQueue::Deliver()
{
    // Recursive: a script may post while it is being called.
    Mutex::AutoLock lock(m_Mutex);
    // Records posted by the scripts called here are delivered in the same pass.
    for (size_t i = 0; i < m_Messages.size(); ++i)
    {
        // Taken out first: a post from a script may move the array.
        QueuedMessage message = static_cast<QueuedMessage&&>(m_Messages[i]);
        const char* objectName = message.objectName.c_str();
        Transform* target = Transform::FindTransformFromRoots(objectName);
        if (target == nullptr || target->GetGameObjectPtr() == nullptr)
        {
            PrintfConsole("SendMessage: object %s not found!\n", objectName);
            continue;
        }
        ScriptingObjectPtr argument = ConvertMessageValue(message.parameter);
        bool received = GetISendMessageScripting() != nullptr && GetISendMessageScripting()->SendMessage(*target->GetGameObjectPtr(), message.methodName.c_str(), argument);
        if (!received)
            PrintfConsole("SendMessage: object %s does not have receiver for function %s!\n", objectName, message.methodName.c_str());
    }
    m_Messages.clear_dealloc();
}

void DeliverQueuedSendMessages() { GetSendMessageQueue().Deliver(); }

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageEpoch.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

// ---- parameter pseudo-types ----

namespace MessageParameterTypes
{
RuntimeTypeInfo Int, Bool, Float, MonoObject, Collision, Vector3f, RootMotionData, Collision2D,
    AudioMixerLiveUpdateFloat, AudioMixerLiveUpdateBool, Polygon2D, Void;
RuntimeTypeInfo UnregisteredSpriteTiling, UnregisteredControllerColliderHit, UnregisteredTilemapTile;
}

namespace
{
void RegisterParameterType(RuntimeTypeInfo& record, const char* name, int32_t classID)
{
    TypeRegistrationDesc desc;
    desc.init.className = name;
    desc.init.persistentTypeID = classID;
    desc.type = &record;
    RegisterRuntimeType(desc);
}

} // namespace

// The non-object type names, registered first by RegisterAllClasses.
VX_REGISTER_CLASS_FUNCTION(NonObjectTypes)
{
    using namespace MessageParameterTypes;
    RegisterParameterType(Int, "int", 100000);
    RegisterParameterType(Bool, "bool", 100001);
    RegisterParameterType(Float, "float", 100002);
    RegisterParameterType(MonoObject, "MonoObject", 100003);
    RegisterParameterType(Collision, "Collision", 100004);
    RegisterParameterType(MessageParameterTypes::Vector3f, "Vector3f", 100005); // not the math type of that name
    RegisterParameterType(RootMotionData, "RootMotionData", 100006);
    RegisterParameterType(Collision2D, "Collision2D", 100007);
    RegisterParameterType(AudioMixerLiveUpdateFloat, "AudioMixerLiveUpdateFloat", 100008);
    RegisterParameterType(AudioMixerLiveUpdateBool, "AudioMixerLiveUpdateBool", 100009);
    RegisterParameterType(Polygon2D, "Polygon2D", 100010);
    RegisterParameterType(Void, "void", 100011);
    // The record sprite renderers send with "OnSpriteTilingPropertyChange" (SpriteTilingProperty).
    RegisterParameterType(UnregisteredSpriteTiling, "SpriteTilingProperty", 100012);
}

namespace
{
EngineMessageRegistry* s_GlobalMessages = nullptr;
}

// ---- declarations and numbering ----

EngineMessageRegistry& GetEngineMessageRegistry()
{
    // Made on first use: tests declare messages of their own before any engine start-up.
    if (s_GlobalMessages == nullptr)
        s_GlobalMessages = new (VX_MALLOC(kMemPermanent, sizeof(EngineMessageRegistry))) EngineMessageRegistry();
    return *s_GlobalMessages;
}

EngineMessage::EngineMessage(EngineMessageRegistry& registry, const char* n, uint32_t o, const RuntimeTypeInfo* p, const char* s)
    : name(n), scriptingParameterClassName(s), parameterType(p), options(o)
{
    registry.Add(this);
}

void EngineMessageRegistry::Add(EngineMessage* message)
{
    message->nextDeclaration = nullptr;
    if (m_Last)
        m_Last->nextDeclaration = message;
    else
        m_First = message;
    m_Last = message;
}

namespace
{
bool SameText(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}
}

void EngineMessageRegistry::RegisterAllMessages()
{
    m_Messages.clear();
    core::hash_map<const char*, EngineMessage*, CStringHash, CStringEqual> firstByName;
    for (EngineMessage* m = m_First; m; m = m->nextDeclaration)
    {
        auto inserted = firstByName.emplace(m->name, m);
        if (!inserted.second)
        {
            const EngineMessage* first = inserted.first->second;
            char message[512];
            std::snprintf(message, sizeof(message),
                          "There are conflicting definitions of the message: %s. The parameter of one message has to be the same across all definitions of that message.", m->name);
            if (first->parameterType != m->parameterType)
                ErrorString(message);
            if (!SameText(first->scriptingParameterClassName, m->scriptingParameterClassName))
                ErrorString(message);
            if (first->options != m->options)
            {
                std::snprintf(message, sizeof(message), "There are conflicting options of the message: %s", m->name);
                ErrorString(message);
            }
        }
        m_Messages.push_back(m);
    }

    std::stable_sort(m_Messages.begin(), m_Messages.end(), [](const EngineMessage* a, const EngineMessage* b) {
        bool am = a->HasOption(kEngineMessageSupportedMask), bm = b->HasOption(kEngineMessageSupportedMask);
        if (am != bm)
            return am;
        return std::strcmp(a->name, b->name) < 0;
    });

    m_SupportedMaskCount = 0;
    for (size_t i = 0; i < m_Messages.size(); ++i)
    {
        m_Messages[i]->messageIndex = int32_t(i);
        if (m_Messages[i]->HasOption(kEngineMessageSupportedMask))
            ++m_SupportedMaskCount;
    }
    if (m_SupportedMaskCount > 32)
        ErrorString("More than 32 engine messages are counted in the supported-messages mask.");
}

void EngineMessageRegistry::Cleanup() { m_Messages.clear(); }

void RegisterAllMessages() { GetEngineMessageRegistry().RegisterAllMessages(); }

const EngineMessage& GetEngineMessageByIndex(int32_t index) { return *GetEngineMessageRegistry().GetMessageByIndex(index); }

// ---- message data ----

MessageData MessageData::Int(int64_t v)
{
    MessageData d;
    d.type = &MessageParameterTypes::Int;
    d.intValue = v;
    return d;
}

MessageData MessageData::Float(float v)
{
    MessageData d;
    d.type = &MessageParameterTypes::Float;
    d.floatValue = v;
    return d;
}

MessageData MessageData::Bool(bool v)
{
    MessageData d;
    d.type = &MessageParameterTypes::Bool;
    d.boolValue = v;
    return d;
}

MessageData MessageData::ObjectData(Object* o)
{
    MessageData d;
    d.type = o ? o->GetRuntimeType() : nullptr;
    d.objectValue = o;
    return d;
}

MessageData MessageData::Record(const RuntimeTypeInfo& type, const void* record)
{
    MessageData d;
    d.type = &type;
    d.pointerValue = record;
    return d;
}

// ---- handler table ----

MessageHandlerTable::MessageHandlerTable(TypeRegistry* types, EngineMessageRegistry& messages) : m_Types(types), m_Messages(messages) {}

void MessageHandlerTable::Initialize(const RuntimeTypeInfo* rootType)
{
    m_Root = rootType;
    m_Messages.RegisterAllMessages();
    ++s_Generation;
}

void MessageHandlerTable::GrowEntriesFor(uint32_t typeIndex)
{
    size_t needed = typeIndex + 1;
    if (m_Root && m_Root->runtimeTypeIndex < kMaxRuntimeTypeCount)
        needed = std::max<size_t>(needed, m_Root->runtimeTypeIndex + m_Root->descendantCount);
    if (m_Entries.size() < needed)
        m_Entries.resize_initialized(needed);
}

void MessageHandlerTable::RegisterHandler(const RuntimeTypeInfo* type, const EngineMessage& message, MessageHandlerFunction* handler, const RuntimeTypeInfo* expectedParameterType)
{
    if (type == nullptr || type->runtimeTypeIndex >= kMaxRuntimeTypeCount || message.messageIndex < 0)
    {
        ErrorString("A message handler was registered before the type indices and messages were numbered.");
        return;
    }
    GrowEntriesFor(type->runtimeTypeIndex);
    Entry& entry = m_Entries[type->runtimeTypeIndex];
    size_t index = size_t(message.messageIndex);
    if (entry.handlers.size() <= index)
    {
        entry.handlers.resize_filled(index + 1, nullptr);
        entry.expectedTypes.resize_filled(index + 1, nullptr);
    }
    entry.handlers[index] = handler;
    entry.expectedTypes[index] = expectedParameterType;
}

void MessageHandlerTable::SetScriptHandlers(const RuntimeTypeInfo* type, MessageHandlerFunction* dispatch, ScriptMessageQueryFunction* query)
{
    if (type == nullptr || type->runtimeTypeIndex >= kMaxRuntimeTypeCount)
        return;
    GrowEntriesFor(type->runtimeTypeIndex);
    m_Entries[type->runtimeTypeIndex].scriptDispatch = dispatch;
    m_Entries[type->runtimeTypeIndex].scriptQuery = query;
}

void MessageHandlerTable::Build()
{
    if (m_Root)
        GrowEntriesFor(m_Root->runtimeTypeIndex);
    const int32_t messageCount = m_Messages.GetMessageCount();

    // Inherit handlers from the base chain, nearest base first.
    for (uint32_t i = 0; i < m_Entries.size(); ++i)
    {
        const RuntimeTypeInfo* type = (m_Types ? *m_Types : GetTypeRegistry()).GetTypeByIndex(i);
        if (type == nullptr)
            continue;
        Entry& entry = m_Entries[i];
        entry.handlers.resize_filled(messageCount, nullptr);
        entry.expectedTypes.resize_filled(messageCount, nullptr);
        for (const RuntimeTypeInfo* base = type->base; base; base = base->base)
        {
            if (base->runtimeTypeIndex >= m_Entries.size())
                continue;
            const Entry& baseEntry = m_Entries[base->runtimeTypeIndex];
            for (int32_t m = 0; m < messageCount && m < int32_t(baseEntry.handlers.size()); ++m)
                if (entry.handlers[m] == nullptr && baseEntry.handlers[m] != nullptr)
                {
                    entry.handlers[m] = baseEntry.handlers[m];
                    entry.expectedTypes[m] = baseEntry.expectedTypes[m];
                }
        }
    }

    m_TypeCount = uint32_t(m_Entries.size());
    m_MessageCount = messageCount;
    m_Bits.clear();
    m_Bits.resize_filled((size_t(m_TypeCount) * size_t(m_MessageCount) + 31) / 32, 0u);

    for (uint32_t t = 0; t < m_TypeCount; ++t)
    {
        const Entry& entry = m_Entries[t];
        for (int32_t m = 0; m < m_MessageCount; ++m)
        {
            const EngineMessage* message = m_Messages.GetMessageByIndex(m);
            bool handled = HandlerAt(entry, m) != nullptr || (entry.scriptDispatch && message->HasOption(kEngineMessageScripts));
            const RuntimeTypeInfo* expected = m < int32_t(entry.expectedTypes.size()) ? entry.expectedTypes[m] : nullptr;
            if (HandlerAt(entry, m) && expected && expected != message->parameterType)
            {
                char text[768];
                std::snprintf(text, sizeof(text),
                              "The message: %s in the class with type index: %d uses a parameter type that is different from the message's parameter type: %s != %s.",
                              message->name, int(t), expected->className, message->parameterType ? message->parameterType->className : "null");
                ErrorString(text);
                handled = false;
            }
            if (handled)
            {
                size_t bit = size_t(t) + size_t(m) * m_TypeCount;
                m_Bits[bit >> 5] |= 1u << (bit & 31);
            }
        }
    }

    m_TypeMasks.clear();
    m_TypeMasks.resize_filled(m_TypeCount, 0);
    for (uint32_t t = 0; t < m_TypeCount; ++t)
        for (int32_t m = 0; m < m_MessageCount && m < 64; ++m)
            if (HasHandler(t, m))
                m_TypeMasks[t] |= uint64_t(1) << m;
    ++s_Generation;
}

void MessageHandlerTable::Cleanup()
{
    m_Root = nullptr;
    m_Bits.clear_dealloc();
    m_TypeMasks.clear_dealloc();
    m_Entries.clear_dealloc();
    m_TypeCount = 0;
    m_MessageCount = 0;
    ++s_Generation;
}

void MessageHandlerTable::HandleMessage(uint32_t typeIndex, void* receiver, int32_t messageIndex, MessageData& data) const
{
    if (typeIndex >= m_Entries.size())
        return;
    const Entry& entry = m_Entries[typeIndex];
    gMessageEpoch.Advance();
    if (MessageHandlerFunction* handler = HandlerAt(entry, messageIndex))
        handler(receiver, messageIndex, data);
    else if (entry.scriptDispatch)
        entry.scriptDispatch(receiver, messageIndex, data);
}

bool MessageHandlerTable::WillHandleMessage(uint32_t typeIndex, void* receiver, const EngineMessage& message) const
{
    if (typeIndex >= m_Entries.size())
        return false;
    const Entry& entry = m_Entries[typeIndex];
    if (HandlerAt(entry, message.messageIndex))
        return true;
    if (entry.scriptDispatch && entry.scriptQuery && message.HasOption(kEngineMessageScripts))
        return entry.scriptQuery(receiver, message.messageIndex);
    return false;
}

MessageHandlerTable& GetMessageHandlerTable()
{
    static MessageHandlerTable* table = new (VX_MALLOC(kMemPermanent, sizeof(MessageHandlerTable))) MessageHandlerTable(nullptr, GetEngineMessageRegistry());
    return *table;
}

void SendMessageAny(Object& object, const EngineMessage& message, MessageData& data)
{
    const MessageHandlerTable& table = GetMessageHandlerTable();
    uint32_t typeIndex = object.GetRuntimeTypeIndex();
    if (table.HasHandler(typeIndex, message.messageIndex))
        table.HandleMessage(typeIndex, &object, message.messageIndex, data);
}

#define VX_ENGINE_MESSAGE(identifier, name, options, type, scriptingClass) constinit EngineMessage identifier(name, options, type, scriptingClass);
#include "Runtime/BaseClasses/EngineMessages.def"
#undef VX_ENGINE_MESSAGE

// In the order of their declarations, so a same-name clash reports the first one kept.
VX_REGISTER_AT_START(EngineMessages)
{
    EngineMessageRegistry& registry = GetEngineMessageRegistry();
#define VX_ENGINE_MESSAGE(identifier, name, options, type, scriptingClass) registry.Add(&identifier);
#include "Runtime/BaseClasses/EngineMessages.def"
#undef VX_ENGINE_MESSAGE
}

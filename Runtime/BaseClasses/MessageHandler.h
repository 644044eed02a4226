#pragma once
// Engine messages (named notifications sent to objects) and the table that answers,
// with one bit per (message, class), whether a class handles a message and calls it.
#include <cstdint>
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/HashMap.h"
#include "Runtime/BaseClasses/RuntimeTypeInfo.h"
#include "Runtime/BaseClasses/ScriptingGCHandle.h"

class Object;
class TypeRegistry;

enum EngineMessageOptions : uint32_t
{
    kEngineMessageEngineOnly = 0,
    kEngineMessageScripts = 1,
    kEngineMessageOnlyEnabled = 4,
    kEngineMessageSupportedMask = 8,
};

class EngineMessageRegistry;

struct EngineMessage
{
    // An engine declaration: joins the process-wide list from the build's generated registration.
    constexpr EngineMessage(const char* n, uint32_t o, const RuntimeTypeInfo* p, const char* s)
        : name(n), scriptingParameterClassName(s), parameterType(p), options(o)
    {
    }
    // A declaration that joins `registry` instead.
    EngineMessage(EngineMessageRegistry& registry, const char* name, uint32_t options, const RuntimeTypeInfo* parameterType, const char* scriptingParameterClassName);
    EngineMessage(const EngineMessage&) = delete;
    EngineMessage& operator=(const EngineMessage&) = delete;

    const char* name;
    const char* scriptingParameterClassName;
    const RuntimeTypeInfo* parameterType;
    uint32_t options;
    int32_t messageIndex = -1;
    EngineMessage* nextDeclaration = nullptr;

    bool HasOption(uint32_t option) const { return (options & option) != 0; }
};

// The declarations of one set of messages and their numbering.
class EngineMessageRegistry
{
public:
    void Add(EngineMessage* message);
    // Checks same-name declarations, sorts (supported-mask messages first, then by name) and numbers.
    void RegisterAllMessages();
    void Cleanup();

    int32_t GetMessageCount() const { return int32_t(m_Messages.size()); }
    int32_t GetSupportedMaskMessageCount() const { return m_SupportedMaskCount; }
    EngineMessage* GetMessageByIndex(int32_t index) const { return index >= 0 && index < GetMessageCount() ? m_Messages[index] : nullptr; }

private:
    EngineMessage* m_First = nullptr;
    EngineMessage* m_Last = nullptr;
    dynamic_array<EngineMessage*> m_Messages;
    int32_t m_SupportedMaskCount = 0;
};

EngineMessageRegistry& GetEngineMessageRegistry();
void RegisterAllMessages();
const EngineMessage& GetEngineMessageByIndex(int32_t index);

// The data handed to a handler.
struct MessageData
{
    const RuntimeTypeInfo* type = nullptr;
    union
    {
        int64_t intValue;
        float floatValue;
        bool boolValue;
        Object* objectValue;
        const void* pointerValue; // a plain record the message's parameter type names
    };
    ScriptingObjectPtr scriptingObject = nullptr;

    MessageData() : intValue(0) {}
    static MessageData Int(int64_t v);
    static MessageData Float(float v);
    static MessageData Bool(bool v);
    static MessageData ObjectData(Object* o);
    static MessageData Record(const RuntimeTypeInfo& type, const void* record);
};

typedef void MessageHandlerFunction(void* receiver, int32_t messageIndex, MessageData& data);
typedef bool ScriptMessageQueryFunction(void* receiver, int32_t messageIndex);

class MessageHandlerTable
{
public:
    // Null `types` means the process-wide type registry, looked up on each use.
    MessageHandlerTable(TypeRegistry* types, EngineMessageRegistry& messages);

    void Initialize(const RuntimeTypeInfo* rootType);
    void RegisterHandler(const RuntimeTypeInfo* type, const EngineMessage& message, MessageHandlerFunction* handler, const RuntimeTypeInfo* expectedParameterType);
    void SetScriptHandlers(const RuntimeTypeInfo* type, MessageHandlerFunction* dispatch, ScriptMessageQueryFunction* query);
    void Build();
    void Cleanup();

    bool HasHandler(uint32_t typeIndex, int32_t messageIndex) const
    {
        if (typeIndex >= m_TypeCount || messageIndex < 0 || messageIndex >= m_MessageCount)
            return false;
        size_t bit = size_t(typeIndex) + size_t(messageIndex) * m_TypeCount;
        return (m_Bits[bit >> 5] >> (bit & 31)) & 1u;
    }
    void HandleMessage(uint32_t typeIndex, void* receiver, int32_t messageIndex, MessageData& data) const;
    bool WillHandleMessage(uint32_t typeIndex, void* receiver, const EngineMessage& message) const;

    // The messages numbered below 64 that the type's bits claim, one bit each.
    uint64_t GetTypeMessageMask(uint32_t typeIndex) const { return typeIndex < m_TypeMasks.size() ? m_TypeMasks[typeIndex] : 0; }
    // Moves on whenever any table's numbering or bits change, so answers kept from the masks can be checked.
    static uint32_t GetGeneration() { return s_Generation; }

private:
    struct Entry
    {
        dynamic_array<MessageHandlerFunction*> handlers;
        dynamic_array<const RuntimeTypeInfo*> expectedTypes;
        MessageHandlerFunction* scriptDispatch = nullptr;
        ScriptMessageQueryFunction* scriptQuery = nullptr;
    };

    MessageHandlerFunction* HandlerAt(const Entry& entry, int32_t messageIndex) const
    {
        return messageIndex < int32_t(entry.handlers.size()) ? entry.handlers[messageIndex] : nullptr;
    }
    void GrowEntriesFor(uint32_t typeIndex);

    TypeRegistry* m_Types;
    EngineMessageRegistry& m_Messages;
    const RuntimeTypeInfo* m_Root = nullptr;
    dynamic_array<Entry> m_Entries;
    dynamic_array<uint32_t> m_Bits;
    dynamic_array<uint64_t> m_TypeMasks;
    uint32_t m_TypeCount = 0;
    int32_t m_MessageCount = 0;
    static inline uint32_t s_Generation = 1;
};

MessageHandlerTable& GetMessageHandlerTable();

// Sends a message to one object: one bit test, then its handler.
void SendMessageAny(Object& object, const EngineMessage& message, MessageData& data);

// Declarations of the engine's messages.
namespace MessageParameterTypes
{
extern RuntimeTypeInfo Int, Bool, Float, MonoObject, Collision, Vector3f, RootMotionData, Collision2D,
    AudioMixerLiveUpdateFloat, AudioMixerLiveUpdateBool, Polygon2D, Void;
// Parameter records that no module of this build registers.
extern RuntimeTypeInfo UnregisteredSpriteTiling, UnregisteredControllerColliderHit, UnregisteredTilemapTile;
}

#define VX_ENGINE_MESSAGE(identifier, name, options, type, scriptingClass) extern EngineMessage identifier;
#include "Runtime/BaseClasses/EngineMessages.def"
#undef VX_ENGINE_MESSAGE

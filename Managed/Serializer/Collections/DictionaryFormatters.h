// Formatters of hash dictionaries: the dictionary, its subclasses and the two-key dictionary.
// A dictionary is its comparer entry, then one array node with one struct node per pair, the
// key and the value inside it read back by position. Damaged pairs are logged and skipped; a
// key stored twice (altered data) keeps its first value.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Dictionary.h"
#include "Managed/Serializer/Collections/CollectionReads.h"
#include "Managed/Serializer/Collections/StoredTexts.h"
#include "Managed/Serializer/Core/FormatterLocator.h"
#include "Managed/Serializer/Utilities/TwoKeyDictionary.h"

namespace Parvex::Serialization
{

namespace collections
{
vexrt::String* ComparerEntryName();
vexrt::String* KeyEntryName();
vexrt::String* ValueEntryName();
bool IsComparerEntry(vexrt::String* name);
// A pair whose key read as null: names the key type.
void WarnNullKey(IDataReader* reader, vexrt::Class* keyType);
// The public constructor of `dictionary` taking only a comparer of `comparer`'s type, or null.
const vexrt::MethodInfo* ComparerConstructor(vexrt::Class* dictionary, vexrt::Class* comparer);
vexrt::Object* ConstructWith(vexrt::Class* type, const vexrt::MethodInfo* constructor, vexrt::Object* argument);

// Writes each pair as an unnamed struct node; a failing pair is logged and its node still ended.
template <class K, class V, class Pairs>
void WritePairs(Pairs* pairs, IDataWriter* writer)
{
    TypedSerializer<K>* keys = KeySerializer<K>();
    TypedSerializer<V>* values = ValueSerializer<V>();
    DebugContext* debug = DebugOf(writer);
    vexrt::String* keyName = KeyEntryName();
    vexrt::String* valueName = ValueEntryName();
    WriteArrayNode(writer, int64_t(pairs->get_Count()), [&] {
        for (const auto& pair : *pairs)
        {
            try
            {
                writer->BeginStructNode(nullptr, nullptr);
                keys->WriteValue(keyName, pair.key, writer);
                values->WriteValue(valueName, pair.value, writer);
            }
            catch (const vexrt::ManagedException& e)
            {
                if (IsAbort(e))
                    throw;
                debug->LogException(e.Get());
            }
            writer->EndNode(nullptr);
        }
    });
}

// Reads the pair nodes of the entered array into the dictionary; `nullKeysAllowed` false drops a
// pair whose key reads as null, with a warning.
template <class K, class V, class Target>
void ReadPairs(Target* target, int64_t length, IDataReader* reader, bool warnNullKeys)
{
    TypedSerializer<K>* keys = KeySerializer<K>();
    TypedSerializer<V>* values = ValueSerializer<V>();
    DebugContext* debug = DebugOf(reader);
    ReadElements(reader, length, ElementEnd::LeftArray, [&](int32_t) {
        try
        {
            vexrt::Class* nodeType = nullptr;
            reader->EnterNode(nodeType);
            K key = keys->ReadValue(reader);
            V value = values->ReadValue(reader);
            // Only a reference key can read as null.
            constexpr bool KeyIsValueType = !std::is_pointer_v<K>;
            bool nullKey = false;
            if constexpr (!KeyIsValueType)
                nullKey = warnNullKeys && key == nullptr;
            if (nullKey)
                WarnNullKey(reader, vexrt::ClassOf<K>());
            else if (!target->TryAdd(key, value))
                vexrt::detail::RaiseDuplicateKey();
        }
        catch (const vexrt::ManagedException& e)
        {
            if (IsAbort(e))
                throw;
            debug->LogException(e.Get());
        }
        reader->ExitNode();
    });
}

// The stored comparer, or null for the default one (whose own class the data names).
template <class K>
vexrt::EqualityComparer<K>* StoredComparer(vexrt::EqualityComparer<K>* read)
{
    if (read && read->GetClass() == vexrt::ClassOf<vexrt::DefaultEqualityComparer<K>>())
        return nullptr;
    return read;
}

enum class ComparerEntry
{
    UnlessArray, // any first entry but an unnamed array is the comparer
    NodeOrNamed, // only a node, or an entry under the comparer's name
};

// Reads the comparer entry when there is one; answers false (the entry skipped) when no array follows.
template <class K>
bool ReadComparerThenEnterArray(IDataReader* reader, ComparerEntry rule, vexrt::EqualityComparer<K>*& comparer, int64_t& length)
{
    comparer = nullptr;
    vexrt::String* name = nullptr;
    EntryType kind = reader->PeekEntry(name);
    bool isComparer = rule == ComparerEntry::UnlessArray ? (kind != EntryType::ArrayStart || IsComparerEntry(name))
                                                         : (kind == EntryType::NodeStart || IsComparerEntry(name));
    if (isComparer)
        comparer = ComparerSerializer<K>()->ReadValue(reader);
    return EnterArrayOrSkip(reader, length);
}
} // namespace collections

VX_GENERIC_DEFINITION(DictionaryFormatterDefinition, "Parvex.Serialization", "DictionaryFormatter`2", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed, "TKey", "TValue")

template <class K, class V>
class DictionaryFormatter : public FormatterBase<vexrt::Dictionary<K, V>*>
{
    using Map = vexrt::Dictionary<K, V>;
    using Base = FormatterBase<Map*>;

public:
#define VX_MEMBERS_DictionaryFormatter(F, S, M, X) X(vexrt::GenericInstanceOf<&DictionaryFormatterDefinition, K, V>)
    VX_CLASS(DictionaryFormatter, Base, "Parvex.Serialization", "DictionaryFormatter`2",
             kSerializerImage, vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

protected:
    Map* CreateUninitializedValue() override { return nullptr; }
    void WriteContents(Map*& value, IDataWriter* writer) override
    {
        collections::ComparerSerializer<K>()->WriteValue(collections::ComparerEntryName(), value->get_Comparer(), writer);
        collections::WritePairs<K, V>(value, writer);
    }
    void ReadContents(Map*& value, IDataReader* reader) override
    {
        vexrt::EqualityComparer<K>* comparer = nullptr;
        int64_t length = 0;
        if (!collections::ReadComparerThenEnterArray<K>(reader, collections::ComparerEntry::UnlessArray, comparer, length))
            return;
        collections::InArray(reader, [&] {
            value = Map::Create(collections::CheckedCount(length), collections::StoredComparer<K>(comparer));
            this->RegisterReference(value, reader);
            collections::ReadPairs<K, V>(value, length, reader, true);
        });
    }
};

VX_GENERIC_DEFINITION(DictionarySubclassFormatterDefinition, "Parvex.Serialization", "DictionarySubclassFormatter`3", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed, "TDictionary", "TKey", "TValue")

// Classes derived from the dictionary: made with their comparer constructor when they have one.
template <class TDictionary, class K, class V>
class DictionarySubclassFormatter : public FormatterBase<TDictionary>
{
    using Made = std::remove_pointer_t<TDictionary>;
    static_assert(std::is_base_of_v<vexrt::Dictionary<K, V>, Made>, "TDictionary derives from the dictionary");

public:
#define VX_MEMBERS_DictionarySubclassFormatter(F, S, M, X) \
    X(vexrt::Implements<IFormatterTypeCheck>) \
    X(vexrt::GenericInstanceOf<&DictionarySubclassFormatterDefinition, TDictionary, K, V>)
    VX_CLASS(DictionarySubclassFormatter, FormatterBase<TDictionary>, "Parvex.Serialization", "DictionarySubclassFormatter`3",
             kSerializerImage, vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    // The dictionary itself is the other formatter's.
    bool CanFormat(vexrt::Class* type) { return type != vexrt::ClassOf<vexrt::Dictionary<K, V>>(); }

protected:
    TDictionary CreateUninitializedValue() override { return nullptr; }
    void WriteContents(TDictionary& value, IDataWriter* writer) override
    {
        collections::ComparerSerializer<K>()->WriteValue(collections::ComparerEntryName(), value->get_Comparer(), writer);
        collections::WritePairs<K, V>(value, writer);
    }
    void ReadContents(TDictionary& value, IDataReader* reader) override
    {
        vexrt::EqualityComparer<K>* comparer = nullptr;
        int64_t length = 0;
        if (!collections::ReadComparerThenEnterArray<K>(reader, collections::ComparerEntry::NodeOrNamed, comparer, length))
            return;
        collections::InArray(reader, [&] {
            static const vexrt::MethodInfo* const constructor =
                collections::ComparerConstructor(vexrt::ClassOf<Made>(), vexrt::ClassOf<vexrt::EqualityComparer<K>>());
            vexrt::Object* made = nullptr;
            if (comparer && constructor)
                made = collections::ConstructWith(vexrt::ClassOf<Made>(), constructor, comparer);
            else
            {
                vexrt::Exception* failure = nullptr;
                made = vexrt::NewObjectWithConstructor(vexrt::ClassOf<Made>(), &failure);
                if (failure)
                    vexrt::Raise(failure);
            }
            if (!made || !vexrt::IsSubclassOf(made->GetClass(), vexrt::ClassOf<Made>()))
                vexrt::RaiseInvalidCast();
            value = static_cast<TDictionary>(made);
            this->RegisterReference(value, reader);
            collections::ReadPairs<K, V>(value, length, reader, true);
        });
    }
};

VX_GENERIC_DEFINITION(TwoKeyDictionaryFormatterDefinition, "Parvex.Serialization", "TwoKeyDictionaryFormatter`3", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed, "TFirstKey", "TSecondKey", "TValue")

// One pair node per first key, the inner dictionary written by the dictionary formatter; the
// outer comparers are not stored (a read one has the defaults).
template <class K1, class K2, class V>
class TwoKeyDictionaryFormatter : public FormatterBase<TwoKeyDictionary<K1, K2, V>*>
{
    using Map = TwoKeyDictionary<K1, K2, V>;
    using Base = FormatterBase<Map*>;
    using Inner = vexrt::Dictionary<K2, V>;

public:
#define VX_MEMBERS_TwoKeyDictionaryFormatter(F, S, M, X) X(vexrt::GenericInstanceOf<&TwoKeyDictionaryFormatterDefinition, K1, K2, V>)
    VX_CLASS(TwoKeyDictionaryFormatter, Base, "Parvex.Serialization", "TwoKeyDictionaryFormatter`3",
             kSerializerImage, vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

protected:
    Map* CreateUninitializedValue() override { return nullptr; }
    void WriteContents(Map*& value, IDataWriter* writer) override { collections::WritePairs<K1, Inner*>(static_cast<typename Map::Base*>(value), writer); }
    void ReadContents(Map*& value, IDataReader* reader) override
    {
        int64_t length = 0;
        if (!collections::EnterArrayOrSkip(reader, length))
            return;
        collections::InArray(reader, [&] {
            value = Map::Create();
            this->RegisterReference(value, reader);
            // A null first key fails like any failing pair.
            collections::ReadPairs<K1, Inner*>(static_cast<typename Map::Base*>(value), length, reader, false);
        });
    }
};

} // namespace Parvex::Serialization

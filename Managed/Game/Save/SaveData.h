// The save records of the game and the scriptable objects that hold each one with its file.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Dictionary.h"
#include "Host/ManagedRuntime/CoreLib/FileSystem.h"
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Managed/Engine/ISerializationCallbackReceiver.h"
#include "Managed/Game/GameTypes.h"

namespace Brellix::Game
{

using SaveBytes = vexrt::ArrayOf<uint8_t>;
using SaveWarnings = vexrt::List<vexrt::String*>;

// What a save file asks of its record: the record in the serializer's binary form and back, in
// the engine's JSON and back, and its defaults. The readers replace the referenced record with
// a new one; the record they are called on is not used.
struct ISaveDataTable
{
    SaveBytes* (*ToBytes)(vexrt::Object* self);
    void (*FromBytes)(vexrt::Object* self, vexrt::Object** record, SaveBytes* bytes);
    vexrt::String* (*ToJson)(vexrt::Object* self);
    void (*FromJson)(vexrt::Object* self, vexrt::Object** record, vexrt::String* json);
    void (*Reset)(vexrt::Object* self);
};
#define VX_MEMBERS_ISaveData(F, S, M, X) \
    M("ToBytes", &ISaveData::ToBytes, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("ToJson", &ISaveData::ToJson, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("Reset", &ISaveData::Reset, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
struct ISaveData
{
    using VTable = ISaveDataTable;
    VX_INTERFACE(ISaveData, kGameNamespace, "ISaveData", kGameImage)
    static SaveBytes* ToBytes(vexrt::Object* self) { return TableOf(self)->ToBytes(self); }
    static void FromBytes(vexrt::Object* self, vexrt::Object** record, SaveBytes* bytes) { TableOf(self)->FromBytes(self, record, bytes); }
    static vexrt::String* ToJson(vexrt::Object* self) { return TableOf(self)->ToJson(self); }
    static void FromJson(vexrt::Object* self, vexrt::Object** record, vexrt::String* json) { TableOf(self)->FromJson(self, record, json); }
    static void Reset(vexrt::Object* self) { TableOf(self)->Reset(self); }
    template <class T>
    static constexpr VTable kTableFor = {
        [](vexrt::Object* o) { return static_cast<T*>(o)->ToBytes(); },
        [](vexrt::Object* o, vexrt::Object** r, SaveBytes* b) {
            T* typed = static_cast<T*>(*r);
            static_cast<T*>(o)->FromBytes(typed, b);
            *r = typed;
        },
        [](vexrt::Object* o) { return static_cast<T*>(o)->ToJson(); },
        [](vexrt::Object* o, vexrt::Object** r, vexrt::String* j) {
            T* typed = static_cast<T*>(*r);
            static_cast<T*>(o)->FromJson(typed, j);
            *r = typed;
        },
        [](vexrt::Object* o) { static_cast<T*>(o)->Reset(); }};
};

// The interface's operations of a record class, over the one serializer call each. The two
// readers are generic over the record's type, so they have no entry of their own.
#define VX_GAME_SAVE_DATA_METHODS(M, Class) \
    M("ToBytes", &Class::ToBytes, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("ToJson", &Class::ToJson, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("Reset", &Class::Reset, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final)
#define VX_GAME_SAVE_DATA_DECLARATIONS(Class) \
    SaveBytes* ToBytes(); \
    /* Any error of the read raises: a record read in part is never handed back. The serializer's */ \
    /* warnings (a member it skipped) go to `warnings` when given. */ \
    void FromBytes(Class*& record, SaveBytes* bytes, SaveWarnings* warnings = nullptr); \
    vexrt::String* ToJson(); \
    void FromJson(Class*& record, vexrt::String* json); \
    void Reset();

// The best results of one level.
#define VX_MEMBERS_LevelData(F, S, M, X) \
    F(bool, isCompleted, FieldAttr::Public) \
    F(bool, allGoalsMet, FieldAttr::Public) \
    F(int32_t, bestCollected, FieldAttr::Public) \
    F(int32_t, fewestDeaths, FieldAttr::Public) \
    F(float, bestTime, FieldAttr::Public) \
    F(int32_t, bestScore, FieldAttr::Public) \
    VX_GAME_SAVE_DATA_METHODS(M, LevelData) \
    X(vexrt::Implements<ISaveData>)
class LevelData : public vexrt::Object
{
    VX_CLASS(LevelData, vexrt::Object, kGameNamespace, "LevelData", kGameImage, TypeAttr::Public | TypeAttr::Serializable)
    VX_GAME_SAVE_DATA_DECLARATIONS(LevelData)
};

// The player's options, volumes, language and bindings.
#define VX_MEMBERS_SettingsData(F, S, M, X) \
    F(bool, showTimer, FieldAttr::Public) \
    F(bool, showDeathCounter, FieldAttr::Public) \
    F(bool, showThirdDisplay, FieldAttr::Public) \
    F(vexrt::String*, bindings, FieldAttr::Public) \
    F(float, volume1, FieldAttr::Public) \
    F(float, volume2, FieldAttr::Public) \
    F(float, volume3, FieldAttr::Public) \
    F(int32_t, language, FieldAttr::Public) \
    F(bool, checkpointsOff, FieldAttr::Public) \
    M(".ctor", &SettingsData::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    VX_GAME_SAVE_DATA_METHODS(M, SettingsData) \
    X(vexrt::Implements<ISaveData>)
class SettingsData : public vexrt::Object
{
    VX_CLASS(SettingsData, vexrt::Object, kGameNamespace, "SettingsData", kGameImage, TypeAttr::Public | TypeAttr::Serializable)
    void Ctor();
    VX_GAME_SAVE_DATA_DECLARATIONS(SettingsData)
};

// Writes the bytes beside the file, flushed to disk, then renames them over it: the old file
// stays whole until the new one is. A file left in place unread this session is not written.
// A write that fails is logged (once until the file is written again) and leaves no bytes
// beside the file; the game goes on. Gives whether the file now holds the bytes.
bool WriteSaveFile(vexrt::String* path, SaveBytes* bytes);
// Moves a file whose bytes gave no record aside and says so in the log.
void SetAsideDamagedSave(vexrt::String* path);
// Moves or copies a save about to be lost to "<file>.bad.<n>", n one past the newest copy kept,
// and drops all but the newest few copies. Gives the copy's path; file errors reach the caller.
vexrt::String* KeepDamagedCopy(vexrt::String* path, bool move);
// The whole file when it is a regular file of at most kMaxSaveBytes; else null, with `reason`
// saying why. Never waits on a pipe.
SaveBytes* ReadBoundedSave(vexrt::String* path, vexrt::String*& reason);
// The file's bytes, or null when it cannot be read: then it is moved aside or, when even that
// fails, left where it is and written no more until deleted; either is logged.
SaveBytes* ReadSaveFile(vexrt::String* path);
// Whether the file was found unreadable and left in place this session.
bool IsUnreadSave(vexrt::String* path);
void DeleteSaveFile(vexrt::String* path);
// A file that loaded past members the record does not have keeps a copy of its bytes, logged.
void KeepSaveWithUnknownMembers(vexrt::String* path, SaveWarnings* warnings);

// A save record and the name of its file under the persistent data path.
VX_GENERIC_DEFINITION(DataFileDefinition, kGameNamespace, "DataFile`1", kGameImage, TypeAttr::Public | TypeAttr::Abstract, "T")
vexrt::String* SaveFilePath(vexrt::String* fileName);
template <class T>
class DataFile : public ScriptableObject
{
#define VX_MEMBERS_DataFile(F, S, M, X) \
    F(vexrt::String*, fileName, FieldAttr::Public) \
    F(T*, data, FieldAttr::Public) \
    M("get_FilePath", &DataFile::get_FilePath, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_Exists", &DataFile::get_Exists, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Save", &DataFile::Save, MethodAttr::Public) \
    M("Load", &DataFile::Load, MethodAttr::Public) \
    M("Delete", &DataFile::Delete, MethodAttr::Public) \
    M("ResetData", &DataFile::ResetData, MethodAttr::Public) \
    X(vexrt::GenericInstanceOf<&DataFileDefinition, T>)
    VX_CLASS(DataFile, ScriptableObject, kGameNamespace, "DataFile`1", kGameImage, TypeAttr::Public | TypeAttr::Abstract)
    vexrt::String* get_FilePath() { return SaveFilePath(fileName); }
    bool get_Exists() { return vexrt::File::Exists(get_FilePath()); }
    // Whether the file now holds the record; a failed write is logged, not raised.
    bool Save() { return WriteSaveFile(get_FilePath(), Held()->ToBytes()); }
    // Damaged or unreadable bytes reset the record rather than leave none, so later saves still
    // write; the file itself is kept aside first.
    void Load()
    {
        if (!get_Exists())
            return;
        vexrt::String* path = get_FilePath();
        T* held = Held();
        SaveBytes* bytes = ReadSaveFile(path);
        if (!bytes)
        {
            held->Reset();
            return;
        }
        T* loaded = nullptr;
        SaveWarnings* warnings = SaveWarnings::Create();
        try
        {
            held->FromBytes(loaded, bytes, warnings);
        }
        catch (const vexrt::ManagedException&)
        {
            loaded = nullptr;
        }
        if (loaded)
        {
            data = loaded;
            if (warnings->get_Count() > 0)
                KeepSaveWithUnknownMembers(path, warnings);
            return;
        }
        SetAsideDamagedSave(path);
        held->Reset();
    }
    void Delete()
    {
        if (!get_Exists())
            return;
        DeleteSaveFile(get_FilePath());
        ResetData();
    }
    void ResetData() { Held()->Reset(); }

private:
    T* Held()
    {
        if (!data)
            vexrt::RaiseNullReference();
        return data;
    }
};

#define VX_MEMBERS_LevelDataFile(F, S, M, X) VX_GAME_CTOR(M, LevelDataFile)
class LevelDataFile : public DataFile<LevelData>
{
    VX_CLASS(LevelDataFile, DataFile<LevelData>, kGameNamespace, "LevelDataFile", kGameImage, TypeAttr::Public)
    void Ctor() { ScriptableObject::Ctor(); }
};

#define VX_MEMBERS_SettingsDataFile(F, S, M, X) VX_GAME_CTOR(M, SettingsDataFile)
class SettingsDataFile : public DataFile<SettingsData>
{
    VX_CLASS(SettingsDataFile, DataFile<SettingsData>, kGameNamespace, "SettingsDataFile", kGameImage, TypeAttr::Public)
    void Ctor() { ScriptableObject::Ctor(); }
};

// The older single-file save, read once by the migration.
#define VX_MEMBERS_LegacySaveData(F, S, M, X) \
    F(BoolArray*, levelCompleted, FieldAttr::Public) \
    F(IntArray*, levelCollected, FieldAttr::Public) \
    F(IntArray*, levelDeaths, FieldAttr::Public) \
    F(FloatArray*, levelTime, FieldAttr::Public) \
    F(IntArray*, levelScore, FieldAttr::Public) \
    F(bool, showTimer, FieldAttr::Public) \
    F(bool, showDeathCounter, FieldAttr::Public) \
    F(bool, showThirdDisplay, FieldAttr::Public) \
    F(vexrt::String*, bindings, FieldAttr::Public) \
    F(float, volume1, FieldAttr::Public) \
    F(float, volume2, FieldAttr::Public) \
    F(float, volume3, FieldAttr::Public) \
    F(bool, checkpointsOff, FieldAttr::Public) \
    F(int32_t, language, FieldAttr::Public) \
    M(".ctor", &LegacySaveData::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName)
class LegacySaveData : public vexrt::Object
{
    VX_CLASS(LegacySaveData, vexrt::Object, kGameNamespace, "LegacySaveData", kGameImage, TypeAttr::Public | TypeAttr::Serializable)
    void Ctor() { language = -1; }
};

[[noreturn]] void RaiseDictionaryCountMismatch(int32_t keys, int32_t values);

// A dictionary the engine can store: its pairs travel as two parallel lists.
VX_GENERIC_DEFINITION(SerializableDictionaryDefinition, kGameNamespace, "SerializableDictionary`2", kGameImage, TypeAttr::Public | TypeAttr::Serializable, "TKey", "TValue")
template <class K, class V>
class SerializableDictionary : public vexrt::Dictionary<K, V>
{
    using DictionaryBase = vexrt::Dictionary<K, V>;
#define VX_MEMBERS_SerializableDictionary(F, S, M, X) \
    F(vexrt::List<K>*, keys, FieldAttr::Private) \
    F(vexrt::List<V>*, values, FieldAttr::Private) \
    M(".ctor", &SerializableDictionary::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("OnBeforeSerialize", &SerializableDictionary::OnBeforeSerialize, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("OnAfterDeserialize", &SerializableDictionary::OnAfterDeserialize, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    X(vexrt::Implements<VexalEngine::ISerializationCallbackReceiver>) \
    X(vexrt::GenericInstanceOf<&SerializableDictionaryDefinition, K, V>)
    VX_CLASS(SerializableDictionary, DictionaryBase, kGameNamespace, "SerializableDictionary`2", kGameImage, TypeAttr::Public | TypeAttr::Serializable)
    // The lists exist before the dictionary's own construction runs.
    void Ctor()
    {
        keys = vexrt::List<K>::Create();
        values = vexrt::List<V>::Create();
        DictionaryBase::Ctor();
    }
    void OnBeforeSerialize()
    {
        keys->Clear();
        values->Clear();
        for (auto pair : *this)
        {
            keys->Add(pair.Key());
            values->Add(pair.Value());
        }
    }
    void OnAfterDeserialize()
    {
        this->Clear();
        if (keys->get_Count() != values->get_Count())
            RaiseDictionaryCountMismatch(keys->get_Count(), values->get_Count());
        for (int32_t i = 0; i < keys->get_Count(); ++i)
            this->Add(keys->get_Item(i), values->get_Item(i));
    }
};

} // namespace Brellix::Game

// Described once (SaveData.cpp).
#define VX_SAVE_DATA_SHARED_INSTANCES(X) \
    X(Brellix::Game::DataFile<Brellix::Game::LevelData>) \
    X(Brellix::Game::DataFile<Brellix::Game::SettingsData>)
VX_SAVE_DATA_SHARED_INSTANCES(VX_INSTANCE_DESCRIBED_ELSEWHERE)

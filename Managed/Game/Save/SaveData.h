// The save records of the game and the scriptable objects that hold each one with its file.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Dictionary.h"
#include "Managed/Game/GameTypes.h"

namespace Brellix::Game
{

// What a save file asks of its record. Its operations join the member list with the code that
// saves and loads.
struct ISaveDataTable
{
};
#define VX_MEMBERS_ISaveData(F, S, M, X)
struct ISaveData
{
    using VTable = ISaveDataTable;
    VX_INTERFACE(ISaveData, kGameNamespace, "ISaveData", kGameImage)
    template <class T>
    static constexpr VTable kTableFor = {};
};

// The best results of one level.
#define VX_MEMBERS_LevelData(F, S, M, X) \
    F(bool, isCompleted, FieldAttr::Public) \
    F(bool, allGoalsMet, FieldAttr::Public) \
    F(int32_t, bestCollected, FieldAttr::Public) \
    F(int32_t, fewestDeaths, FieldAttr::Public) \
    F(float, bestTime, FieldAttr::Public) \
    F(int32_t, bestScore, FieldAttr::Public) \
    X(vexrt::Implements<ISaveData>)
class LevelData : public vexrt::Object
{
    VX_CLASS(LevelData, vexrt::Object, kGameNamespace, "LevelData", kGameImage, TypeAttr::Public | TypeAttr::Serializable)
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
    X(vexrt::Implements<ISaveData>)
class SettingsData : public vexrt::Object
{
    VX_CLASS(SettingsData, vexrt::Object, kGameNamespace, "SettingsData", kGameImage, TypeAttr::Public | TypeAttr::Serializable)
    void Ctor();
};

// A save record and the name of its file under the persistent data path.
VX_GENERIC_DEFINITION(DataFileDefinition, kGameNamespace, "DataFile`1", kGameImage, TypeAttr::Public | TypeAttr::Abstract, "T")
template <class T>
class DataFile : public ScriptableObject
{
#define VX_MEMBERS_DataFile(F, S, M, X) \
    F(vexrt::String*, fileName, FieldAttr::Public) \
    F(T*, data, FieldAttr::Public) \
    X(vexrt::GenericInstanceOf<&DataFileDefinition, T>)
    VX_CLASS(DataFile, ScriptableObject, kGameNamespace, "DataFile`1", kGameImage, TypeAttr::Public | TypeAttr::Abstract)
};

#define VX_MEMBERS_LevelDataFile(F, S, M, X)
class LevelDataFile : public DataFile<LevelData>
{
    VX_CLASS(LevelDataFile, DataFile<LevelData>, kGameNamespace, "LevelDataFile", kGameImage, TypeAttr::Public)
};

#define VX_MEMBERS_SettingsDataFile(F, S, M, X)
class SettingsDataFile : public DataFile<SettingsData>
{
    VX_CLASS(SettingsDataFile, DataFile<SettingsData>, kGameNamespace, "SettingsDataFile", kGameImage, TypeAttr::Public)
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
    X(vexrt::GenericInstanceOf<&SerializableDictionaryDefinition, K, V>)
    VX_CLASS(SerializableDictionary, DictionaryBase, kGameNamespace, "SerializableDictionary`2", kGameImage, TypeAttr::Public | TypeAttr::Serializable)
    // The lists exist before the dictionary's own construction runs.
    void Ctor()
    {
        keys = vexrt::List<K>::Create();
        values = vexrt::List<V>::Create();
        DictionaryBase::Ctor();
    }
};

} // namespace Brellix::Game

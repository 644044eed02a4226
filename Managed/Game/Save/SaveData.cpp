#include "Managed/Game/Save/SaveData.h"
#include <string>
#include "Host/ManagedRuntime/CoreLib/Stream.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/JSON/JsonUtility.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Serializer/Collections/CompiledCollections.h"
#include "Managed/Serializer/Core/SerializationUtility.h"

namespace Brellix::Game
{
VX_SERIALIZABLE(LevelData)
VX_SERIALIZABLE(SettingsData)

namespace
{
using Parvex::Serialization::DataFormat;
using Parvex::Serialization::SerializationUtility;

template <class T>
SaveBytes* RecordToBytes(T* record)
{
    return SerializationUtility::SerializeValue<T*>(record, DataFormat::Binary, nullptr);
}

template <class T>
T* RecordFromBytes(SaveBytes* bytes)
{
    auto* context = Parvex::Serialization::DeserializationContext::Create();
    context->get_Config()->get_DebugContext()->set_ErrorHandlingPolicy(Parvex::Serialization::ErrorHandlingPolicy::ThrowOnErrors);
    return SerializationUtility::DeserializeValue<T*>(bytes, DataFormat::Binary, context);
}
} // namespace

vexrt::String* SaveFilePath(vexrt::String* fileName)
{
    vexrt::String* folder = vexrt::String::Concat(VexalEngine::Application::get_persistentDataPath(), GameText(kSaveFileSeparator));
    return vexrt::String::Concat(folder, fileName, GameText(kSaveFileSuffix));
}

void WriteSaveFile(vexrt::String* path, SaveBytes* bytes)
{
    vexrt::String* temp = vexrt::String::Concat(path, GameText(kSaveTempSuffix));
    vexrt::FileStream* file = vexrt::FileStream::Open(temp, vexrt::FileMode::Create, vexrt::FileAccess::Write);
    try
    {
        file->Write(bytes, 0, int32_t(bytes->Length()));
        file->Flush(true);
    }
    catch (...)
    {
        file->Dispose();
        throw;
    }
    file->Dispose();
    vexrt::File::Move(temp, path, true);
}

void SetAsideDamagedSave(vexrt::String* path)
{
    vexrt::String* aside = vexrt::String::Concat(path, GameText(kDamagedSaveSuffix));
    vexrt::File::Move(path, aside, true);
    VexalEngine::Debug::LogWarning(vexrt::String::Format(GameText(kDamagedSaveMessage), path, aside));
}

void RaiseDictionaryCountMismatch(int32_t keys, int32_t values)
{
    std::string message = kDictionaryCountMismatch;
    message.replace(message.find("{0}"), 3, std::to_string(keys));
    message.replace(message.find("{1}"), 3, std::to_string(values));
    vexrt::Raise<vexrt::Exception>(message.c_str());
}

SaveBytes* LevelData::ToBytes() { return RecordToBytes(this); }
void LevelData::FromBytes(LevelData*& record, SaveBytes* bytes) { record = RecordFromBytes<LevelData>(bytes); }
vexrt::String* LevelData::ToJson() { return VexalEngine::JsonUtility::ToJson(this); }
void LevelData::FromJson(LevelData*& record, vexrt::String* json) { record = VexalEngine::JsonUtility::FromJson<LevelData>(json); }
void LevelData::Reset()
{
    isCompleted = false;
    allGoalsMet = false;
    bestCollected = 0;
    fewestDeaths = 0;
    bestTime = 0.0f;
    bestScore = 0;
}

void SettingsData::Ctor()
{
    bindings = vexrt::EmptyString();
    volume1 = 1.0f;
    volume2 = 1.0f;
    volume3 = 1.0f;
    language = -1;
}
SaveBytes* SettingsData::ToBytes() { return RecordToBytes(this); }
void SettingsData::FromBytes(SettingsData*& record, SaveBytes* bytes) { record = RecordFromBytes<SettingsData>(bytes); }
vexrt::String* SettingsData::ToJson() { return VexalEngine::JsonUtility::ToJson(this); }
void SettingsData::FromJson(SettingsData*& record, vexrt::String* json) { record = VexalEngine::JsonUtility::FromJson<SettingsData>(json); }
void SettingsData::Reset()
{
    Ctor();
    showTimer = false;
    showDeathCounter = false;
    showThirdDisplay = false;
    checkpointsOff = false;
}
} // namespace Brellix::Game

VX_SAVE_DATA_SHARED_INSTANCES(VX_DESCRIBE_INSTANCE)

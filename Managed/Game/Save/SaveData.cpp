#include "Managed/Game/Save/SaveData.h"
#include <algorithm>
#include <set>
#include <string>
#include <vector>
#include "Host/ManagedRuntime/Utf8Text.h"
#include "Host/ManagedRuntime/CoreLib/Stream.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/JSON/JsonUtility.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Serializer/Collections/CompiledCollections.h"
#include "Managed/Serializer/Core/SerializationUtility.h"
#include "Runtime/Utilities/BoundedFileRead.h"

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

// Saves that could be neither read nor moved aside this session. Only the main thread saves.
std::set<std::string>& UnreadSaves()
{
    static std::set<std::string> paths;
    return paths;
}

// Saves whose last write failed, logged once until one succeeds.
std::set<std::string>& UnwritableSaves()
{
    static std::set<std::string> paths;
    return paths;
}

void AddWarning(vexrt::Object* warnings, vexrt::String* message) { static_cast<SaveWarnings*>(warnings)->Add(message); }

template <class T>
T* RecordFromBytes(SaveBytes* bytes, SaveWarnings* warnings)
{
    namespace S = Parvex::Serialization;
    auto* context = S::DeserializationContext::Create();
    S::DebugContext* debug = context->get_Config()->get_DebugContext();
    debug->set_ErrorHandlingPolicy(S::ErrorHandlingPolicy::ThrowOnErrors);
    if (warnings)
    {
        debug->set_LoggingPolicy(S::LoggingPolicy::WarningsAndErrors);
        debug->set_Logger(S::CustomLogger::Create(S::TextCallback::Create(warnings, &AddWarning), S::TextCallback::Create(warnings, &AddWarning),
                                                  S::ExceptionCallback::Create(nullptr, [](vexrt::Object*, vexrt::Exception* e) {
                                                      VexalEngine::Debug::LogException(e);
                                                  })));
    }
    return SerializationUtility::DeserializeValue<T*>(bytes, DataFormat::Binary, context);
}

vexrt::String* MessageOf(const vexrt::ManagedException& e)
{
    vexrt::String* message = e.Get()->get_Message();
    return message ? message : vexrt::NewStringUTF8(e.Get()->GetClass()->name);
}

// The number n of a name "<base><n>", or 0 for any other name.
int64_t CopyNumber(const std::string& name, const std::string& base)
{
    if (name.size() <= base.size() || name.size() > base.size() + 18 || name.compare(0, base.size(), base) != 0)
        return 0;
    const std::string digits = name.substr(base.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return std::stoll(digits);
}
} // namespace

vexrt::String* SaveFilePath(vexrt::String* fileName)
{
    vexrt::String* folder = vexrt::String::Concat(VexalEngine::Application::get_persistentDataPath(), GameText(kSaveFileSeparator));
    return vexrt::String::Concat(folder, fileName, GameText(kSaveFileSuffix));
}

bool WriteSaveFile(vexrt::String* path, SaveBytes* bytes)
{
    const std::string key = vexrt::Utf8Text(path);
    if (UnreadSaves().count(key))
        return false;
    const int32_t length = int32_t(NotNull(bytes)->Length());
    vexrt::String* temp = vexrt::String::Concat(path, GameText(kSaveTempSuffix));
    bool created = false;
    try
    {
        // A stale one, left by a save cut short, goes first: only a file made here is written.
        vexrt::File::Delete(temp);
        vexrt::FileStream* file = vexrt::FileStream::Open(temp, vexrt::FileMode::CreateNew, vexrt::FileAccess::Write);
        created = true;
        try
        {
            file->Write(bytes, 0, length);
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
    catch (const vexrt::ManagedException& e)
    {
        if (created)
        {
            try
            {
                vexrt::File::Delete(temp);
            }
            catch (const vexrt::ManagedException&)
            {
            }
        }
        if (UnwritableSaves().insert(key).second)
            VexalEngine::Debug::LogWarning(vexrt::String::Format(GameText(kUnwritableSaveMessage), path, MessageOf(e)));
        return false;
    }
    UnwritableSaves().erase(key);
    return true;
}

vexrt::String* KeepDamagedCopy(vexrt::String* path, bool move)
{
    const std::string base = vexrt::Utf8Text(vexrt::Path::GetFileName(path)) + kDamagedSaveSuffix + ".";
    std::vector<int64_t> numbers;
    vexrt::ArrayOf<vexrt::String*>* names = vexrt::Directory::GetFiles(vexrt::Path::GetDirectoryName(path));
    for (uint32_t i = 0; i < names->Length(); ++i)
        if (const int64_t n = CopyNumber(vexrt::Utf8Text(vexrt::Path::GetFileName(names->Elements()[i])), base))
            numbers.push_back(n);
    const int64_t next = numbers.empty() ? 1 : *std::max_element(numbers.begin(), numbers.end()) + 1;
    const std::string stem = vexrt::Utf8Text(path) + kDamagedSaveSuffix + ".";
    vexrt::String* copy = vexrt::NewStringUTF8((stem + std::to_string(next)).c_str());
    if (move)
        vexrt::File::Move(path, copy, true);
    else
        vexrt::File::Copy(path, copy, true);
    for (int64_t n : numbers)
        if (n <= next - kDamagedSaveCopies)
            vexrt::File::Delete(vexrt::NewStringUTF8((stem + std::to_string(n)).c_str()));
    return copy;
}

namespace
{
// A save that could not be kept aside stays as it is, and nothing writes over it this session.
void LeaveUnread(vexrt::String* path, vexrt::String* message)
{
    UnreadSaves().insert(vexrt::Utf8Text(path));
    VexalEngine::Debug::LogError(message);
}
} // namespace

void SetAsideDamagedSave(vexrt::String* path)
{
    try
    {
        vexrt::String* aside = KeepDamagedCopy(path, true);
        VexalEngine::Debug::LogWarning(vexrt::String::Format(GameText(kDamagedSaveMessage), path, aside));
    }
    catch (const vexrt::ManagedException&)
    {
        LeaveUnread(path, vexrt::String::Format(GameText(kUnmovableSaveMessage), path, GameText(kNoRecordReason)));
    }
}

void DeleteSaveFile(vexrt::String* path)
{
    vexrt::File::Delete(path);
    UnreadSaves().erase(vexrt::Utf8Text(path));
}

SaveBytes* ReadBoundedSave(vexrt::String* path, vexrt::String*& reason)
{
    std::string bytes;
    const BoundedReadResult read = ReadHostFileBounded(vexrt::Utf8Text(path), kMaxSaveBytes, bytes, FileKinds::kRegularOnly);
    if (read != BoundedReadResult::kRead)
    {
        reason = vexrt::NewStringUTF8(BoundedReadReason(read, kMaxSaveBytes).c_str());
        return nullptr;
    }
    SaveBytes* array = SaveBytes::New(int32_t(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), array->Elements());
    return array;
}

SaveBytes* ReadSaveFile(vexrt::String* path)
{
    vexrt::String* reason = nullptr;
    if (SaveBytes* bytes = ReadBoundedSave(path, reason))
        return bytes;
    try
    {
        vexrt::String* aside = KeepDamagedCopy(path, true);
        VexalEngine::Debug::LogWarning(vexrt::String::Format(GameText(kUnreadableSaveMessage), path, reason, aside));
    }
    catch (const vexrt::ManagedException&)
    {
        LeaveUnread(path, vexrt::String::Format(GameText(kUnmovableSaveMessage), path, reason));
    }
    return nullptr;
}

bool IsUnreadSave(vexrt::String* path) { return UnreadSaves().count(vexrt::Utf8Text(path)) != 0; }

void KeepSaveWithUnknownMembers(vexrt::String* path, SaveWarnings* warnings)
{
    vexrt::String* copy = nullptr;
    try
    {
        copy = KeepDamagedCopy(path, false);
    }
    catch (const vexrt::ManagedException& e)
    {
        LeaveUnread(path, vexrt::String::Format(GameText(kUncopiedUnknownMemberMessage), path, MessageOf(e)));
        return;
    }
    for (int32_t i = 0; i < NotNull(warnings)->get_Count(); ++i)
        VexalEngine::Debug::LogWarning(vexrt::String::Format(GameText(kUnknownMemberSaveMessage), path, warnings->get_Item(i), copy));
}

void RaiseDictionaryCountMismatch(int32_t keys, int32_t values)
{
    std::string message = kDictionaryCountMismatch;
    message.replace(message.find("{0}"), 3, std::to_string(keys));
    message.replace(message.find("{1}"), 3, std::to_string(values));
    vexrt::Raise<vexrt::Exception>(message.c_str());
}

SaveBytes* LevelData::ToBytes() { return RecordToBytes(this); }
void LevelData::FromBytes(LevelData*& record, SaveBytes* bytes, SaveWarnings* warnings) { record = RecordFromBytes<LevelData>(bytes, warnings); }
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
void SettingsData::FromBytes(SettingsData*& record, SaveBytes* bytes, SaveWarnings* warnings)
{
    record = RecordFromBytes<SettingsData>(bytes, warnings);
}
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

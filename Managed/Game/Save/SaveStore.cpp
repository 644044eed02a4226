#include "Managed/Game/Save/SaveStore.h"
#include "Host/ManagedRuntime/CoreLib/Encoding.h"
#include "Host/ManagedRuntime/CoreLib/FileSystem.h"
#include "Host/ManagedRuntime/CoreLib/Stream.h"
#include "Runtime/Math/IntegerConversion.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/JSON/JsonUtility.h"
#include "Managed/Game/Audio/GameMixer.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Localization/LocalizationTypes.h"

namespace Brellix::Game
{
namespace
{
using VexalEngine::Object;

template <class A>
bool InRange(A* array, int32_t index)
{
    return array && index < int32_t(array->Length());
}

// The entry at `index` into `field` when the older save's array reaches it.
template <class A, class V>
void CopyEntry(vexrt::Ref<A> array, int32_t index, V& field)
{
    if (InRange(array.Get(), index))
        field = array->Elements()[index];
}

// The older save's text: UTF-8, a leading byte-order mark dropped.
vexrt::String* LegacyText(SaveBytes* bytes)
{
    const uint8_t* p = NotNull(bytes)->Elements();
    const int32_t n = int32_t(bytes->Length());
    const int32_t mark = n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF ? 3 : 0;
    return vexrt::Encoding::get_UTF8()->GetString(bytes, mark, n - mark);
}

// Null when the text gives no record, as an empty one does; `unreadable` when the file itself
// could not be read (logged), which leaves it where it is.
LegacySaveData* ReadLegacy(vexrt::String* path, bool& unreadable)
{
    unreadable = false;
    vexrt::String* reason = nullptr;
    SaveBytes* bytes = ReadBoundedSave(path, reason);
    if (!bytes)
    {
        unreadable = true;
        VexalEngine::Debug::LogError(vexrt::String::Format(GameText(kUnreadableLegacyFileMessage), path, reason));
        return nullptr;
    }
    try
    {
        return VexalEngine::JsonUtility::FromJson<LegacySaveData>(LegacyText(bytes));
    }
    catch (const vexrt::ManagedException&)
    {
        return nullptr;
    }
}

// A record the older save may fill: one whose file is not there, being absent or set aside as
// unreadable by the load. A file read this session is newer than the older save.
template <class F>
bool TakesLegacyValues(F* file, bool& leftUnread)
{
    if (!file->get_Exists())
        return true;
    leftUnread = leftUnread || IsUnreadSave(file->get_FilePath());
    return false;
}
} // namespace

void SaveStore::Awake()
{
    if (Object::op_Implicit(Instance))
    {
        Object::Destroy(static_cast<Object*>(get_gameObject()));
        return;
    }
    Instance = this;
    Object::DontDestroyOnLoad(static_cast<Object*>(get_gameObject()));
    // The current files are read first, so the older save fills only what they do not hold.
    Load();
    MigrateLegacySave();
    EnsureFiles();
}

// A file that cannot be written is logged by itself and does not stop the others.
void SaveStore::Save()
{
    LevelDataFileArray* files = NotNull(levelFiles);
    bool saved = true;
    for (uint32_t i = 0; i < files->Length(); ++i)
        saved = NotNull(files->Elements()[i])->Save() && saved;
    saved = NotNull(settingsFile)->Save() && saved;
    if (saved)
        VexalEngine::Debug::Log(GameText(kSavedMessage));
}

void SaveStore::Load()
{
    LevelDataFileArray* files = NotNull(levelFiles);
    for (uint32_t i = 0; i < files->Length(); ++i)
        NotNull(files->Elements()[i])->Load();
    NotNull(settingsFile)->Load();
}

void SaveStore::Delete()
{
    LevelDataFileArray* files = NotNull(levelFiles);
    for (uint32_t i = 0; i < files->Length(); ++i)
        NotNull(files->Elements()[i])->Delete();
    NotNull(settingsFile)->Delete();
}

void SaveStore::EnsureFiles()
{
    LevelDataFileArray* files = NotNull(levelFiles);
    for (uint32_t i = 0; i < files->Length(); ++i)
    {
        LevelDataFile* file = NotNull(files->Elements()[i]);
        if (!file->get_Exists())
            file->ResetData();
    }
    if (!NotNull(settingsFile)->get_Exists())
        settingsFile->ResetData();
    Save();
}

void SaveStore::ApplyVolumes()
{
    SettingsData* settings = Settings();
    const float volumes[3] = {settings->volume1, settings->volume2, settings->volume3};
    for (int i = 0; i < 3; ++i)
        SetMixerFloat(mixer, GameText(kVolumeParameters[i]), VolumeToDecibels(volumes[i]));
}

void SaveStore::MigrateLegacySave()
{
    vexrt::String* path = vexrt::String::Concat(VexalEngine::Application::get_persistentDataPath(), GameText(kLegacySaveFileName));
    if (!vexrt::File::Exists(path))
        return;
    bool unreadable = false;
    LegacySaveData* legacy = ReadLegacy(path, unreadable);
    if (unreadable)
        return;
    if (!legacy)
    {
        vexrt::String* aside = vexrt::String::Concat(path, GameText(kUnreadableLegacySuffix));
        try
        {
            vexrt::File::Move(path, aside, true);
        }
        catch (const vexrt::ManagedException& e)
        {
            VexalEngine::Debug::LogError(vexrt::String::Format(GameText(kUnreadableLegacyFileMessage), path, e.Get()->get_Message()));
            return;
        }
        VexalEngine::Debug::LogWarning(vexrt::String::Format(GameText(kUnreadableLegacyMessage), path, aside));
        return;
    }
    // The older file goes only once all it gave is saved, and no current file was left unread.
    bool kept = false;
    LevelDataFileArray* files = NotNull(levelFiles);
    if (BoolArray* completed = legacy->levelCompleted)
    {
        for (int32_t i = 0; i < int32_t(completed->Length()) && i < int32_t(files->Length()); ++i)
        {
            LevelDataFile* file = NotNull(files->Elements()[i]);
            if (!completed->Elements()[i] || !TakesLegacyValues(file, kept))
                continue;
            LevelData* level = NotNull(file->data);
            level->isCompleted = true;
            CopyEntry(legacy->levelCollected, i, level->bestCollected);
            CopyEntry(legacy->levelDeaths, i, level->fewestDeaths);
            CopyEntry(legacy->levelTime, i, level->bestTime);
            CopyEntry(legacy->levelScore, i, level->bestScore);
            kept = !file->Save() || kept;
        }
    }
    if (TakesLegacyValues(NotNull(settingsFile), kept))
    {
        SettingsData* settings = Settings();
        settings->showTimer = legacy->showTimer;
        settings->showDeathCounter = legacy->showDeathCounter;
        settings->showThirdDisplay = legacy->showThirdDisplay;
        settings->bindings = legacy->bindings;
        settings->volume1 = legacy->volume1;
        settings->volume2 = legacy->volume2;
        settings->volume3 = legacy->volume3;
        settings->checkpointsOff = legacy->checkpointsOff;
        settings->language = legacy->language;
        kept = !settingsFile->Save() || kept;
    }
    if (kept)
    {
        VexalEngine::Debug::LogWarning(vexrt::String::Format(GameText(kLegacyKeptMessage), path));
        return;
    }
    try
    {
        vexrt::File::Delete(path);
    }
    catch (const vexrt::ManagedException& e)
    {
        VexalEngine::Debug::LogError(vexrt::String::Format(GameText(kUndeletedLegacyMessage), path, e.Get()->get_Message()));
    }
}

SettingsData* SaveStore::Settings() { return NotNull(NotNull(settingsFile)->data); }

void SaveStore::SetShowTimer(bool value)
{
    Settings()->showTimer = value;
    Save();
}

void SaveStore::SetShowDeathCounter(bool value)
{
    Settings()->showDeathCounter = value;
    Save();
}

void SaveStore::SetShowThirdDisplay(bool value)
{
    Settings()->showThirdDisplay = value;
    Save();
}

void SaveStore::StoreLanguage()
{
    Settings()->language = Localizer::Language;
    Save();
}

bool SaveStore::LevelsCompleted(int32_t from, int32_t to)
{
    for (int32_t i = from; i < to; ++i)
        if (!NotNull(ElementOf(levelFiles, i)->data)->isCompleted)
            return false;
    return true;
}

bool SaveStore::AreAllLevelsDone()
{
    EnsureStatics<GameConstants>();
    return LevelsCompleted(0, GameConstants::FirstGroupCount);
}

bool SaveStore::AreSecondGroupDone()
{
    EnsureStatics<GameConstants>();
    return LevelsCompleted(GameConstants::FirstGroupCount, GameConstants::LevelCount);
}

bool SaveStore::AreSecondGroupGoalsMet()
{
    EnsureStatics<GameConstants>();
    for (int32_t i = GameConstants::FirstGroupCount; i < GameConstants::LevelCount; ++i)
        if (!NotNull(NotNull(NotNull(levels)->get_Item(i))->levelFile)->data->allGoalsMet)
            return false;
    return true;
}

bool SaveStore::AreFirstGroupGoalsMet()
{
    EnsureStatics<GameConstants>();
    for (int32_t i = 0; i < GameConstants::FirstGroupCount; ++i)
    {
        LevelData* level = NotNull(ElementOf(levelFiles, i)->data);
        LevelProperties* targets = NotNull(NotNull(levels)->get_Item(i));
        if (!level->isCompleted || level->fewestDeaths > 0 || level->bestCollected < targets->targetCollectables || level->bestTime > targets->targetTime)
            return false;
    }
    return true;
}

vexrt::String* SaveStore::FormatTime(int32_t size, float seconds)
{
    vexrt::String* format = vexrt::String::Format(GameText("{0}{1}{2}"), GameText(kTimeFormatPrefix), size, GameText(kTimeFormatSuffix));
    const int32_t whole = TruncateToInt32(double(seconds));
    const int32_t hundredths = TruncateToInt32(double(seconds * 100.0f)) % 100;
    vexrt::String* hundredthsText = hundredths < 10 ? vexrt::String::Format(GameText("0{0}"), hundredths) : vexrt::String::Format(GameText("{0}"), hundredths);
    return vexrt::String::Format(format, whole / 60, whole % 60, hundredthsText);
}

void MilestoneTrigger::Notify() { NotNull(SaveStore::Instance)->NotifyMilestone(milestone); }
} // namespace Brellix::Game

VX_SAVE_STORE_SHARED_INSTANCES(VX_DESCRIBE_INSTANCE)

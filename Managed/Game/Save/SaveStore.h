// The one persistent owner of the save files, and the trigger that reports milestones to it.
#pragma once
#include "Managed/Game/Level/LevelTypes.h"

namespace Brellix::Game
{
using LevelDataFileArray = vexrt::ArrayOf<LevelDataFile*>;
using LevelPropertiesList = vexrt::List<LevelProperties*>;

#define VX_MEMBERS_SaveStore(F, S, M, X) \
    S(SaveStore*, Instance, FieldAttr::Public) \
    F(LevelDataFileArray*, levelFiles, FieldAttr::Public) \
    F(SettingsDataFile*, settingsFile, FieldAttr::Public) \
    F(AudioMixer*, mixer, FieldAttr::Public) \
    F(LevelPropertiesList*, levels, FieldAttr::Public) \
    M("Awake", &SaveStore::Awake, MethodAttr::Private) \
    M("Start", &SaveStore::Start, MethodAttr::Private) \
    M("Save", &SaveStore::Save, MethodAttr::Public) \
    M("Load", &SaveStore::Load, MethodAttr::Public) \
    M("Delete", &SaveStore::Delete, MethodAttr::Public) \
    M("EnsureFiles", &SaveStore::EnsureFiles, MethodAttr::Public) \
    M("ApplyVolumes", &SaveStore::ApplyVolumes, MethodAttr::Public) \
    M("MigrateLegacySave", &SaveStore::MigrateLegacySave, MethodAttr::Private) \
    M("SetShowTimer", &SaveStore::SetShowTimer, MethodAttr::Public) \
    M("SetShowDeathCounter", &SaveStore::SetShowDeathCounter, MethodAttr::Public) \
    M("SetShowThirdDisplay", &SaveStore::SetShowThirdDisplay, MethodAttr::Public) \
    M("StoreLanguage", &SaveStore::StoreLanguage, MethodAttr::Public) \
    M("AreAllLevelsDone", &SaveStore::AreAllLevelsDone, MethodAttr::Public) \
    M("AreSecondGroupDone", &SaveStore::AreSecondGroupDone, MethodAttr::Public) \
    M("AreSecondGroupGoalsMet", &SaveStore::AreSecondGroupGoalsMet, MethodAttr::Public) \
    M("AreFirstGroupGoalsMet", &SaveStore::AreFirstGroupGoalsMet, MethodAttr::Public) \
    M("FormatTime", &SaveStore::FormatTime, MethodAttr::Public | MethodAttr::Static) \
    M("NotifyMilestone", &SaveStore::NotifyMilestone, MethodAttr::Public) \
    M("NotifyAllLevelsDone", &SaveStore::NotifyAllLevelsDone, MethodAttr::Public) \
    M("NotifySecondGroupDone", &SaveStore::NotifySecondGroupDone, MethodAttr::Public) \
    M("NotifyAllGoalsMet", &SaveStore::NotifyAllGoalsMet, MethodAttr::Public)
class SaveStore : public MonoBehaviour
{
    VX_CLASS(SaveStore, MonoBehaviour, kGameNamespace, "SaveStore", kGameImage, TypeAttr::Public)
    void Awake();
    void Start() { ApplyVolumes(); }
    void Save();
    void Load();
    void Delete();
    // Resets the records of missing files, then saves every file.
    void EnsureFiles();
    void ApplyVolumes();
    // Copies an older single-file save, after the load, into the records it found no file for.
    // A text that yields no record is renamed aside; the older file goes only once every record
    // copied from it was saved.
    void MigrateLegacySave();
    void SetShowTimer(bool value);
    void SetShowDeathCounter(bool value);
    void SetShowThirdDisplay(bool value);
    void StoreLanguage();
    bool AreAllLevelsDone();
    bool AreSecondGroupDone();
    bool AreSecondGroupGoalsMet();
    bool AreFirstGroupGoalsMet();
    // Minutes, two-digit seconds and two-digit hundredths (truncated), the last at `size`.
    static vexrt::String* FormatTime(int32_t size, float seconds);
    // Milestones are reported nowhere yet.
    void NotifyMilestone(vexrt::String*) {}
    void NotifyAllLevelsDone() {}
    void NotifySecondGroupDone() {}
    void NotifyAllGoalsMet() {}

    SettingsData* Settings();

private:
    bool LevelsCompleted(int32_t from, int32_t to);
};

#define VX_MEMBERS_MilestoneTrigger(F, S, M, X) \
    F(vexrt::String*, milestone, FieldAttr::Public) \
    M("Notify", &MilestoneTrigger::Notify, MethodAttr::Public)
class MilestoneTrigger : public MonoBehaviour
{
    VX_CLASS(MilestoneTrigger, MonoBehaviour, kGameNamespace, "MilestoneTrigger", kGameImage, TypeAttr::Public)
    void Notify();
};

} // namespace Brellix::Game

// Described once (SaveStore.cpp).
#define VX_SAVE_STORE_SHARED_INSTANCES(X) \
    X(Brellix::Game::LevelPropertiesList)
VX_SAVE_STORE_SHARED_INSTANCES(VX_INSTANCE_DESCRIBED_ELSEWHERE)

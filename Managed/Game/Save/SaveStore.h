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
    F(LevelPropertiesList*, levels, FieldAttr::Public)
class SaveStore : public MonoBehaviour
{
    VX_CLASS(SaveStore, MonoBehaviour, kGameNamespace, "SaveStore", kGameImage, TypeAttr::Public)
};

#define VX_MEMBERS_MilestoneTrigger(F, S, M, X) F(vexrt::String*, milestone, FieldAttr::Public)
class MilestoneTrigger : public MonoBehaviour
{
    VX_CLASS(MilestoneTrigger, MonoBehaviour, kGameNamespace, "MilestoneTrigger", kGameImage, TypeAttr::Public)
};

} // namespace Brellix::Game

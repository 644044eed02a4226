// Every literal the game's data fixes: tags, file names, mixer parameter names, format texts.
#pragma once
#include <cstddef>

namespace Brellix::Game
{
// Object tags.
inline constexpr const char* kPlayerTag = "Player";
inline constexpr const char* kProjectileTag = "Projectile";
// What a projectile bursts on besides the player: catchers, walls.
inline constexpr const char* kCatcherTag = "Catcher";

// The input actions, in the order they are created: the game's (the two axes follow them, made
// of left/right and left/right/down/up) and the menus'.
inline constexpr const char* kGameActionNames[6] = {"left", "right", "down", "up", "jump", "restart"};
inline constexpr const char* kMenuActionNames[5] = {"menuAction1", "menuAction2", "backAction", "menuAction4", "menuAction5"};

// The bindings text of a settings record that never stored the player's bindings, and what the
// binding store logs.
inline constexpr const char* kUnsavedBindings = "";
inline constexpr const char* kActionsCreatedMessage = "Input actions created";
inline constexpr const char* kBindingsLoadedMessage = "Stored input bindings loaded";

// The scene the title screen loads once a key is pressed.
inline constexpr const char* kMainMenuScene = "MainMenu";

// Save files: persistent data path + separator + file name + suffix.
inline constexpr const char* kSaveFileSeparator = "/";
inline constexpr const char* kSaveFileSuffix = ".sav";
// The older single-file save, read once: persistent data path + this name.
inline constexpr const char* kLegacySaveFileName = "/save.json";
inline constexpr const char* kSavedMessage = "Game saved";
// An older save whose text gives no record is renamed with this suffix and left alone.
inline constexpr const char* kUnreadableLegacySuffix = ".unreadable";
inline constexpr const char* kUnreadableLegacyMessage = "The older save {0} holds no readable record: it is kept as {1} and nothing was copied from it";
// Beside a save file: its next bytes while they are written, and damaged bytes kept aside.
inline constexpr const char* kSaveTempSuffix = ".tmp";
inline constexpr const char* kDamagedSaveSuffix = ".bad";
inline constexpr const char* kDamagedSaveMessage = "The save file {0} holds no readable record: it is kept as {1} and its record starts afresh";
// How many damaged copies of one save are kept, the newest ones.
inline constexpr int kDamagedSaveCopies = 5;
inline constexpr const char* kUnreadableSaveMessage = "The save file {0} cannot be read ({1}): it is kept as {2} and its record starts afresh";
inline constexpr const char* kUnmovableSaveMessage = "The save file {0} cannot be read ({1}) nor set aside: it is left as it is and not written this session";
inline constexpr const char* kNoRecordReason = "it holds no readable record";
inline constexpr const char* kUncopiedUnknownMemberMessage = "The save file {0} holds a member this game does not know, and no copy of it can be kept ({1}): it is left as it is and not written this session";
inline constexpr const char* kUnknownMemberSaveMessage = "The save file {0} holds a member this game does not know: {1} The file as read is kept as {2}";
inline constexpr const char* kUnwritableSaveMessage = "The save file {0} cannot be written ({1}): it keeps what it held, and the other files are saved";
// The most a save or the older save is read of: past it the file is refused as unreadable.
inline constexpr size_t kMaxSaveBytes = size_t(16) << 20;
inline constexpr const char* kUnreadableLegacyFileMessage = "The older save {0} cannot be read ({1}): it is left as it is and nothing was copied from it";
inline constexpr const char* kLegacyKeptMessage = "The older save {0} is kept: not every record it fills could be saved, or a current save was left unread";
inline constexpr const char* kUndeletedLegacyMessage = "The older save {0} was copied but cannot be deleted ({1})";
inline constexpr const char* kDictionaryCountMismatch = "The dictionary was stored with {0} keys but {1} values";

// The mixer's exposed volume parameters, one per stored volume.
inline constexpr const char* kVolumeParameters[3] = {"MasterVolume", "MusicVolume", "EffectsVolume"};

// The time text: prefix + size + suffix, filled with minutes, seconds and two-digit hundredths.
inline constexpr const char* kTimeFormatPrefix = "{0}:{1:00}<size=";
inline constexpr const char* kTimeFormatSuffix = ">.{2}</size>";

// Named before a prefab's name to name the pool object made for it.
inline constexpr const char* kPoolNamePrefix = "Pool ";
// The effect sources the gravity switch plays: once flipped, once back to normal.
inline constexpr const char* kGravityFlippedSound = "GravityUp";
inline constexpr const char* kGravityNormalSound = "GravityDown";

// The effect sources the player plays.
inline constexpr const char* kWallJumpSound = "WallJump";
inline constexpr const char* kRopeJumpSound = "RopeJump";
inline constexpr const char* kDeathSound = "Death";
inline constexpr const char* kPortalEnterSound = "PortalEnter";
inline constexpr const char* kPortalExitSound = "PortalExit";
// The music the player's finish sequence starts.
inline constexpr const char* kFinishMusic = "Finish";

// The music fader's repeating call, by method name, and what it logs when it fades.
inline constexpr const char* kFadeOutMethod = "FadeOut";
inline constexpr const char* kFadePositionMessage = "Music fades at {0}";

// The material colour property the glowing level objects set.
inline constexpr const char* kGlowColourProperty = "_Color";

// The first text component path of a localized text that names none.
inline constexpr const char* kDefaultTextPath = "StringGroup1.Text0";

// What the localization logs.
inline constexpr const char* kSystemLanguageMessage = "No language chosen yet: using the system's, {0}";
inline constexpr const char* kRefusedLanguageMessage = "There is no language {0}: the language stays as it is";
inline constexpr const char* kNoStringClassMessage = "No class {0} holds texts (path {1})";
inline constexpr const char* kNoStringFieldMessage = "No text {0} in {1} (path {2})";

// The level objects' sounds, the dash pad's animator trigger and the spectrum ring's bar names.
inline constexpr const char* kPadSound = "Pad";
inline constexpr const char* kCollectSound = "Collect";
inline constexpr const char* kDashTrigger = "Dash";
inline constexpr const char* kRingBarPrefix = "Bar ";
// Between the two texts of a menu element on the feedback label.
inline constexpr const char* kFeedbackSeparator = " - ";

// The level's HUD: the timer's format (minutes, seconds, hundredths), and what follows the
// death count's translated label.
inline constexpr const char* kTimerFormat = "{0}:{1}.{2}";
inline constexpr const char* kDeathLabelSeparator = ": ";
// The four score lines of a finished level.
inline constexpr const char* kCollectScoreLabel = "Collect score: ";
inline constexpr const char* kDeathScoreLabel = "Death score: ";
inline constexpr const char* kTimeScoreLabel = "Time score: ";
inline constexpr const char* kTotalScoreLabel = "Total score: ";
// What a player does in a level, as the log tells it: the clock started, a checkpoint taken,
// a death (counted at the respawn), a collectable, the finish.
inline constexpr const char* kLevelStartedMessage = "Level started on frame {0}";
inline constexpr const char* kCheckpointMessage = "Checkpoint {0} on frame {1}";
inline constexpr const char* kDeathMessage = "Death {0} on frame {1}";
inline constexpr const char* kCollectedMessage = "Collected {0} on frame {1}";
inline constexpr const char* kFinishedMessage = "Level finished on frame {0} after {1} s with {2} deaths and {3} collected, past checkpoint {4}";
// Milestones reported to the save store.
inline constexpr const char* kMilestoneAllCollected = "AllCollected";
inline constexpr const char* kMilestoneNoDeath = "NoDeath";
inline constexpr const char* kMilestoneTargetTime = "TargetTime";
inline constexpr const char* kMilestoneAllGoals = "AllGoals";
inline constexpr const char* kMilestoneLastNoDeath = "LastLevelNoDeath";
inline constexpr const char* kMilestoneLastFast = "LastLevelFast";
inline constexpr const char* kMilestoneFirstGroupGoals = "FirstGroupGoals";

// The scene whose touch variant phones and tablets load instead, and that variant.
inline constexpr const char* kTouchVariantScene = "Level01";
inline constexpr const char* kTouchScene = "Level01Touch";

// The level select's and results' texts: between title parts and counts, in front of the
// deaths, and where a level not yet completed has no value.
inline constexpr const char* kTitleSeparator = " ";
inline constexpr const char* kCountSeparator = " / ";
inline constexpr const char* kDeathPrefix = "x ";
inline constexpr const char* kPlaceholder = "-";
inline constexpr const char* kCollectedPlaceholder = "- / ";
inline constexpr const char* kTimePlaceholder = "--:--";

// The second colour property of the trails and band bars (the first is kGlowColourProperty).
inline constexpr const char* kSecondColourProperty = "_EmissionColor";
// A launcher's layer while idle and while the player sits in it.
inline constexpr const char* kLauncherIdleLayer = "Default";
inline constexpr const char* kLauncherSeatedLayer = "Ignore Raycast";
// The rider loop's calls by method name: its step, its loop event, and the carrier's operation
// called as a carrying rider turns the far corner.
inline constexpr const char* kRiderStepMethod = "Step";
inline constexpr const char* kLoopEventMethod = "FireLoopEvent";
inline constexpr const char* kCornerCarrierMethod = "OnCarried";
// The bounce pad's sound.
inline constexpr const char* kBounceSound = "Bounce";
// A resolution option's label: width, separator, height, separator, refresh rate, suffix.
inline constexpr const char* kResolutionSizeSeparator = " x ";
inline constexpr const char* kResolutionRateSeparator = " @ ";
inline constexpr const char* kResolutionRateSuffix = "Hz";

// What the error-logging stub logs.
inline constexpr const char* kErrorStubMessage = "Error log stub called";
} // namespace Brellix::Game

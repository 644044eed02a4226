// Every literal the game's data fixes: tags, file names, mixer parameter names, format texts.
#pragma once

namespace Brellix::Game
{
// Object tags.
inline constexpr const char* kPlayerTag = "Player";
inline constexpr const char* kProjectileTag = "Projectile";

// The input actions, in the order they are created: the game's (the two axes follow them, made
// of left/right and left/right/down/up) and the menus'.
inline constexpr const char* kGameActionNames[6] = {"left", "right", "down", "up", "jump", "restart"};
inline constexpr const char* kMenuActionNames[5] = {"menuAction1", "menuAction2", "backAction", "menuAction4", "menuAction5"};

// The scene the title screen loads once a key is pressed.
inline constexpr const char* kMainMenuScene = "MainMenu";

// Save files: persistent data path + separator + file name + suffix.
inline constexpr const char* kSaveFileSeparator = "/";
inline constexpr const char* kSaveFileSuffix = ".sav";
// The older single-file save, read once: persistent data path + this name.
inline constexpr const char* kLegacySaveFileName = "/save.json";
inline constexpr const char* kSavedMessage = "Game saved";

// The mixer's exposed volume parameters, one per stored volume.
inline constexpr const char* kVolumeParameters[3] = {"MasterVolume", "MusicVolume", "EffectsVolume"};

// The time text: prefix + size + suffix, filled with minutes, seconds and two-digit hundredths.
inline constexpr const char* kTimeFormatPrefix = "{0}:{1:00}<size=";
inline constexpr const char* kTimeFormatSuffix = ">.{2}</size>";

// Named before a prefab's name to name the pool object made for it.
inline constexpr const char* kPoolNamePrefix = "Pool ";
// The material colour property the glowing level objects set.
inline constexpr const char* kGlowColourProperty = "_Color";

// The first text component path of a localized text that names none.
inline constexpr const char* kDefaultTextPath = "StringGroup1.Title";
} // namespace Brellix::Game

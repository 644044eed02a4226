#pragma once
// Small one-answer queries of the platform and the player settings: view-controller
// preferences, display-link rate, language, launch storyboard, provisioning profile,
// idle timer and file backup marks.
#include <cstdint>
#include <optional>
#include <string>

struct ProvisioningFacts;

bool GetUseOSAutorotation();
int32_t GetAccelerometerFrequency();
bool GetIOSUseCustomAppBackgroundBehavior();
bool DeferSystemGesturesTopEdge();
bool DeferSystemGesturesLeftEdge();
bool DeferSystemGesturesBottomEdge();
bool DeferSystemGesturesRightEdge();
bool GetHomeIndicatorAutoHidden();

// Shows the alert on the console and waits, running the main run loop, until the
// alert is answered (AnswerDebugAlert, or the host's input).
void ShowDebugAlert(const char* message, void (*perIteration)());
void AnswerDebugAlert();
bool IsDebugAlertShowing();

// Engine language code of a language tag; 42 for none or unknown.
int32_t SystemLanguageFromTag(const char* tag);
int32_t GetSystemLanguage(); // cached

const char* const* GetFontFallbackHint();
const char* GetLaunchStoryboardName(); // null when the bundle names none

std::optional<std::string> GetProvisioningProfilePath();
std::optional<std::string> ReadProvisioningProfileText();
// "<plist ... </plist>" cut out of the profile's text, or nothing.
std::optional<std::string> ExtractProvisioningPlist(const std::string& text);
// The install-mode facts of a property-list text; false when it is no dictionary.
bool ParseProvisioningPlist(const std::string& plist, ProvisioningFacts& facts);
bool ReadProvisioningProfile(ProvisioningFacts& facts);

bool IsIPhoneDevice();

bool IsIdleTimerEnabled();
void SetIdleTimerEnabled(bool enabled);

bool SetFileBackupAttributes(const char* path, uint32_t mask, uint32_t attributes);
void OnPlayerPauseHook();
bool IsSensorCapabilityPresent();

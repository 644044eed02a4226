#pragma once
// The names the application posts to the default notification centre after each life-cycle
// step has reached its delegate (the posting object is the application).
namespace host::app
{
extern const char* const kApplicationDidFinishLaunchingNotification;
extern const char* const kApplicationDidBecomeActiveNotification;
extern const char* const kApplicationWillResignActiveNotification;
extern const char* const kApplicationDidEnterBackgroundNotification;
extern const char* const kApplicationWillEnterForegroundNotification;
extern const char* const kApplicationWillTerminateNotification;
} // namespace host::app

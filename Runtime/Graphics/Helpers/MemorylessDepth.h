#pragma once
// Whether the screen's depth buffer may be memoryless (never stored), by the player setting:
// never, always, or automatically — memoryless until something needs the depth contents (a
// grab of the frame buffer clears the switch), and again after every scene unload.
bool UseMemorylessFramebufferDepth();
bool IsMemorylessFramebufferDepthForced();
bool GetMemorylessDepthSwitch();
void SetMemorylessDepthSwitch(bool value);

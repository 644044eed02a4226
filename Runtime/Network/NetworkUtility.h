#pragma once
// The low-level network layer's shell: its start-up and clean-up, the layer's xorshift
// generator, the pause notice and the four HTTP file-system boot keys. Nothing here makes a
// network host, so the layer never runs; only what start-up and shut-down need is built.
#include <cstdint>
#include "Runtime/Utilities/BootConfig.h"

// Declared for the boot configuration; nothing reads them.
const BoolBootOption& GetHttpFileSystemEnableOption();
const StringBootOption& GetHttpFileSystemPrefixOption();
const StringBootOption& GetHttpFileSystemApiKeyOption();
const StringBootOption& GetHttpFileSystemPubKeyOption();

class NetworkHost;
// Null: nothing in this player creates a host.
NetworkHost* GetNetworkHost();
bool IsNetworkLayerActive();

// Marsaglia's xorshift128 over four words filled from the engine's entropy source.
struct NetworkRandom
{
    uint32_t x, y, z, w;
    uint32_t Next();
};
// From runtime start-up to clean-up; null outside it.
NetworkRandom* GetNetworkRandom();
uint32_t NetworkRandomDraw();

// What the player's pause tells the layer: a running host keeps working while suspended.
void NetworkPauseNotification(bool paused);
// The runtime clean-up's teardown of a host; nothing to do without one.
void NetworkShutdown();

// Milliseconds since start-up, truncated to 32 bits: the layer's time base.
uint32_t NetworkTimeMilliseconds();

#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
NetworkHost* s_Host = nullptr;
ScriptingGCHandle s_ConnectCallback;
ScriptingGCHandle s_DisconnectCallback;
uint32_t s_NetworkState = 0;
NetworkRandom* s_Random = nullptr;

void StartNetworkLayer(void*)
{
    s_ConnectCallback = ScriptingGCHandle();
    s_DisconnectCallback = ScriptingGCHandle();
    s_NetworkState = 0;
}
void CleanupNetworkLayer(void*) { NetworkShutdown(); }

void CreateNetworkRandom(void*)
{
    s_Random = (NetworkRandom*)VX_MALLOC_ALIGNED(kMemVexnet, sizeof(NetworkRandom), 4);
    FillRandomState128(s_Random);
}
void DestroyNetworkRandom(void*)
{
    VX_FREE(kMemVexnet, s_Random);
    s_Random = nullptr;
}

RuntimeInitCleanupNode s_NetworkNode;
RuntimeInitCleanupNode s_RandomNode;
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_NetworkNode, &StartNetworkLayer, &CleanupNetworkLayer, 0, nullptr);
REGISTER_RUNTIME_INIT_CLEANUP(s_RandomNode, &CreateNetworkRandom, &DestroyNetworkRandom, -5000, nullptr);

const BoolBootOption& GetHttpFileSystemEnableOption()
{
    static const BoolBootOption option(GetBootConfig(), "http-filesystem-enable", false);
    return option;
}
const StringBootOption& GetHttpFileSystemPrefixOption()
{
    static const StringBootOption option(GetBootConfig(), "http-filesystem-prefix", "");
    return option;
}
const StringBootOption& GetHttpFileSystemApiKeyOption()
{
    static const StringBootOption option(GetBootConfig(), "http-filesystem-apikey", "");
    return option;
}
const StringBootOption& GetHttpFileSystemPubKeyOption()
{
    static const StringBootOption option(GetBootConfig(), "http-filesystem-pubkey", "");
    return option;
}

NetworkHost* GetNetworkHost() { return s_Host; }
bool IsNetworkLayerActive() { return s_NetworkState != 0; }

uint32_t NetworkRandom::Next()
{
    const uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    return w;
}

NetworkRandom* GetNetworkRandom() { return s_Random; }
uint32_t NetworkRandomDraw() { return s_Random ? s_Random->Next() : 0; }

void NetworkPauseNotification(bool paused)
{
    // Only a running host would keep working; none is ever made here.
    if (paused && s_Host != nullptr && s_NetworkState != 0)
        LogString("Network layer will still work after application suspends");
}

void NetworkShutdown()
{
    if (s_Host == nullptr)
        return;
    ScriptingGCHandleRelease(s_ConnectCallback);
    ScriptingGCHandleRelease(s_DisconnectCallback);
    s_Host = nullptr;
    s_NetworkState = 0;
}

uint32_t NetworkTimeMilliseconds() { return (uint32_t)(uint64_t)(GetTimeSinceStartup() * 1000.0); }

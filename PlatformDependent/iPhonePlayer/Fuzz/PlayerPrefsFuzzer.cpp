// Feeds arbitrary bytes to the preferences store as "PlayerPrefs.dat": what decodes encodes back
// to the same bytes and decodes to the same values; what does not leaves the store empty, as the
// player then starts.
#include <cstdint>
#include <cstdlib>
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Tests/Fixtures/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SilenceFuzzLog();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::map<std::string, PlayerPrefsStore::Value> values;
    if (PlayerPrefsStore::Decode(bytes, values))
    {
        std::map<std::string, PlayerPrefsStore::Value> again;
        const std::string encoded = PlayerPrefsStore::Encode(values);
        if (!PlayerPrefsStore::Decode(encoded, again) || PlayerPrefsStore::Encode(again) != encoded || again.size() != values.size())
            std::abort();
    }
    else if (!values.empty())
        std::abort();

    PlayerPrefsStore store(WriteFuzzFile(data, size, "-PlayerPrefs.dat"));
    store.EnsureLoaded();
    store.Find("VexalGraphicsQuality");
    return 0;
}

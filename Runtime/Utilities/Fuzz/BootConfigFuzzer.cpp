// Feeds arbitrary bytes to the boot configuration as the bundle's "boot.config", merged with
// switches as the player starts, then reads every line's key back as the engine's options do.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "Runtime/Utilities/BootConfig.h"
#include "Tests/Fixtures/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = WriteFuzzFile(data, size, "-boot.config");
    static const char* const kArguments[] = {"-force-gles", "-screen-width", "480", "-gfx-jobs=2"};
    BootConfig config;
    if (!config.InitFromFile(kArguments, 4, "%s", path.c_str()))
        return 0;
    if (!config.HasKey("force-gles"))
        std::abort();
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t from = 0;
    while (from < text.size())
    {
        size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(from, end - from);
        const std::string key = line.substr(0, line.find('='));
        if (key.find('\0') == std::string::npos)
            for (int index = 0; index < 3; ++index)
                if (const char* value = config.GetValue(key.c_str(), index))
                {
                    BootConfig::GetBool(value, false);
                    BootConfig::GetInt(value, 0);
                    BootConfig::GetUInt(value, 0);
                    (void)std::strlen(value);
                }
        from = end + 1;
    }
    return 0;
}

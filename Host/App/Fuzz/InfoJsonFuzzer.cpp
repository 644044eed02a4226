// Feeds arbitrary text to the bundle as its Info.json, then reads every kind of key from it as
// start-up does.
// The corpus's deep-nesting and oversized seeds (about 100 KB each) lift the fuzzer's input cap
// above the 4096 bytes it defaults to, too few to nest deep enough to overflow a recursive reader.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "Host/App/Bundle.h"
#include "Tests/Fixtures/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string folder = FuzzScratchFolder();
    FILE* file = std::fopen((folder + "/Info.json").c_str(), "wb");
    if (file == nullptr)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
    std::string error;
    const host::app::Bundle bundle = host::app::Bundle::Open(folder, &error);
    // A refused file leaves an empty table.
    if (!error.empty() && bundle.HasInfoKey("CFBundleIdentifier"))
        std::abort();
    bundle.GetBundleIdentifier();
    bundle.GetInfoBool("UIStatusBarHidden");
    bundle.GetInfoInt("Vexal_LoadingActivityIndicatorStyle");
    bundle.GetInfoStringArray("UISupportedInterfaceOrientations");
    return 0;
}

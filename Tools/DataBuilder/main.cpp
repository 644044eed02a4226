// vxdata: builds the player's Data folder from the game's JSON sources.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include "Tools/DataBuilder/Builder/DataBuilder.h"
#include "Tools/DataBuilder/Builder/ScriptComponents.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

namespace
{
// What the engine logs while a quiet build runs: shown only when the build fails, so a build
// that succeeds prints nothing.
std::string gHeldEngineLog;

bool HoldEngineLog(int, const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length > 0)
    {
        const size_t at = gHeldEngineLog.size();
        gHeldEngineLog.resize(at + size_t(length) + 1);
        std::vsnprintf(gHeldEngineLog.data() + at, size_t(length) + 1, format, args);
        gHeldEngineLog.resize(at + size_t(length));
    }
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    RegisterBuild();
    DataBuildOptions options;
    options.progress = stderr;
    std::string positional[2];
    int count = 0;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--check") == 0)
            options.checkOnly = true;
        else if (std::strcmp(argv[i], "--quiet") == 0)
            options.progress = nullptr;
        else if (std::strcmp(argv[i], "--archive") == 0 || std::strcmp(argv[i], "--archive=lz4") == 0)
            options.archive = true;
        else if (std::strcmp(argv[i], "--archive=lzma") == 0)
        {
            options.archive = true;
            options.archiveCompression = ArchiveBlockCompression::kLzma;
        }
        else if (std::strncmp(argv[i], "--scenes=", 9) == 0)
        {
            // Comma-separated scene sources, in place of the project's list.
            for (const char* at = argv[i] + 9; *at != '\0';)
            {
                const char* comma = std::strchr(at, ',');
                const size_t length = comma ? size_t(comma - at) : std::strlen(at);
                if (length > 0)
                    options.scenes.emplace_back(at, length);
                at += length + (comma ? 1 : 0);
            }
            if (options.scenes.empty())
                count = 3;
        }
        else if (argv[i][0] != '-' && count < 2)
            positional[count++] = argv[i];
        else
            count = 3;
    }
    if (count < 1 || count > 2 || (count == 1 && !options.checkOnly))
    {
        std::fprintf(stderr, "usage: vxdata [--quiet] [--archive[=lz4|=lzma]] [--scenes=LIST] GAMEDATA_FOLDER DATA_FOLDER\n"
                             "       vxdata --check GAMEDATA_FOLDER\n"
                             "--archive packs everything but boot.config into data.vexal3d (LZ4 blocks unless =lzma).\n"
                             "--scenes=a.json,b.json builds those scene sources in place of the project's list.\n");
        return 2;
    }
    options.sourceFolder = positional[0];
    options.outputFolder = positional[1];
    const bool quiet = options.progress == nullptr;
    if (quiet)
        SetConsoleOutputHook(&HoldEngineLog);
    // The script assemblies are linked in: scripts resolve to their classes and their stored
    // fields go through live instances. As in the player, the natives come first: the libraries'
    // start-up on loading the script classes reaches some of them.
    RegisterAllInternalCalls();
    const char* const runtimeArguments[] = {argv[0]};
    InitializeScriptingRuntime(".", ".", 1, runtimeArguments);
    gScriptComponentFiller.Install(&FillScriptComponentFields);
    // Script fields of GUI styles (the default skin's) have a stored form only while the GUI
    // module gives its style class, as it does in the player.
    CreateIMGUIModule();
    // Clips are compiled here, with the custom bindings the classes register as they start.
    InitializeClassesForBuild();
    std::string error;
    if (!BuildGameData(options, error))
    {
        std::fputs(gHeldEngineLog.c_str(), stderr);
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

#include "Classes/PlayerSwitches.h"
#include <cstdio>
#include <cstring>
#include "Runtime/Utilities/CommandLine.h"

namespace
{
struct PlayerSwitch
{
    const char* name;
    const char* argument;
    bool host;
    bool inSynopsis;
    const char* summary;
};

constexpr PlayerSwitch kSwitches[] = {
#define VX_HOST_SWITCH(name, argument, summary) {name, argument, true, true, summary},
#define VX_ENGINE_SWITCH(name, argument, synopsis, summary) {name, argument, false, synopsis, summary},
#include "Classes/PlayerSwitches.def"
};

const PlayerSwitch* FindSwitch(const char* argument)
{
    const char* name = argument + 1;
    for (const PlayerSwitch& s : kSwitches)
        if (CommandLineNamesEqual(name, s.name))
            return &s;
    return nullptr;
}

std::string Form(const PlayerSwitch& s)
{
    std::string form = std::string("-") + s.name;
    if (*s.argument)
        form += std::string(" ") + s.argument;
    return form;
}
} // namespace

std::string PlayerSynopsis()
{
    std::string line = "brellix";
    for (const PlayerSwitch& s : kSwitches)
        if (s.inSynopsis)
            line += " [" + Form(s) + "]";
    return line + " [engine switches...]";
}

std::string PlayerUsage()
{
    std::string usage = "usage: " + PlayerSynopsis() + "\n";
    for (bool host : {true, false})
    {
        usage += host ? "\nThe player's switches:\n" : "\nThe engine's switches (the boot options, from -max-num-loops-no-job-before-going-idle on, may also be set in Data/boot.config as KEY=VALUE):\n";
        for (const PlayerSwitch& s : kSwitches)
        {
            if (s.host != host)
                continue;
            const std::string form = Form(s);
            usage += "  " + form + std::string(form.size() < 28 ? 28 - form.size() : 1, ' ') + s.summary + "\n";
        }
    }
    return usage + "\nSee docs/COMMANDS.md for the whole description and the exit codes.\n";
}

bool IsHelpSwitch(const char* argument)
{
    return argument && (std::strcmp(argument, "-help") == 0 || std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0);
}

bool IsUnknownSwitch(const char* argument)
{
    return argument && IsCommandLineSwitch(argument) && !IsHelpSwitch(argument) && FindSwitch(argument) == nullptr;
}

void WarnUnknownSwitches(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (IsUnknownSwitch(argv[i]))
        {
            std::fprintf(stderr, "brellix: unknown switch %s (ignored); -help lists the switches\n", argv[i]);
            continue;
        }
        const PlayerSwitch* known = IsCommandLineSwitch(argv[i]) ? FindSwitch(argv[i]) : nullptr;
        // A host switch's value is its own whatever it looks like (a path may start with "-").
        if (known && known->host && *known->argument && i + 1 < argc)
            ++i;
    }
}

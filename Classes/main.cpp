// Process entry of the player.
#include "Classes/ShellMain.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

int main(int argc, char** argv)
{
    // The usage needs none of the build's registrations, which are most of a start.
    if (PrintUsageIfAsked(argc, argv))
        return 0;
    RegisterBuild();
    return VexalShellMain(argc, argv);
}

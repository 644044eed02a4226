// Process entry of the player.
#include "Classes/ShellMain.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

int main(int argc, char** argv)
{
    RegisterBuild();
    return VexalShellMain(argc, argv);
}

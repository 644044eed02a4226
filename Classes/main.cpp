// Process entry of the player.
#include "Classes/ShellMain.h"

int main(int argc, char** argv)
{
    return VexalShellMain(argc, argv);
}

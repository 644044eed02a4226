// Process entry of the player.
#include "Runtime/Logging/LogAssert.h"

int main(int argc, char** argv)
{
    LogString("Brellix player: engine start-up is not built yet");
    return 0;
}

// The executable: the runner's main line on the process's arguments, with the compiled game
// linked in.
#include "game/link/link.h"
#include "shell/startup.h"

int main(int argc, char** argv)
{
    Runner_SetGameLink(&Game_CodeLinkInit);
    return Runner_Main(argc, argv);
}

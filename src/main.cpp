// The executable: the runner's main line on the process's arguments.
#include "shell/startup.h"

int main(int argc, char** argv) { return Runner_Main(argc, argv); }

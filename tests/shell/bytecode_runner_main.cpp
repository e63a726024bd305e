// The runner without the compiled game: it runs the bytecode of the data file it is given. The
// memory-limit tests start it as a process on small games of their own.
#include "shell/startup.h"

int main(int argc, char** argv) { return Runner_Main(argc, argv); }

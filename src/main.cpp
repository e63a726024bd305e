#include <cstdio>
#include <string>

#include "shell/command_line.h"

int main(int argc, char** argv)
{
    // The runner reads its switches from one command-line text; argv is joined so that it reads
    // back as exactly argv.
    const std::string commandLine = CommandLine_FromArgv(argc, argv);
    Runner_ParseCommandLine(commandLine.c_str());

    std::printf("Qozo Games Runner v%d.%d(%d)[r%d]\n", 1, 0, 0, 0);
    return 0;
}

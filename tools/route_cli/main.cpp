// route: turns a route file into the runner's compressed keyboard recording.
//   route FILE.route OUT.rec   reads the route (and the files it includes) and writes the recording
// Exit code 0 on success, 1 for a route that does not read or a recording that cannot be made or
// written, 2 for wrong usage.
#include <cstdio>
#include <fstream>
#include <string>

#include "route/route_recording.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: route FILE.route OUT.rec\n");
        return 2;
    }
    const route::Script script = route::Load(argv[1]);
    std::string bytes, error;
    if (!route::Record(script, &bytes, &error)) {
        std::fprintf(stderr, "route: %s\n", error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "route: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%s: %d steps, %zu sections, %zu bytes\n", argv[2], script.steps, script.sections.size(), bytes.size());
    return 0;
}

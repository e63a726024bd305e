// default_data OUT: writes the game's default data file, the "data.win" the build puts beside the
// executable. It holds what the writer can describe of the game so far: the header (game name,
// window size 960 x 720, one room in the room order) and the rooms chunk with its first room: a
// 960 x 720 room at 60 steps a second with one empty instance layer.
// Exit code 0 on success, 2 for wrong usage or a file that cannot be written.
#include <cstdio>

#include "gamedata/gen8.h"
#include "gamedata/room.h"
#include "gamedata/writer.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: default_data OUT\n");
        return 2;
    }
    gamedata::Writer writer;
    gamedata::Gen8 header;
    header.gameName = "Orvandel";
    header.projectName = "Orvandel";
    header.displayName = "Orvandel";
    header.windowWidth = 960;
    header.windowHeight = 720;
    header.infoFlags = 0x0020;  // the arrow cursor is shown
    header.roomOrder = {0};
    gamedata::WriteGen8(writer, header);
    gamedata::RoomRecord init;
    init.name = "r_init";
    init.width = 960;
    init.height = 720;
    init.speed = 60;
    init.colour = 0x000000;
    gamedata::RoomLayerRecord instances;
    instances.name = "Instances";
    instances.id = 1;
    instances.type = 2;
    instances.depth = 0;
    init.layers = {instances};
    gamedata::WriteRoom(writer, {init});
    if (!writer.Save(argv[1])) {
        std::fprintf(stderr, "default_data: cannot write %s\n", argv[1]);
        return 2;
    }
    return 0;
}

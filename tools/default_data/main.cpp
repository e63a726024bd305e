// default_data OUT: writes the game's default data file, the "data.win" the build puts beside the
// executable. It holds what the writer can describe of the game so far: the header (game name,
// window size 960 x 720, one room in the room order), a placeholder sprite (a 64 x 64 emblem: a
// light ring on a dark square) with the object that shows it, and the first room: a 960 x 720 room
// at 60 steps a second with a background colour and one instance of that object in its middle.
// Exit code 0 on success, 2 for wrong usage or a file that cannot be written.
#include <cstdio>

#include "gamedata/gen8.h"
#include "gamedata/objt.h"
#include "gamedata/room.h"
#include "gamedata/shdr.h"
#include "gamedata/sprt.h"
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
    // The emblem: a ring of radius 20 to 28 around the centre of a 64 x 64 frame.
    gamedata::PixelImage emblem = gamedata::SolidImage(64, 64, 0xFF402010);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int dx = 2 * x - 63, dy = 2 * y - 63, d2 = dx * dx + dy * dy;
            if (d2 >= 40 * 40 && d2 <= 56 * 56) emblem.rgba[static_cast<size_t>(y * 64 + x)] = 0xFF60D0F0;
        }
    gamedata::PixelPages pages;
    gamedata::WriteSprites(writer, {pages.Sprite(writer, "spr_emblem", {emblem}, 32, 32)});
    gamedata::ObjectRecord logo;
    logo.name = "o_emblem";
    logo.sprite = 0;
    gamedata::WriteObjt(writer, header.version, {logo});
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
    instances.instances = {100001};
    gamedata::RoomInstanceRecord placed;
    placed.x = 480, placed.y = 360, placed.object = 0, placed.id = 100001;
    init.instances = {placed};
    gamedata::RoomLayerRecord background;
    background.name = "Background";
    background.id = 2;
    background.type = 1;
    background.depth = 100;
    background.bgColour = 0xFF302018;
    init.layers = {instances, background};
    gamedata::WriteRoom(writer, {init});
    // The distance-field shader, for fonts drawn as distance fields.
    gamedata::WriteShaders(writer, {gamedata::DistanceFieldShader()});
    pages.Write(writer);
    if (!writer.Save(argv[1])) {
        std::fprintf(stderr, "default_data: cannot write %s\n", argv[1]);
        return 2;
    }
    return 0;
}

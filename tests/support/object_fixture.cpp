// Object definitions written by our writer and read back through the real reader.
#include "support/object_fixture.h"

#include "core/game_file_cursor.h"
#include "gamedata/writer.h"

gamedata::ObjectRecord ObjectFixture_Record(const char* name, int32_t parent, std::vector<gamedata::ObjectEventRecord> events)
{
    gamedata::ObjectRecord o;
    o.name = name;
    o.parent = parent;
    o.events = std::move(events);
    return o;
}

bool ObjectFixture_Load(const ObjectRecords& objects, const GameLoadContext& context, std::string* error)
{
    gamedata::Writer w;
    gamedata::WriteObjt(w, context.version, objects);
    std::vector<uint8_t> bytes = w.Bytes();  // objects keep no pointer into the image
    GameFileImage image(bytes.data(), bytes.size());
    GameFileChunk chunk;
    for (GameFileChunkWalk walk(image); walk.Next(chunk);)
        if (chunk.tag == GameFile_Tag("OBJT")) break;
    const bool ok = Object_Load(GameFileCursor(image, chunk), context) && !image.Failed();
    if (error) *error = image.Error();
    return ok;
}

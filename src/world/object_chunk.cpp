/*
 * Collects the format version and code details of the game file and hands them to Object_Load
 * together with the chunk.
 */
#include "world/object_chunk.h"

#include "script/code_link.h"
#include "shell/game_file.h"

ObjectLoadContext ObjectChunk_Context()
{
    ObjectLoadContext context;
    context.version = GameFile_Header().version;
    const CodeLinkRecord* link = CodeLink_Get();
    context.hasCode = link || GameFile_HasCode();
    // A link record takes precedence over the file's own code entries.
    context.codeEntryCount = link ? link->codeEntryCount : static_cast<int32_t>(GameFile_CodeEntries().size());
    return context;
}

bool Object_LoadChunk(GameFileCursor chunk) { return Object_Load(chunk, ObjectChunk_Context()); }

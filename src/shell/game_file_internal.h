#pragma once
// State shared by the game data reader's files (game_file.cpp, game_file_open.cpp,
// game_file_access.cpp, game_file_code.cpp). Not for other subsystems: they use shell/game_file.h.
#include <cstdint>
#include <string>

#include "core/game_file_cursor.h"
#include "shell/game_file.h"

// Reads the code chunk's entry table (first pass). False after a failed check.
bool GameFile_ReadCodeTable(GameFileImage& image, const GameFileChunk& chunk, bool newFormat, std::vector<GameFileCodeEntry>& entries);
// Converts every entry's bytecode below format 15 to the current instruction encoding, in place.
bool GameFile_ConvertOldBytecode(GameFileImage& image, const std::vector<GameFileCodeEntry>& entries);

// The variables chunk (first pass). `fatal` is set, with the message in the image, for a variable
// that cannot be resolved; a chunk too short for its head only resets the tables (false, no
// failure).
bool VARI_Load(GameFileImage& image, const GameFileChunk& chunk, bool newFormat, int32_t* localCount);
// The functions chunk (second pass). False after a failed check or a function that cannot be
// resolved (message in the image).
bool GameFile_ReadFUNC(GameFileImage& image, const GameFileChunk& chunk, bool newFormat);

// Occurrence chains patch at most one word per 32-bit word of the file over the whole load; this
// starts the count again for a new image.
void GameFile_ResetOccurrenceBudget(const GameFileImage& image);

// Connects the code chunk to the interpreter (the game runs its bytecode: no compiled link), or
// disconnects it: code entries take their words from the image, push.s its string table, and runs
// make locals objects of the variables chunk's largest local count.
void GameFile_InstallBytecode(bool on);

namespace game_file_internal {

// Ends a load: keeps the message and shows it through the runtime error report (without raising a
// script exception: the load is not script code). Always false.
bool Fail(const std::string& message);
// A text, or empty for null.
std::string Copy(const char* text);

}  // namespace game_file_internal

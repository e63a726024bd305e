#pragma once
// The high-score table: ten places, best first, each a player name and a score, kept between runs
// in the file "hiscore.dat" of the save area. Start-up clears the table (module initialisation) and
// loads the file (at the "HighScore.." registration stage); the shutdown list saves it, but only
// when a score went in during the run.
//
// "hiscore.dat", little-endian: the bytes "HISC"; an int32, the file's size in bytes; ten records,
// best first. A record: an int32 name length n (0: no name), n name bytes, filler bytes 0xF0 up to
// the next multiple of 4, an int32 score.
//
// Main thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t HIGHSCORE_PLACES = 10;
constexpr const char* HIGHSCORE_DEFAULT_NAME = "<nobody>";
constexpr const char* HIGHSCORE_FILE = "hiscore.dat";
// A record whose name claims more bytes than this ends the load.
constexpr int32_t HIGHSCORE_MAX_NAME = 256;

// A slot starts as a cleared one: the default name and 0.
struct HighScoreSlot {
    std::string name = HIGHSCORE_DEFAULT_NAME;
    bool hasName = true;  // a record of length 0 has none
    int32_t value = 0;
};

struct HighScoreTable {
    std::array<HighScoreSlot, HIGHSCORE_PLACES> slots;
    bool changed = false;    // a score went in since the last load or save
    int32_t lastPlace = -1;  // slot of the latest insertion, -1 before any
};
extern HighScoreTable g_HighScores;

// Every slot the default name and 0; the changed flag is left as it is.
void HighScore_Clear();
// Puts the score in below every score that is at least as high; the tenth drops out. Nothing when
// all ten are at least as high.
void HighScore_Add(const char* name, int32_t value);
// Places 1 to 10. A place outside them has no name ("") and the score 0.
const char* HighScore_GetName(int32_t place);
int32_t HighScore_GetValue(int32_t place);

// The table from a file's bytes: refused whole unless the tag is "HISC" and the bytes are at least
// the size the file gives; then record by record until a record is cut short or claims a name of
// more than 256 bytes (that slot and those after it keep what they held). The changed flag is
// cleared either way. False for a refused file.
bool HighScore_LoadBytes(const uint8_t* bytes, size_t size);
// The file's bytes for the table. A name longer than 256 bytes is cut to what the reader takes
// (at a character boundary).
std::vector<uint8_t> HighScore_SaveBytes();
// "hiscore.dat" of the save area, read at start-up; a missing or refused file keeps the table.
void HighScore_Load();
// Writes "hiscore.dat" into the save area when the changed flag is set, then clears the flag (a
// write that fails loses the changes, with a line on the error console).
void HighScore_Save();

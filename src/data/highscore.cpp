// The high-score table and its file "hiscore.dat".
#include "data/highscore.h"

#include <cstring>

#include "data/file_paths.h"

// Keeps a ten-place score table and converts it to and from the bytes of its file. HighScore_Load
// hands the file to HighScore_LoadBytes, which takes records through ReadRecord; HighScore_Save
// writes what HighScore_SaveBytes builds. HighScore_Add sets the changed flag without which
// HighScore_Save writes nothing, and loading clears it.
HighScoreTable g_HighScores;

namespace {

constexpr char kTag[4] = {'H', 'I', 'S', 'C'};
constexpr uint8_t kFiller = 0xF0;

// The outer % 4 turns 4 into 0: a 5-byte name gets 3 filler bytes, an 8-byte name none.
int32_t Padding(int32_t n) { return (4 - n % 4) % 4; }

// Little-endian reads within the bytes.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
    // The subtraction cannot wrap while callers ask Has before Int32 or Take, which check nothing
    // themselves: at_ then never passes size_.
    bool Has(size_t n) const { return n <= size_ - at_; }
    int32_t Int32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes_[at_ + i]) << (8 * i);
        at_ += 4;
        return static_cast<int32_t>(v);
    }
    const uint8_t* Take(size_t n)
    {
        const uint8_t* p = bytes_ + at_;
        at_ += n;
        return p;
    }

private:
    const uint8_t* bytes_;
    size_t size_;
    size_t at_ = 0;
};

void PutInt32(std::vector<uint8_t>& out, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The bytes of a name the file can hold: at most 256, cut before a character that would not fit
// whole, so that the file reads back.
size_t StoredLength(const HighScoreSlot& slot)
{
    if (!slot.hasName) return 0;
    size_t n = slot.name.size();
    if (n <= static_cast<size_t>(HIGHSCORE_MAX_NAME)) return n;
    // name[n] is the first byte left out; while it is a UTF-8 continuation byte the cut moves
    // back. A two-byte character starting at byte 255 takes n from 256 to 255.
    n = HIGHSCORE_MAX_NAME;
    while (n > 0 && (static_cast<uint8_t>(slot.name[n]) & 0xC0) == 0x80) --n;
    return n;
}

// One record, whole or not at all: false when it is cut short or its name is too long.
bool ReadRecord(Reader& r, HighScoreSlot* slot)
{
    if (!r.Has(4)) return false;
    const int32_t n = r.Int32();
    if (n < 0 || n > HIGHSCORE_MAX_NAME) return false;
    // Name, filler and score are checked together before the slot is touched; n = 5 needs 5 + 3 +
    // 4 = 12 bytes.
    const size_t body = static_cast<size_t>(n + Padding(n)) + 4;
    if (!r.Has(body)) return false;
    const char* name = reinterpret_cast<const char*>(r.Take(static_cast<size_t>(n)));
    slot->hasName = n > 0;
    slot->name.assign(name, static_cast<size_t>(n));
    r.Take(static_cast<size_t>(Padding(n)));
    slot->value = r.Int32();
    return true;
}

}  // namespace

void HighScore_Clear()
{
    for (HighScoreSlot& slot : g_HighScores.slots) slot = {HIGHSCORE_DEFAULT_NAME, true, 0};
}

void HighScore_Add(const char* name, int32_t value)
{
    auto& slots = g_HighScores.slots;
    int32_t place = 0;
    while (place < HIGHSCORE_PLACES && slots[static_cast<size_t>(place)].value >= value) ++place;
    if (place == HIGHSCORE_PLACES) return;
    // Runs from the bottom up so that each slot is moved on before it is overwritten. With 90, 70,
    // 50 on top, a new 70 takes index 2 and 50 moves to 3.
    for (int32_t i = HIGHSCORE_PLACES - 1; i > place; --i) slots[static_cast<size_t>(i)] = std::move(slots[static_cast<size_t>(i - 1)]);
    slots[static_cast<size_t>(place)] = {name ? name : "", true, value};
    g_HighScores.lastPlace = place;
    g_HighScores.changed = true;
}

const char* HighScore_GetName(int32_t place)
{
    if (place < 1 || place > HIGHSCORE_PLACES) return "";
    return g_HighScores.slots[static_cast<size_t>(place - 1)].name.c_str();
}

int32_t HighScore_GetValue(int32_t place)
{
    if (place < 1 || place > HIGHSCORE_PLACES) return 0;
    return g_HighScores.slots[static_cast<size_t>(place - 1)].value;
}

bool HighScore_LoadBytes(const uint8_t* bytes, size_t size)
{
    g_HighScores.changed = false;
    Reader r(bytes, size);
    if (!r.Has(8) || std::memcmp(r.Take(4), kTag, 4) != 0) return false;
    const int32_t declared = r.Int32();
    // Bytes beyond the declared size are accepted; the records are bounded by the real size.
    if (declared < 0 || static_cast<size_t>(declared) > size) return false;
    for (HighScoreSlot& slot : g_HighScores.slots) {
        HighScoreSlot read;
        if (!ReadRecord(r, &read)) break;
        slot = std::move(read);
    }
    return true;
}

std::vector<uint8_t> HighScore_SaveBytes()
{
    std::vector<uint8_t> out(kTag, kTag + 4);
    PutInt32(out, 0);  // the size, filled in at the end
    for (const HighScoreSlot& slot : g_HighScores.slots) {
        const int32_t n = static_cast<int32_t>(StoredLength(slot));
        PutInt32(out, n);
        out.insert(out.end(), slot.name.begin(), slot.name.begin() + n);
        out.insert(out.end(), static_cast<size_t>(Padding(n)), kFiller);
        PutInt32(out, slot.value);
    }
    const uint32_t size = static_cast<uint32_t>(out.size());
    // The size counts the 8 header bytes: a cleared table gives 8 + 10 * (4 + 8 + 4) = 168, stored
    // as A8 00 00 00.
    for (int i = 0; i < 4; ++i) out[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(size >> (8 * i));
    return out;
}

void HighScore_Load()
{
    std::string bytes;
    if (LoadSave_ReadSaveFile(HIGHSCORE_FILE, &bytes)) HighScore_LoadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // Covers the failed read, where HighScore_LoadBytes does not run to clear the flag.
    g_HighScores.changed = false;
}

void HighScore_Save()
{
    if (!g_HighScores.changed) return;
    g_HighScores.changed = false;
    const std::vector<uint8_t> bytes = HighScore_SaveBytes();
    LoadSave_WriteSaveFile(HIGHSCORE_FILE, bytes.data(), bytes.size());
}

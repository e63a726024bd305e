// Turns a compressed input recording (what the input recorder saves, as
// tests/game/route/orvandel.rec holds the whole-game route) into the frame file that the runner's
// -playback plays: one 5146-byte record per step. Only the zlib library is used, so the tool builds
// without the project's libraries.
//
//   rec_to_frames IN.rec OUT.frames [STEPS]
//
// With STEPS, only the first STEPS steps are written (a run ended before the recording's end needs
// no more).
// The recording (see src/input/input_recorder.h): a header of 32-bit values (version 20817; seed,
// index and 16 state words; 0; the frame count; the flags), a name ended by a 0 byte, then a block
// per step: 21 values per recorded mouse device, then with the keyboard flag the last key, the
// current key, held, released and pressed of keys 0-255 and three any-key flags. The frame record
// (see src/input/frame_file.cpp): last char, the typed text (1025 code points), last key, current
// key, held, released and pressed of the 256 keys, the last and current button of 10 mouse
// devices, held, released and pressed of their 5 buttons, wheel up and down, the desktop cursor,
// the window mouse. The recorder keeps no typed text, no desktop cursor and no any-key flags (the
// runner derives a check for any key from the key tables): those stay 0. The recording's random
// state is not carried; the runner starts from its own.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kVersion = 20817;
constexpr int32_t kMouse = 1, kMice = 2, kKeyboard = 4;
constexpr int kKeys = 256, kDevices = 10, kButtons = 5, kTextMax = 1024;
constexpr int kMouseValues = 4 + 3 * kButtons + 2;
constexpr int kKeyboardValues = 2 + 3 * kKeys + 3;

struct Record {
    int32_t lastChar = 0;
    uint32_t text[kTextMax + 1] = {};
    int32_t lastKey = 0, key = 0;
    uint8_t held[kKeys] = {}, released[kKeys] = {}, pressed[kKeys] = {};
    int32_t lastButton[kDevices] = {}, button[kDevices] = {};
    uint8_t buttonHeld[kDevices * kButtons] = {}, buttonReleased[kDevices * kButtons] = {}, buttonPressed[kDevices * kButtons] = {};
    uint8_t wheelUp[kDevices] = {}, wheelDown[kDevices] = {};
    int32_t cursor[2] = {};
    int32_t windowMouseX = 0, windowMouseY = 0;
};

template <typename T>
void Put(std::vector<uint8_t>& out, const T& field)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&field);
    out.insert(out.end(), p, p + sizeof field);
}

// The record's fields in file order, little-endian as the runner reads them.
void Write(std::vector<uint8_t>& out, const Record& r)
{
    Put(out, r.lastChar), Put(out, r.text), Put(out, r.lastKey), Put(out, r.key);
    Put(out, r.held), Put(out, r.released), Put(out, r.pressed);
    Put(out, r.lastButton), Put(out, r.button);
    Put(out, r.buttonHeld), Put(out, r.buttonReleased), Put(out, r.buttonPressed);
    Put(out, r.wheelUp), Put(out, r.wheelDown), Put(out, r.cursor);
    Put(out, r.windowMouseX), Put(out, r.windowMouseY);
}
constexpr size_t kRecordSize = 5146;

bool Inflate(const std::vector<uint8_t>& in, std::vector<uint8_t>* out)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    uint8_t chunk[1 << 16];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        out->insert(out->end(), chunk, chunk + (sizeof chunk - z.avail_out));
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}

int Fail(const char* why)
{
    std::fprintf(stderr, "rec_to_frames: %s\n", why);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) return Fail("usage: rec_to_frames IN.rec OUT.frames [STEPS]");
    const long limit = argc == 4 ? std::strtol(argv[3], nullptr, 10) : -1;
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in) return Fail("cannot open the recording");
    std::vector<uint8_t> packed;
    uint8_t buffer[1 << 16];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) packed.insert(packed.end(), buffer, buffer + n);
    std::fclose(in);
    std::vector<uint8_t> bytes;
    if (!Inflate(packed, &bytes)) return Fail("the recording is not zlib data");

    size_t at = 0;
    const auto value = [&](int32_t* v) {
        if (bytes.size() - at < 4) return false;
        std::memcpy(v, bytes.data() + at, 4);
        at += 4;
        return true;
    };
    int32_t header[22];
    for (int32_t& h : header)
        if (!value(&h)) return Fail("the recording is cut short in its header");
    if (header[0] != kVersion) return Fail("the recording's version is not 20817");
    const int32_t recorded = header[20], flags = header[21];
    const int32_t frames = limit >= 0 && limit < recorded ? static_cast<int32_t>(limit) : recorded;
    const void* nameEnd = std::memchr(bytes.data() + at, 0, bytes.size() - at);
    if (!nameEnd) return Fail("the recording's name has no end");
    at = static_cast<const uint8_t*>(nameEnd) - bytes.data() + 1;

    const int devices = (flags & kMice) ? kDevices : (flags & kMouse) ? 1 : 0;
    std::vector<uint8_t> out;
    int32_t written = 0;
    for (; written < frames; ++written) {
        Record r;
        int32_t v = 0;
        const auto state = [&](uint8_t* to) {
            const bool ok = value(&v);
            *to = ok && v != 0;
            return ok;
        };
        bool whole = true;
        for (int d = 0; d < devices && whole; ++d) {
            int32_t rawX = 0, rawY = 0;
            whole = value(&rawX) && value(&rawY) && value(&r.lastButton[d]) && value(&r.button[d]);
            for (int b = 0; b < kButtons && whole; ++b) {
                const int i = d * kButtons + b;
                whole = state(&r.buttonHeld[i]) && state(&r.buttonReleased[i]) && state(&r.buttonPressed[i]);
            }
            whole = whole && state(&r.wheelUp[d]) && state(&r.wheelDown[d]);
            if (d == 0) r.windowMouseX = rawX, r.windowMouseY = rawY;
        }
        if (flags & kKeyboard) {
            whole = whole && value(&r.lastKey) && value(&r.key);
            for (int k = 0; k < kKeys && whole; ++k) whole = state(&r.held[k]) && state(&r.released[k]) && state(&r.pressed[k]);
            uint8_t any[3];
            whole = whole && state(&any[0]) && state(&any[1]) && state(&any[2]);
        }
        if (!whole) break;
        Write(out, r);
    }
    if (out.size() != static_cast<size_t>(written) * kRecordSize) return Fail("a frame record is not 5146 bytes");
    std::FILE* o = std::fopen(argv[2], "wb");
    if (!o || std::fwrite(out.data(), 1, out.size(), o) != out.size() || std::fclose(o) != 0) return Fail("cannot write the frame file");
    std::printf("%d steps of %d (flags %d) written to %s\n", written, recorded, flags, argv[2]);
    return written == frames ? 0 : 1;
}

// The encoder of the runner's QOI-style texture, plain ("fioq") and packed with bzip2 ("2zoq").
#include <bzlib.h>

#include <cstring>

#include "imagecodec/image_writers.h"

namespace imagecodec {

namespace {

struct Pixel {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Pixel&) const = default;
};

int Hash(const Pixel& p) { return (p.r ^ p.g ^ p.b ^ p.a) & 63; }

// The byte difference from `from` to `to` as a signed value in -128..127.
int Delta(uint8_t to, uint8_t from) { return static_cast<int8_t>(static_cast<uint8_t>(to - from)); }

bool Within(int v, int low, int high) { return v >= low && v <= high; }

void PutRun(std::vector<uint8_t>& out, int count)
{
    while (count > 0) {
        const int n = count > 8224 ? 8224 : count;
        if (n <= 32) {
            out.push_back(static_cast<uint8_t>(0x40 | (n - 1)));
        } else {
            const int v = n - 33;
            out.push_back(static_cast<uint8_t>(0x60 | (v >> 8)));
            out.push_back(static_cast<uint8_t>(v & 0xFF));
        }
        count -= n;
    }
}

void PutU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

}  // namespace

std::vector<uint8_t> EncodeFioq(int32_t width, int32_t height, const std::vector<uint8_t>& rgba)
{
    std::vector<uint8_t> out = {'f', 'i', 'o', 'q'};
    PutU16(out, static_cast<uint32_t>(width));
    PutU16(out, static_cast<uint32_t>(height));
    PutU32(out, 0);  // the stream's byte count, written at the end
    Pixel index[64];
    for (Pixel& p : index) p = Pixel{0, 0, 0, 0};
    Pixel current;
    int run = 0;
    const size_t total = size_t(width) * size_t(height);
    for (size_t i = 0; i < total && 4 * i + 3 < rgba.size(); ++i) {
        const Pixel p{rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]};
        if (p == current) {
            ++run;
            continue;
        }
        PutRun(out, run);
        run = 0;
        const Pixel previous = current;
        current = p;
        const int h = Hash(p);
        if (index[h] == p) {
            out.push_back(static_cast<uint8_t>(h));  // INDEX leaves the table as it is
            continue;
        }
        const int dr = Delta(p.r, previous.r), dg = Delta(p.g, previous.g), db = Delta(p.b, previous.b), da = Delta(p.a, previous.a);
        if (da == 0 && Within(dr, -2, 1) && Within(dg, -2, 1) && Within(db, -2, 1)) {
            out.push_back(static_cast<uint8_t>(0x80 | (dr & 3) << 4 | (dg & 3) << 2 | (db & 3)));
        } else if (da == 0 && Within(dr, -16, 15) && Within(dg, -8, 7) && Within(db, -8, 7)) {
            out.push_back(static_cast<uint8_t>(0xC0 | (dr & 31)));
            out.push_back(static_cast<uint8_t>((dg & 15) << 4 | (db & 15)));
        } else if (Within(dr, -16, 15) && Within(dg, -16, 15) && Within(db, -16, 15) && Within(da, -16, 15)) {
            const uint32_t v = uint32_t(dr & 31) << 15 | uint32_t(dg & 31) << 10 | uint32_t(db & 31) << 5 | uint32_t(da & 31);
            out.push_back(static_cast<uint8_t>(0xE0 | v >> 16));
            out.push_back(static_cast<uint8_t>(v >> 8));
            out.push_back(static_cast<uint8_t>(v));
        } else {
            const int mask = (p.r != previous.r) << 3 | (p.g != previous.g) << 2 | (p.b != previous.b) << 1 | (p.a != previous.a);
            out.push_back(static_cast<uint8_t>(0xF0 | mask));
            if (mask & 8) out.push_back(p.r);
            if (mask & 4) out.push_back(p.g);
            if (mask & 2) out.push_back(p.b);
            if (mask & 1) out.push_back(p.a);
        }
        index[h] = p;  // every difference and colour operation writes the table
    }
    PutRun(out, run);
    const uint32_t streamBytes = static_cast<uint32_t>(out.size() - 12);
    std::memcpy(out.data() + 8, &streamBytes, 4);
    return out;
}

}  // namespace imagecodec

namespace imagecodec {

std::vector<uint8_t> Encode2zoq(int32_t width, int32_t height, const std::vector<uint8_t>& rgba)
{
    std::vector<uint8_t> plain = EncodeFioq(width, height, rgba);
    unsigned int packedSize = static_cast<unsigned int>(plain.size() + plain.size() / 100 + 600);
    std::vector<uint8_t> out = {'2', 'z', 'o', 'q'};
    PutU16(out, static_cast<uint32_t>(width));
    PutU16(out, static_cast<uint32_t>(height));
    PutU32(out, static_cast<uint32_t>(plain.size()));
    out.resize(12 + packedSize);
    if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data() + 12), &packedSize, reinterpret_cast<char*>(plain.data()),
                                 static_cast<unsigned int>(plain.size()), 9, 0, 0) != BZ_OK)
        return {};
    out.resize(12 + packedSize);
    return out;
}

}  // namespace imagecodec

#pragma once
// Zip archives whose entries unpack to far more than the archive holds, made in a moment through
// zlib and libzip: an entry of N zero bytes is one deflated mebibyte of zeros, flushed whole so
// that its compressed bytes stand alone, repeated N / 1 MiB times, then the stream's end; libzip
// takes those bytes as they are, with the entry's size and checksum. A 1.5 GiB entry costs 1.5 MB.
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zip_bomb {

constexpr uint64_t kPiece = uint64_t{1} << 20;

// The compressed bytes of one entry, produced as libzip reads them.
struct ZeroEntry {
    std::string piece;  // one mebibyte of zeros, deflated and fully flushed
    std::string end;    // the stream's last block
    uint64_t repeats = 0;
    uint32_t crc = 0;
    uint64_t at = 0;

    uint64_t CompressedSize() const { return piece.size() * repeats + end.size(); }
};

inline zip_int64_t ReadZeroEntry(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* e = static_cast<ZeroEntry*>(user);
    switch (command) {
        case ZIP_SOURCE_OPEN: e->at = 0; return 0;
        case ZIP_SOURCE_READ: {
            auto* out = static_cast<char*>(data);
            zip_uint64_t n = 0;
            const uint64_t pieces = e->piece.size() * e->repeats;
            while (n < length && e->at < e->CompressedSize()) {
                const bool inPieces = e->at < pieces;
                const std::string& from = inPieces ? e->piece : e->end;
                const uint64_t offset = inPieces ? e->at % from.size() : e->at - pieces;
                const uint64_t k = std::min<uint64_t>(length - n, from.size() - offset);
                std::memcpy(out + n, from.data() + offset, k);
                n += k;
                e->at += k;
            }
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = e->repeats * kPiece;
            st->comp_size = e->CompressedSize();
            st->comp_method = ZIP_CM_DEFLATE;
            st->crc = e->crc;
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
            return sizeof *st;
        }
        case ZIP_SOURCE_ERROR: return 2 * sizeof(int);
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, -1);
        default: return -1;
    }
}

// Writes an archive at `path` of one entry "zeros.bin" of `bytes` zero bytes (rounded down to whole
// mebibytes); false when libzip or zlib failed.
inline bool Write(const std::string& path, uint64_t bytes)
{
    ZeroEntry e;
    e.repeats = bytes / kPiece;
    std::vector<unsigned char> zeros(kPiece, 0), out(kPiece);
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    z.next_in = zeros.data();
    z.avail_in = static_cast<uInt>(kPiece);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FULL_FLUSH);
    e.piece.assign(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
    z.avail_in = 0;
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    e.end.assign(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
    deflateEnd(&z);
    const uLong pieceCrc = crc32(0, zeros.data(), static_cast<uInt>(kPiece));
    uLong crc = 0;
    for (uint64_t i = 0; i < e.repeats; ++i) crc = crc32_combine(crc, pieceCrc, static_cast<z_off_t>(kPiece));
    e.crc = static_cast<uint32_t>(crc);

    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return false;
    zip_source_t* source = zip_source_function(archive, ReadZeroEntry, &e);
    if (!source || zip_file_add(archive, "zeros.bin", source, 0) < 0) {
        if (source) zip_source_free(source);
        zip_discard(archive);
        return false;
    }
    return zip_close(archive) == 0;
}

}  // namespace zip_bomb

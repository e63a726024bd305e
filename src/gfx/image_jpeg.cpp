// JPEG decoding through libjpeg from a memory block, straight into RGBA rows.
// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "core/console.h"
#include "gfx/image_decode.h"

namespace {

// The most scans a progressive file may have, and the most memory the decoder may take besides
// the output: bounds on what a small hostile file can cost.
constexpr int kMaxScans = 1000;
constexpr long kMaxDecoderMemory = 512L << 20;

// One decoder. libjpeg reports errors by a long jump back into the routine that set the jump
// point, so the routines that call libjpeg hold only plain data in their frames; the decompressor
// is destroyed by the destructor once they have returned.
struct JpegDecoder {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    jpeg_source_mgr source{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    bool created = false;
    char message[JMSG_LENGTH_MAX] = {};

    ~JpegDecoder()
    {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

JpegDecoder& Of(j_common_ptr cinfo) { return *static_cast<JpegDecoder*>(cinfo->client_data); }

void OnError(j_common_ptr cinfo)
{
    JpegDecoder& d = Of(cinfo);
    cinfo->err->format_message(cinfo, d.message);
    std::longjmp(d.jump, 1);
}
void OnMessage(j_common_ptr, int) {}

void OnProgress(j_common_ptr cinfo)
{
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number > kMaxScans) {
        std::snprintf(Of(cinfo).message, JMSG_LENGTH_MAX, "more than %d scans", kMaxScans);
        std::longjmp(Of(cinfo).jump, 1);
    }
}

// The memory source: the whole block at once. Asking for more data than the block holds gets an
// end-of-image marker, so a block cut short decodes as far as it goes.
void SourceNothing(j_decompress_ptr) {}
boolean SourceFill(j_decompress_ptr cinfo)
{
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    cinfo->src->next_input_byte = kEnd;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}
void SourceSkip(j_decompress_ptr cinfo, long count)
{
    if (count <= 0) return;
    jpeg_source_mgr* s = cinfo->src;
    if (size_t(count) > s->bytes_in_buffer) count = static_cast<long>(s->bytes_in_buffer);
    s->next_input_byte += count;
    s->bytes_in_buffer -= size_t(count);
}

// Creates the decompressor over the block and reads the header up to the output size; false on
// any error or an image larger than the limit.
bool Open(JpegDecoder& d, const uint8_t* block, size_t size)
{
    d.cinfo.err = jpeg_std_error(&d.err);
    d.err.error_exit = OnError;
    d.err.emit_message = OnMessage;
    d.cinfo.client_data = &d;
    if (setjmp(d.jump)) return false;
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    d.cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    d.progress.progress_monitor = OnProgress;
    d.cinfo.progress = &d.progress;
    d.source.next_input_byte = block;
    d.source.bytes_in_buffer = size;
    d.source.init_source = SourceNothing;
    d.source.fill_input_buffer = SourceFill;
    d.source.skip_input_data = SourceSkip;
    d.source.resync_to_restart = jpeg_resync_to_restart;
    d.source.term_source = SourceNothing;
    d.cinfo.src = &d.source;
    int header = JPEG_HEADER_TABLES_ONLY;
    for (int tries = 0; tries < 16 && header == JPEG_HEADER_TABLES_ONLY; ++tries) header = jpeg_read_header(&d.cinfo, FALSE);
    if (header != JPEG_HEADER_OK) return false;
    switch (d.cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE:
        case JCS_RGB:
        case JCS_YCbCr: d.cinfo.out_color_space = JCS_EXT_RGBA; break;
        default: d.cinfo.out_color_space = JCS_CMYK; break;
    }
    jpeg_calc_output_dimensions(&d.cinfo);
    return d.cinfo.output_width > 0 && d.cinfo.output_height > 0 && d.cinfo.output_width <= JDIMENSION(kImageMaxSide) &&
           d.cinfo.output_height <= JDIMENSION(kImageMaxSide) && d.cinfo.output_components == 4;
}

// CMYK (and YCCK, which the library turns into CMYK) becomes opaque RGB. Files with an Adobe segment
// store the inks inverted (255: no ink), as print applications write them; others store them plain.
void CmykToRgb(const jpeg_decompress_struct& cinfo, uint8_t* pixels)
{
    const bool inverted = cinfo.saw_Adobe_marker;
    const size_t count = size_t(cinfo.output_width) * cinfo.output_height;
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + i * 4;
        const uint32_t k = inverted ? p[3] : 255u - p[3];
        for (int c = 0; c < 3; ++c) {
            const uint32_t v = inverted ? p[c] : 255u - p[c];
            p[c] = static_cast<uint8_t>((v * k + 127) / 255);
        }
        p[3] = 255;
    }
}

bool ReadRows(JpegDecoder& d, uint8_t* pixels)
{
    if (setjmp(d.jump)) return false;
    if (!jpeg_start_decompress(&d.cinfo)) return false;
    const size_t pitch = size_t(d.cinfo.output_width) * 4;
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        JSAMPROW row = pixels + pitch * d.cinfo.output_scanline;
        if (jpeg_read_scanlines(&d.cinfo, &row, 1) != 1) return false;
    }
    jpeg_finish_decompress(&d.cinfo);
    if (d.cinfo.out_color_space == JCS_CMYK) CmykToRgb(d.cinfo, pixels);
    return true;
}

}  // namespace

bool JPEG_GetSize(const uint8_t* block, size_t size, int32_t* width, int32_t* height)
{
    *width = *height = -1;
    if (!block || size < 3) return false;
    JpegDecoder d;
    if (!Open(d, block, size)) return false;
    *width = static_cast<int32_t>(d.cinfo.output_width);
    *height = static_cast<int32_t>(d.cinfo.output_height);
    return true;
}

PixelBlock ReadJPEG(const uint8_t* block, size_t size)
{
    if (!block || size < 3) return {};
    JpegDecoder d;
    if (Open(d, block, size)) {
        PixelBlock out = PixelBlock::Allocate(static_cast<int32_t>(d.cinfo.output_width), static_cast<int32_t>(d.cinfo.output_height));
        if (!out) return {};
        if (ReadRows(d, out.pixels.get())) return out;
    }
    OutputConsole->Output("ReadJPEG :: %s\n", d.message[0] ? d.message : "the image cannot be decoded");
    return {};
}

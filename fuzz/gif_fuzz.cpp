// libFuzzer target: the GIF decoder (giflib through our reader: first frame, transparency, bleed).
#include "corpus_seeds.h"
#include "image_fuzz_common.h"
#include "imagecodec/image_writers.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    imagecodec::GifImage whole{6, 4, {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}}, {}};
    imagecodec::GifFrame frame{0, 0, 6, 4, false, {}, {}, 2};
    // The 24 indices fill the 6 by 4 frame and cycle through the four palette entries, so pixel 5
    // gets index 1.
    for (int i = 0; i < 24; ++i) frame.indices.push_back(static_cast<uint8_t>(i % 4));
    whole.frames.push_back(frame);
    imagecodec::GifImage inner{8, 8, {}, {}};
    // A 3 by 2 frame at (2, 3) inside an 8 by 8 canvas; it brings its own three colours because
    // the canvas palette is empty.
    imagecodec::GifFrame small{2, 3, 3, 2, true, {1, 2, 0, 0, 1, 2}, {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}}, -1};
    inner.frames.push_back(small);
    const FuzzSeeds seeds = {{"whole.gif", imagecodec::EncodeGif(whole)}, {"inner.gif", imagecodec::EncodeGif(inner)}};
    Fuzz_WriteSeeds(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20) || !FuzzImage_SmallEnough(data, size)) return 0;
    // The parity of the input's length picks the last argument, so inputs reach both settings.
    FuzzImage_Check(ReadGIF(data, size, size & 1));
    return 0;
}

// libFuzzer target: capture packets as a recording endpoint hands them over, in any format it may
// claim, converted into the capture sample ring and read back. The first 8 bytes give the format
// (rate, channels, bits, integer or float), the rest is the packet. Seeds: a float mono packet at
// 16000 Hz, a float stereo one at 48000 Hz, a 16-bit mono one and a 24-bit one.
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "audio/capture_ring.h"
#include "core/ring_buffer.h"
#include "corpus_seeds.h"
#include "platform/audio_device/audio_capture.h"

namespace {

std::vector<uint8_t> Seed(uint32_t rate, uint8_t channels, uint8_t bits, uint8_t isFloat, uint32_t bytes)
{
    std::vector<uint8_t> out(8 + bytes);
    std::memcpy(out.data(), &rate, 4);
    out[4] = channels;
    out[5] = bits;
    out[6] = isFloat;
    for (uint32_t i = 0; i < bytes; ++i) out[8 + i] = static_cast<uint8_t>(i * 37);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const std::pair<const char*, std::vector<uint8_t>> seeds[] = {
        {"mono_float_16000", Seed(16000, 1, 32, 1, 640)},
        {"stereo_float_48000", Seed(48000, 2, 32, 1, 3840)},
        {"mono16_44100", Seed(44100, 1, 16, 0, 882)},
        {"mono24", Seed(16000, 1, 24, 0, 300)},
    };
    Fuzz_WriteSeeds(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8 || size > (1u << 20)) return 0;
    AudioCaptureFormat format;
    std::memcpy(&format.frequency, data, 4);
    format.channels = static_cast<int8_t>(data[4]);
    format.bits = static_cast<int8_t>(data[5]);
    format.sample = (data[6] & 1) ? AudioCaptureSample::kFloat : AudioCaptureSample::kInteger;
    const uint32_t frameBytes = format.FrameBytes();
    if (frameBytes == 0) return 0;
    const uint32_t frames = static_cast<uint32_t>((size - 8) / frameBytes);
    RingBuffer ring(64000);
    AudioCapture_WritePacket(ring, format, data + 8, frames, (data[6] & 2) != 0);
    std::vector<int16_t> out(32000);
    AudioCapture_ReadSamples(ring, out.data(), AudioCapture_AvailableSamples(ring));
    return 0;
}

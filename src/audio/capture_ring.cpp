// The capture sample ring: packets converted to 16000 Hz mono 16-bit on the way in, whole
// samples on the way out.
#include "audio/capture_ring.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "core/ring_buffer.h"

namespace {

// trunc(x), held inside the 16-bit range (NaN: 0).
int16_t ToSample(float x)
{
    if (!(x == x)) return 0;
    const float t = std::trunc(x);
    return static_cast<int16_t>(std::clamp(t, -32768.0f, 32767.0f));
}

float FloatAt(const uint8_t* data, uint32_t index)
{
    if (!data) return 0;
    float f;
    std::memcpy(&f, data + size_t{index} * 4, 4);
    return f;
}

bool Handled(const AudioCaptureFormat& f)
{
    if (f.channels == 1 && f.bits == 16) return f.sample == AudioCaptureSample::kInteger;
    return (f.channels == 1 || f.channels == 2) && f.bits == 32 && f.sample == AudioCaptureSample::kFloat;
}

}  // namespace

int AudioCapture_ConvertPiece(const AudioCaptureFormat& f, const uint8_t* data, uint32_t frames, int16_t* out)
{
    if (!Handled(f)) return -1;
    if (f.bits == 16) {
        if (frames > kCaptureOutputSamples) return 0;
        if (data) std::memcpy(out, data, size_t{frames} * 2);
        else std::fill(out, out + frames, int16_t{0});
        return static_cast<int>(frames);
    }
    // The step through the source in frames, 14 fractional bits: at least one fraction, so that
    // the walk always moves on, and at most 2^31, so that no rate can overflow it.
    const double wanted = std::min(static_cast<double>(f.frequency) / kCaptureRate * 16384, 2147483648.0);
    const uint32_t step = std::max<uint32_t>(1, static_cast<uint32_t>(wanted));
    uint32_t count = 0;
    uint64_t index = 0;
    uint32_t fraction = 0;
    while (index < frames) {
        if (count == kCaptureOutputSamples) return 0;
        const uint32_t i = static_cast<uint32_t>(index);
        out[count++] = f.channels == 1 ? ToSample(FloatAt(data, i) * 32767)
                                       : ToSample((FloatAt(data, 2 * i + 1) * 32767 + FloatAt(data, 2 * i) * 32767) * 0.5f);
        fraction += step;
        index += fraction >> 14;
        fraction &= 16383;
    }
    return static_cast<int>(count);
}

void AudioCapture_WritePacket(RingBuffer& ring, const AudioCaptureFormat& f, const uint8_t* data, uint32_t frames, bool zeros)
{
    if (!Handled(f)) {
        OutputConsole->Output("Unhandled input format : %d channels, %d bits per sample\n", f.channels, f.bits);
        return;
    }
    const uint32_t frameBytes = f.FrameBytes();
    const uint32_t pieceFrames = std::min(kCaptureOutputSamples, kCapturePacketBytes / frameBytes);
    int16_t converted[kCaptureOutputSamples];
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min(pieceFrames, frames - done);
        const int samples = AudioCapture_ConvertPiece(f, zeros || !data ? nullptr : data + size_t{done} * frameBytes, n, converted);
        done += n;
        if (samples <= 0) continue;
        // One writer: the room can only grow before the write.
        const size_t bytes = std::min(static_cast<size_t>(samples) * 2, ring.Writable() & ~size_t{1});
        ring.Write(converted, bytes);
    }
}

int AudioCapture_AvailableSamples(const RingBuffer& ring) { return static_cast<int>(std::min<size_t>(ring.Available() / 2, INT_MAX)); }

size_t AudioCapture_ReadSamples(RingBuffer& ring, void* out, int sampleCount)
{
    if (sampleCount <= 0) return 0;
    // One consumer: what is readable now can only grow before the read.
    const size_t bytes = std::min(static_cast<size_t>(sampleCount) * 2, ring.Available() & ~size_t{1});
    return ring.Read(out, bytes);
}

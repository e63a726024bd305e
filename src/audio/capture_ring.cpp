// The main thread's side of the capture sample ring: whole 16-bit samples only.
#include "audio/capture_ring.h"

#include <algorithm>
#include <climits>

#include "core/ring_buffer.h"

int AudioCapture_AvailableSamples(const RingBuffer& ring) { return static_cast<int>(std::min<size_t>(ring.Available() / 2, INT_MAX)); }

size_t AudioCapture_ReadSamples(RingBuffer& ring, void* out, int sampleCount)
{
    if (sampleCount <= 0) return 0;
    // One consumer: what is readable now can only grow before the read.
    const size_t bytes = std::min(static_cast<size_t>(sampleCount) * 2, ring.Available() & ~size_t{1});
    return ring.Read(out, bytes);
}

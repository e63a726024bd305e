#pragma once
// The display started on a chosen GPU back end for one test, and the renderer taken back to its
// start state afterwards: no device, an empty texture table, default render states, an empty batch.
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/display.h"

struct GpuCallRecord;

class DisplayFixture {
public:
    explicit DisplayFixture(GRDeviceBackend backend, int32_t width = 32, int32_t height = 32, uint32_t flags = 0);
    ~DisplayFixture();
    DisplayFixture(const DisplayFixture&) = delete;
    DisplayFixture& operator=(const DisplayFixture&) = delete;

    bool Ok() const { return ok_; }
    // What the null device was asked (null on the other back ends).
    std::shared_ptr<const GpuCallRecord> Record() const;
    // Opens a frame whose view is the whole frame texture, room coordinates = pixels.
    void BeginFrame();
    // The frame texture, rows top first, RGBA words (red in the low byte).
    std::vector<uint32_t> FramePixels();
    uint32_t FramePixel(int32_t x, int32_t y);

    int32_t width, height;

private:
    bool ok_ = false;
};

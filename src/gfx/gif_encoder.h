#pragma once
// The animated GIF encoder: open GIFs assembled in memory frame by frame and written with giflib
// into a grow buffer of the buffer table; the palette of each frame is either the fixed colour cube
// or one learned from the frame by the NeuQuant quantiser below (its own, in double precision, with
// three reserved colours: black, white and the first sampled pixel's colour).
//
// Every frame covers the whole GIF screen, carries the loop-forever application extension and its
// own delay (hundredths of a second). Main thread only.
#include <cstdint>
#include <vector>

// ---- colour cube ---------------------------------------------------------------------------------
// 8 reds x 8 greens x 4 blues: entry r * 32 + g * 4 + b, each channel the middle of its band.
void GIF_CubeColour(int32_t entry, uint8_t rgb[3]);
uint8_t GIF_CubeEntry(uint32_t red, uint32_t green, uint32_t blue);

// ---- the quantiser -------------------------------------------------------------------------------
// Learns a 256-colour palette from `count` RGBA pixels, visiting one pixel in `samplingFactor`
// (stepping by a prime so that the samples spread over the image), then sorts it by green for
// searching. The pixels must outlive Learn.
class NeuQuant {
public:
    NeuQuant(const uint8_t* rgba, int32_t count, int32_t samplingFactor = 30);
    void Learn();
    // The palette entry nearest (city-block distance) to the colour, 0..255.
    int32_t Search(int32_t blue, int32_t green, int32_t red) const;
    // Palette entry k as red, green, blue (after Learn).
    void PaletteColour(int32_t k, uint8_t rgb[3]) const;

private:
    static constexpr int kSize = 256;
    static constexpr int kSpecials = 3;
    int32_t Contest(double b, double g, double r);
    void MoveSingle(double alpha, int32_t i, double b, double g, double r);
    void MoveNeighbours(int32_t radius, double alpha, int32_t i, double b, double g, double r);
    void Round();
    void BuildIndex();

    const uint8_t* pixels_;
    int32_t count_;
    int32_t samplingFactor_;
    double network_[kSize][3];  // blue, green, red
    double bias_[kSize];
    double freq_[kSize];
    int32_t index_[kSize];
    int32_t netint_[kSize][4];  // blue, green, red, neuron number; sorted by green after BuildIndex
};

// ---- open GIFs -----------------------------------------------------------------------------------
// A new GIF of that screen size; its background index is the cube entry of `background` (red in
// the low byte) when given, else 0. -1 when giflib cannot open a handle or a side is outside
// 1..65535 (the format's 16-bit screen size).
int32_t GIF_Open(int32_t width, int32_t height, const uint32_t* background);
bool GIF_IsOpen(int32_t id);
// Screen width x height of an open GIF, 0 for an id that is not open.
int64_t GIF_ScreenPixels(int32_t id);
// Adds a frame from a source image of RGBA pixels: frame pixel (j, i) is source pixel
// (xOffset + j, yOffset + i) where that lies on the source; other pixels keep the background index
// (cube) or count as black (learned). `samplingFactor` 0 selects the cube, otherwise the learned
// palette with that sampling factor. False for an id that is not open.
bool GIF_AddFrame(int32_t id, const uint8_t* rgba, int32_t sourceWidth, int32_t sourceHeight, int32_t xOffset, int32_t yOffset,
                  int32_t delay, int32_t samplingFactor);
// Writes the GIF (screen, global cube map, every frame, trailer) into its buffer, closes it and
// frees the slot: the buffer's id, which the caller then owns; -1 for an id that is not open or
// when giflib fails (the buffer is then freed).
int32_t GIF_Finish(int32_t id);
// Closes every open GIF without writing (their buffers freed).
void GIF_Reset();

#pragma once
// Video playback: one player that opens a file, decodes its pictures into 32-bit colour frames
// (0xAARRGGBB) and its sound, and reports its state. Behind one contract stand the back ends; this
// build has only the null back end, which cannot open any video (Open returns false), so the video
// built-ins give their answers for a video that cannot be opened.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VideoBackend {
public:
    virtual ~VideoBackend() = default;
    // Starts playing the file; false when it cannot be opened or decoded.
    virtual bool Open(const std::string& path) = 0;
    virtual void Close() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // False when the source cannot seek.
    virtual bool SeekTo(int64_t milliseconds) = 0;
    virtual void SetVolume(double volume) = 0;
    virtual double Volume() const = 0;
    virtual int64_t DurationMs() const = 0;
    virtual int64_t PositionMs() const = 0;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    // Copies the latest frame (Width x Height pixels); false when there is none.
    virtual bool LatestFrame(std::vector<uint32_t>* pixels) = 0;
    // True once the presentation ended (an error counts as the end).
    virtual bool Ended() const = 0;
};

// The back end this build uses: a player that opens nothing.
std::unique_ptr<VideoBackend> VideoBackend_CreateNull();

// One YUY2 group (b0 Y, b1 U, b2 Y, b3 V) into two 0xFFRRGGBB pixels, BT.601 video range: red
// from V, blue from U.
void Video_Yuy2ToRgba(const uint8_t group[4], uint32_t out[2]);

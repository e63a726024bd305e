// The null video back end: no decoder, so every file fails to open.
#include "platform/video/video.h"

namespace {

// Stands in for a player where there is no decoder: opening and seeking fail, sizes and times are
// zero, and no frame is ever handed out. Only the volume is kept, so a caller reads back what it
// set.
class NullVideo final : public VideoBackend {
public:
    bool Open(const std::string&) override { return false; }
    void Close() override {}
    void Pause() override {}
    void Resume() override {}
    bool SeekTo(int64_t) override { return false; }
    void SetVolume(double volume) override { volume_ = volume; }
    double Volume() const override { return volume_; }
    int64_t DurationMs() const override { return 0; }
    int64_t PositionMs() const override { return 0; }
    int32_t Width() const override { return 0; }
    int32_t Height() const override { return 0; }
    bool LatestFrame(std::vector<uint32_t>*) override { return false; }
    // Already true before Open, so a loop that runs until the end stops at once.
    bool Ended() const override { return true; }

private:
    double volume_ = 1.0;
};

}  // namespace

std::unique_ptr<VideoBackend> VideoBackend_CreateNull() { return std::make_unique<NullVideo>(); }

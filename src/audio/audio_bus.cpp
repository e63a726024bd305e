// The bus graph's least form: sample buffers, the main bus and its part of a mixing block.
#include "audio/audio_bus.h"

#include <algorithm>

#include "audio/emitter.h"

void AudioBuffer::Resize(uint64_t channels, uint64_t frames)
{
    channels = std::max<uint64_t>(channels, 1);
    frames = std::max<uint64_t>(frames, 1);
    if (channels > capacityChannels_ || frames > capacityFrames_) {
        data_.assign(channels * frames, 0.0f);
        capacityChannels_ = channels;
        capacityFrames_ = frames;
    }
    channels_ = channels;
    frames_ = frames;
    std::fill_n(data_.begin(), channels * frames, 0.0f);
}

float AudioBuffer::Get(uint64_t channel, uint64_t frame) const
{
    return channel < channels_ && frame < frames_ ? data_[channel + frame * channels_] : 0.0f;
}

void AudioBuffer::Set(uint64_t channel, uint64_t frame, float value)
{
    if (channel < channels_ && frame < frames_) data_[channel + frame * channels_] = value;
}

AudioBusGraph::AudioBusGraph() : main_(std::make_unique<AudioBus>()) {}

void AudioBusGraph::PrepareBuffers(uint64_t scratchChannels, uint64_t busChannels, uint64_t frames)
{
    scratch_.Resize(scratchChannels, frames);
    main_->buffer.Resize(busChannels, frames);
}

void AudioBusGraph::ProcessAll(float* out, uint64_t channels, uint64_t frames)
{
    AudioBus& bus = *main_;
    float* in = bus.buffer.Data();
    const uint64_t n = std::min(channels * frames, bus.buffer.Channels() * bus.buffer.Frames());
    const float gain = bus.bypass ? 1.0f : bus.gain;
    if (gain == 1.0f) {
        for (uint64_t i = 0; i < n; ++i) out[i] += in[i];
    } else {
        for (uint64_t i = 0; i < n; ++i) out[i] += in[i] * gain;
    }
}

void AudioBusGraph::AttachEmitter(CEmitter* emitter, AudioBus* bus)
{
    if (!emitter || !bus || emitter->bus == bus) return;
    if (AudioBus* old = emitter->bus) {
        auto it = std::find(old->emitters.begin(), old->emitters.end(), emitter);
        if (it != old->emitters.end()) old->emitters.erase(it);
    }
    if (std::find(bus->emitters.begin(), bus->emitters.end(), emitter) == bus->emitters.end()) bus->emitters.push_back(emitter);
    emitter->SetBus(bus);
}

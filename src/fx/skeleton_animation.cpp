// The skeleton runtime's animations and animation state: keyed timelines applied with a mix
// weight, tracks, mixing from the entry a new animation replaces, and event keys.
#include <algorithm>
#include <cmath>

#include "fx/skeleton_runtime.h"

namespace {

// The keyed values at a time: linear between the keys around it, the first before them, the last
// after them.
void ValueAt(const SkTimeline& t, float time, int count, float* out)
{
    const std::vector<SkKey>& k = t.keys;
    if (time <= k.front().time) {
        std::copy(k.front().v, k.front().v + count, out);
        return;
    }
    if (time >= k.back().time) {
        std::copy(k.back().v, k.back().v + count, out);
        return;
    }
    const auto next = std::upper_bound(k.begin(), k.end(), time, [](float tm, const SkKey& key) { return tm < key.time; });
    const SkKey& b = *next;
    const SkKey& a = *(next - 1);
    const float span = b.time - a.time;
    const float p = span > 0 ? (time - a.time) / span : 0;
    for (int i = 0; i < count; ++i) out[i] = a.v[i] + (b.v[i] - a.v[i]) * p;
}

float Wrap(float time, float duration, bool loop)
{
    if (loop && duration > 0) {
        const float t = std::fmod(time, duration);
        return t < 0 ? t + duration : t;
    }
    return std::clamp(time, 0.0f, duration);
}

}  // namespace

void SkAnimation_Apply(const SkAnimation& animation, SkSkeleton& skeleton, float time, bool loop, float alpha)
{
    time = Wrap(time, animation.duration, loop);
    for (const SkTimeline& t : animation.timelines) {
        if (t.keys.empty()) continue;
        float v[4];
        switch (t.type) {
            case SkTimelineType::kRotate: {
                SkBone& b = skeleton.bones[static_cast<size_t>(t.target)];
                ValueAt(t, time, 1, v);
                b.rotation += (b.data->rotation + v[0] - b.rotation) * alpha;
                break;
            }
            case SkTimelineType::kTranslate: {
                SkBone& b = skeleton.bones[static_cast<size_t>(t.target)];
                ValueAt(t, time, 2, v);
                b.x += (b.data->x + v[0] - b.x) * alpha;
                b.y += (b.data->y + v[1] - b.y) * alpha;
                break;
            }
            case SkTimelineType::kScale: {
                SkBone& b = skeleton.bones[static_cast<size_t>(t.target)];
                ValueAt(t, time, 2, v);
                b.scaleX += (b.data->scaleX * v[0] - b.scaleX) * alpha;
                b.scaleY += (b.data->scaleY * v[1] - b.scaleY) * alpha;
                break;
            }
            case SkTimelineType::kColor: {
                SkSlot& s = skeleton.slots[static_cast<size_t>(t.target)];
                ValueAt(t, time, 4, v);
                s.color.r += (v[0] - s.color.r) * alpha, s.color.g += (v[1] - s.color.g) * alpha;
                s.color.b += (v[2] - s.color.b) * alpha, s.color.a += (v[3] - s.color.a) * alpha;
                break;
            }
            case SkTimelineType::kAttachment: {
                // Stepped: the last key at or before the time, shown once the mix is past half way.
                if (alpha < 0.5f || time < t.keys.front().time) break;
                const auto it = std::upper_bound(t.keys.begin(), t.keys.end(), time, [](float tm, const SkKey& key) { return tm < key.time; });
                const std::string& name = t.names[static_cast<size_t>(it - t.keys.begin() - 1)];
                SkSlot& s = skeleton.slots[static_cast<size_t>(t.target)];
                s.attachment = name.empty() ? nullptr : skeleton.GetAttachment(t.target, name);
                break;
            }
            case SkTimelineType::kDrawOrder: {
                // Stepped as attachments; before the first key the setup order.
                if (alpha < 0.5f) break;
                if (time < t.keys.front().time) {
                    for (size_t i = 0; i < skeleton.slots.size(); ++i) skeleton.drawOrder[i] = &skeleton.slots[i];
                    break;
                }
                const auto it = std::upper_bound(t.keys.begin(), t.keys.end(), time, [](float tm, const SkKey& key) { return tm < key.time; });
                const std::vector<int32_t>& order = t.drawOrders[static_cast<size_t>(it - t.keys.begin() - 1)];
                for (size_t i = 0; i < order.size(); ++i) skeleton.drawOrder[i] = &skeleton.slots[static_cast<size_t>(order[i])];
                break;
            }
            case SkTimelineType::kEvent: break;
        }
    }
}

// ---- state data ----

void SkAnimationStateData::SetMix(const SkAnimation* from, const SkAnimation* to, float seconds) { mixes_[{from, to}] = seconds; }

bool SkAnimationStateData::SetMix(const std::string& from, const std::string& to, float seconds)
{
    const SkAnimation* a = data->FindAnimation(from);
    const SkAnimation* b = data->FindAnimation(to);
    if (!a || !b) return false;
    SetMix(a, b, seconds);
    return true;
}

float SkAnimationStateData::GetMix(const SkAnimation* from, const SkAnimation* to) const
{
    const auto it = mixes_.find({from, to});
    return it != mixes_.end() ? it->second : defaultMix;
}

// ---- state ----

float SkTrackEntry::AnimationTime() const { return animation ? Wrap(trackTime, animation->duration, loop) : 0; }

SkTrackEntry* SkAnimationState::SetAnimation(int32_t track, const SkAnimation* animation, bool loop)
{
    if (track < 0 || !animation) return nullptr;
    if (static_cast<size_t>(track) >= tracks_.size()) tracks_.resize(static_cast<size_t>(track) + 1);
    auto entry = std::make_unique<SkTrackEntry>();
    entry->animation = animation, entry->trackIndex = track, entry->loop = loop;
    std::unique_ptr<SkTrackEntry>& slot = tracks_[static_cast<size_t>(track)];
    if (slot) {
        const float mix = data->GetMix(slot->animation, animation);
        if (mix > 0) {
            slot->mixingFrom.reset();  // one level of mixing: the older entry is dropped
            entry->mixingFrom = std::move(slot);
            entry->mixDuration = mix;
        } else {
            retired_.push_back(slot->animation);
        }
    }
    slot = std::move(entry);
    return slot.get();
}

void SkAnimationState::ClearTrack(int32_t track)
{
    if (track < 0 || static_cast<size_t>(track) >= tracks_.size() || !tracks_[static_cast<size_t>(track)]) return;
    retired_.push_back(tracks_[static_cast<size_t>(track)]->animation);
    tracks_[static_cast<size_t>(track)].reset();
}

void SkAnimationState::ClearTracks()
{
    for (int32_t i = 0; i < TrackCount(); ++i) ClearTrack(i);
}

SkTrackEntry* SkAnimationState::GetCurrent(int32_t track) const
{
    return track >= 0 && static_cast<size_t>(track) < tracks_.size() ? tracks_[static_cast<size_t>(track)].get() : nullptr;
}

void SkAnimationState::Update(float delta)
{
    for (auto& entry : tracks_) {
        if (!entry) continue;
        entry->trackTime += delta;
        if (entry->mixingFrom) {
            entry->mixingFrom->trackTime += delta;
            entry->mixTime = std::max(0.0f, entry->mixTime + delta);
            if (entry->mixTime >= entry->mixDuration) {
                retired_.push_back(entry->mixingFrom->animation);
                entry->mixingFrom.reset();
            }
        }
    }
}

void SkAnimationState::ApplyEntry(SkTrackEntry& entry, SkSkeleton& skeleton, float alpha, bool events)
{
    SkAnimation_Apply(*entry.animation, skeleton, entry.trackTime, entry.loop, alpha);
    const float from = entry.animationLast, to = entry.trackTime;
    entry.animationLast = to;
    if (!events || to <= from) return;
    const SkTimeline* t = entry.animation->EventTimeline();
    if (!t) return;
    const float d = entry.animation->duration;
    // Every key passed in (from, to], cycle by cycle for a looping entry (at most 64 cycles).
    int64_t first = 0, last = 0;
    if (entry.loop && d > 0) {
        first = static_cast<int64_t>(std::floor(std::max(from, 0.0f) / d));
        last = std::min(static_cast<int64_t>(std::floor(to / d)), first + 63);
    }
    for (int64_t cycle = first; cycle <= last; ++cycle)
        for (const SkEvent& e : t->events) {
            const float at = e.time + static_cast<float>(cycle) * d;
            if (at > from && at <= to && (entry.loop || e.time <= d)) pending_.push_back(Pending{&entry, entry.trackIndex, &e});
        }
}

void SkAnimationState::Apply(SkSkeleton& skeleton)
{
    // Keyed values start from the setup pose, so that what an animation left behind does not stay
    // once it is mixed out.
    auto reset = [&](const SkAnimation* animation) {
        for (const SkTimeline& t : animation->timelines) {
            if (t.type == SkTimelineType::kColor) skeleton.slots[static_cast<size_t>(t.target)].color = skeleton.slots[static_cast<size_t>(t.target)].data->color;
            else if (t.type == SkTimelineType::kDrawOrder)
                for (size_t i = 0; i < skeleton.slots.size(); ++i) skeleton.drawOrder[i] = &skeleton.slots[i];
            else if (t.type != SkTimelineType::kAttachment && t.type != SkTimelineType::kEvent) skeleton.bones[static_cast<size_t>(t.target)].SetToSetupPose();
        }
    };
    // What replaced or cleared entries keyed goes back to the setup pose once.
    for (const SkAnimation* animation : retired_) reset(animation);
    retired_.clear();
    for (auto& entry : tracks_) {
        if (!entry) continue;
        reset(entry->animation);
        if (entry->mixingFrom) reset(entry->mixingFrom->animation);
    }
    pending_.clear();
    for (auto& entry : tracks_) {
        if (!entry) continue;
        // A cross-fade: the new entry in full, then the one it replaces weighted by what is left of
        // the mix (values keyed by only one of them fade from or to the setup pose).
        ApplyEntry(*entry, skeleton, 1, true);
        if (entry->mixingFrom) {
            const float mix = entry->mixDuration > 0 ? std::min(1.0f, entry->mixTime / entry->mixDuration) : 1;
            ApplyEntry(*entry->mixingFrom, skeleton, 1 - mix, false);
        }
    }
    // Reported once the pose is done: a listener may change the tracks, and an event of an entry
    // that was replaced meanwhile is dropped.
    std::vector<Pending> events;
    events.swap(pending_);
    for (const Pending& p : events) {
        if (!listener || GetCurrent(p.track) != p.entry) continue;
        listener(*this, SkEventType::kEvent, p.entry, p.event);
    }
}

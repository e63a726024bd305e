// The channel cache of real and colour tracks: building rows from keys and curves, evaluating a
// row at a head position, and integrating a row over a range.
#include <algorithm>
#include <cmath>

#include "anim/anim_curve.h"
#include "anim/sequence_state.h"
#include "anim/sequence_track.h"
#include "core/console.h"

namespace {

// Turns the keyframes of a track into rows of frame and value points, one row per channel, and
// reads values or integrals from them. EvaluateCachedChannel creates or refreshes rows through the
// track's own GetChannelCache, which empties a row with StartRow and appends plain key values or
// curve samples. The rows and their stamp are shared by the whole track, so a change in the key
// store refreshes all built rows together. IntegrateChannel only reads rows, so a channel must
// have been evaluated before it can be integrated.
bool UsesCurve(const TrackKeyCurve& c) { return c.curveIndex != -1 || c.embeddedCurve; }

// Grows the rows so that `row` exists (new rows never built).
void ReachRow(std::vector<ChannelCacheRow>& rows, int32_t row)
{
    if (static_cast<int32_t>(rows.size()) <= row) rows.resize(static_cast<size_t>(row) + 1);
}

// The curve duration of keyframe i: its length, or for a stretched one the frames to the next
// keyframe (to e for the last); -1 when the keyframe contributes nothing.
float CurveDuration(const IKeyframeStore* store, int32_t i, float e)
{
    const KeyframeBase* k = store->At(i);
    if (!k->stretch) return std::trunc(k->length);
    if (i + 1 >= store->count) return e > 0 ? std::trunc(e - k->frame) : -1.0f;
    const float next = store->At(i + 1)->frame;
    // Keys at 10 and 24.5 give trunc(14.5) = 14. When the next key does not start later, as can
    // happen after a script moves frames, the stored length stands in for the distance.
    return next > k->frame ? std::trunc(next - k->frame) : std::trunc(k->length);
}

uint32_t PackChannel(float v)
{
    // The fraction is cut off, not rounded: 0.5 gives 127.5 and so 127. Values above 1 end at 255,
    // as 2.0 gives 510 first.
    const auto low = static_cast<uint32_t>(static_cast<int64_t>(v * 255.0f));
    return low >= 255u ? 255u : low;
}

}  // namespace

bool CSequenceParameterTrack::HasKeys()
{
    const IKeyframeStore* store = GetKeyStore();
    return IsEnabled() && store && store->count > 0;
}

bool CSequenceParameterTrack::KeyStoreChangedSince(int32_t s)
{
    IKeyframeStore* store = GetKeyStore();
    return store && store->ChangedSince(s);
}

int32_t CSequenceParameterTrack::GetKeyStoreStamp()
{
    const IKeyframeStore* store = GetKeyStore();
    return store ? store->stamp : -1;
}

ChannelCacheRow& CSequenceParameterTrack::StartRow(int32_t row)
{
    ReachRow(cacheRows, row);
    // The reference points into cacheRows and dies when the vector grows, so a row must be
    // finished before StartRow is called for a higher one.
    ChannelCacheRow& r = cacheRows[static_cast<size_t>(row)];
    r.built = true;
    r.points.clear();
    return r;
}

void CSequenceParameterTrack::AppendCurve(ChannelCacheRow& row, int32_t channel, const TrackKeyCurve& key, float frame, float duration,
                                          float scaleY)
{
    // An embedded curve is used only when both the flag and the pointer are set; otherwise the
    // index decides. If no curve is found the keyframe adds no points, and its neighbours' points
    // meet across it.
    CAnimCurve* curve = key.curveEmbedded && key.embeddedCurve ? key.embeddedCurve : AnimCurve_Get(key.curveIndex);
    if (!curve) {
        DebugConsole->Output("Could not find anim curve.\n");
        return;
    }
    if (curve->channels.empty()) return;
    const int32_t last = static_cast<int32_t>(curve->channels.size()) - 1;
    // A curve with fewer channels than the track serves the extra rows from its last channel: with
    // one channel, rows 0 to 3 all read channel 0.
    curve->AppendChannelSamples(std::min(channel, last), row.points, frame, duration, scaleY);
}

void CSequenceRealTrack::GetChannelCache(int32_t row, float length)
{
    ChannelCacheRow& r = StartRow(row);
    const float e = length + 1.0f;
    for (int32_t i = 0; i < keyframes->count; ++i) {
        const Keyframe<CRealTrackKey>* k = keyframes->At(i);
        const CRealTrackKey* key = k->Key(row);
        if (!key) {
            // Only a curve can stand in for a missing channel, since it may carry several; a plain
            // key holds a single value, so the keyframe is skipped for this row.
            key = k->FirstKey();
            if (!key || !UsesCurve(key->curve)) continue;
        }
        const bool last = i + 1 >= keyframes->count;
        if (UsesCurve(key->curve)) {
            const float duration = CurveDuration(keyframes, i, e);
            if (duration >= 0) AppendCurve(r, row, key->curve, k->frame, duration, 1.0f);
            continue;
        }
        r.points.push_back({k->frame, key->value});
        if (!k->stretch) {
            // A second point holds the value across the span, so interpolation starts only after
            // it. Frame 10 with length 5 gives points at 10 and 15; a length of 1 or less leaves a
            // single point.
            if (k->length > 1) r.points.push_back({k->frame + k->length, key->value});
        } else if (last) {
            if (e - k->frame > 1) r.points.push_back({(e - k->frame) + k->frame, key->value});
        } else if (const float next = keyframes->At(i + 1)->frame; next > k->frame + 1) {
            r.points.push_back({next, key->value});
        }
    }
}

void CSequenceColorTrack::GetChannelCache(int32_t row, float length)
{
    ChannelCacheRow& r = StartRow(row);
    const float e = length + 1.0f;
    // The order must match the packing in EvaluateChannel. For the colour 0xFF204080, row 0 reads
    // 0xFF, row 1 reads 0x80, row 2 reads 0x40 and row 3 reads 0x20, each divided by 255.
    static constexpr int kShift[4] = {24, 0, 8, 16};  // alpha, red, green, blue
    for (int32_t i = 0; i < keyframes->count; ++i) {
        const Keyframe<CColorTrackKey>* k = keyframes->At(i);
        const CColorTrackKey* key = k->Key(row);
        // One colour value contains all four channels, so the first key can fill a row that has no
        // key of its own.
        if (!key) key = k->FirstKey();
        if (!key) continue;
        const bool last = i + 1 >= keyframes->count;
        if (UsesCurve(key->curve)) {
            const float duration = CurveDuration(keyframes, i, e);
            if (duration >= 0) AppendCurve(r, row, key->curve, k->frame, duration, 1.0f / 255.0f);
            continue;
        }
        const float v =
            row >= 0 && row < 4 ? static_cast<float>(((static_cast<uint32_t>(key->colour) >> kShift[row]) & 0xFFu) / 255.0) : 0.0f;
        r.points.push_back({k->frame, v});
        if (!k->stretch) {
            // The hold ends one frame before the span does: frame 10 with length 5 gives points at
            // 10 and 14, and blending towards a key at 15 takes that last frame.
            if (k->length > 1) r.points.push_back({k->frame + k->length - 1, v});
        } else if (last) {
            if (e - k->frame > 1) r.points.push_back({(e - k->frame) + k->frame, v});
        } else if (const float next = keyframes->At(i + 1)->frame; next > k->frame + 1) {
            r.points.push_back({next - 1, v});
        }
    }
}

bool CSequenceParameterTrack::EvaluateCachedChannel(int32_t row, float head, float length, float* out)
{
    if (!out || row < 0) return false;
    const int32_t rowCount = static_cast<int32_t>(cacheRows.size());
    bool rebuild = row >= rowCount || cacheRows[static_cast<size_t>(row)].points.empty();
    // While the global change counter stands still nothing can have changed, so the walk through
    // the key store is skipped.
    if (!rebuild && checkedStamp < Sequence_ChangeCounter()) {
        checkedStamp = Sequence_ChangeCounter();
        rebuild = KeyStoreChangedSince(stamp);
    }
    if (rebuild) {
        const int32_t rows = std::max(rowCount, row + 1);
        // One stamp covers the whole cache, so the other built rows must be refreshed as well;
        // after the stamp is raised below, an old row would no longer be seen as out of date.
        for (int32_t r = 0; r < rows; ++r)
            if (r >= rowCount || r == row || cacheRows[static_cast<size_t>(r)].built) GetChannelCache(r, length);
        stamp = std::max(stamp, GetKeyStoreStamp());
    }
    // Taken only after the rebuild, which may have grown cacheRows and moved its rows.
    const std::vector<CurveSample>& p = cacheRows[static_cast<size_t>(row)].points;
    const size_t n = p.size();
    if (n == 0) return false;
    if (head < p[0].x) {
        *out = p[0].y;
        return true;
    }
    if (head > p[n - 1].x) {
        *out = p[n - 1].y;
        return true;
    }
    // Finds the last point at or before head; where two points share a frame the later one wins,
    // which makes a clean jump between touching keys. For points at 0, 10, 20 and head 12 this is
    // index 1, and g below becomes 0.2.
    size_t lo = 0, hi = n, mid = n / 2;
    while (mid != lo) {
        if (p[mid].x <= head) lo = mid;
        else hi = mid;
        mid = (lo + hi) / 2;
    }
    if (interpolation != 0 && mid + 1 < n) {
        const CurveSample a = p[mid], b = p[mid + 1];
        const float g = b.x - a.x > 0 ? (head - a.x) / (b.x - a.x) : 0.0f;
        *out = (1 - g) * a.y + g * b.y;
    } else {
        *out = p[mid].y;
    }
    return true;
}

bool CSequenceParameterTrack::IntegrateChannel(int32_t row, float from, float to, float* out)
{
    // No row is built here: a row that was never evaluated has no points, and the call returns
    // false.
    if (!out || !HasKeys() || row < 0 || row >= static_cast<int32_t>(cacheRows.size())) return false;
    const std::vector<CurveSample>& p = cacheRows[static_cast<size_t>(row)].points;
    const size_t n = p.size();
    if (n == 0) return false;
    if (to - from <= 0) {
        *out = 0;
        return true;
    }
    if (n == 1) {
        *out = (to - from) * p[0].y;
        return true;
    }
    float sum = 0;
    // Before the first point its value is held backwards, as in EvaluateCachedChannel.
    if (const float w = std::min(p[0].x, to) - from; w > 0) sum += w * p[0].y;
    size_t i = 1;
    for (; i < n && p[i - 1].x < to; ++i) {
        const CurveSample a = p[i - 1], b = p[i];
        if (b.x <= from) continue;
        float w = std::min(b.x, to) - a.x;
        // Two points on the same frame give w = 0 and leave here, which keeps the slope below from
        // dividing by zero.
        if (w <= 0) continue;
        const float d = from - a.x;
        if (interpolation == 1) {
            const float slope = (b.y - a.y) / (b.x - a.x);
            float start = a.y;
            if (d > 0) {
                start = a.y + slope * d;
                w -= d;
            }
            // Area under a straight line that begins at start. For points (0, 2) and (10, 4) with
            // from 5 and to 10, slope is 0.2, start is 3 and w is 5, so the sum grows by 2.5 + 15
            // = 17.5.
            sum += slope * 0.5f * w * w + start * w;
        } else {
            if (d > 0) w -= d;
            sum += w * a.y;
        }
    }
    const CurveSample last = p[i - 1];
    if (to - last.x > 0) sum += (to - last.x) * last.y;
    *out = std::max(sum, 0.0f);
    return true;
}

bool CSequenceRealTrack::EvaluateChannel(int32_t channel, float head, float length, float* out)
{
    return HasKeys() && EvaluateCachedChannel(channel, head, length, out);
}

bool CSequenceColorTrack::EvaluateChannel(float head, float length, uint32_t* out)
{
    if (!HasKeys()) return false;
    float c[4] = {1, 1, 1, 1};
    // If one channel has no points the call fails as a whole, and out keeps its former value.
    for (int32_t r = 0; r < 4; ++r)
        if (!EvaluateCachedChannel(r, head, length, &c[r])) return false;
    *out = PackChannel(c[0]) << 24 | PackChannel(c[3]) << 16 | PackChannel(c[2]) << 8 | PackChannel(c[1]);
    return true;
}

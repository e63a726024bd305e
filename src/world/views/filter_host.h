#pragma once
// The filter host: the script object of a filter effect (object kind 21, class "FilterHost"). It
// runs one game shader over pixels already drawn, from its native members "layer_begin" and
// "layer_end", which the room's drawing calls around the layer during the Draw event (type 8,
// subtype 0; at other times they do nothing):
// - below-layer mode: at the end of the layer, everything drawn so far into the bound surface goes
//   through the shader (into a temporary surface, copied back);
// - single-layer mode ("mvAffectsSingleLayerOnly" true): the layer alone is drawn into a temporary
//   surface, which goes through the shader and is blended over the target with premultiplied
//   alpha.
// Before each pass the shader gets mv_vTime and mv_pTime (seconds since the effect first stepped),
// mv_pSurfaceDimensions, mv_pSurfaceTexelSize, mv_pCamOffset, mv_pPreMultiplyAlpha (1 in
// single-layer mode) and the effect's parameters by their names. Afterwards the shader, the render
// states, the matrices and the drawing depth are as before the layer. Drawing straight to the back
// buffer skips the filter. Members also: "step", "cleanup", "room_start", "room_end",
// "@@Dispose@@".
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/object.h"
#include "gfx/effect_descriptor.h"

class FilterHost : public QZObjectBase {
public:
    FilterHost(int32_t shader, const EffectDescriptor* descriptor);
    ~FilterHost() override;
    void Free(bool keepSmallMap) override;
    void FreeToList(bool keepSmallMap, GCReleaseList* releaseList) override;

    void Step();
    void LayerBegin();
    void LayerEnd();
    // The parameters' members into the shader's uniforms and sampler slots.
    void WriteParameters();
    void BindSampler(size_t param, int32_t spriteIndex);

    int32_t shader;
    const EffectDescriptor* descriptor;
    int32_t layerSurface = -1;
    int64_t startTime = -1, elapsed = 0;  // microseconds
    int32_t uTime = -1, uPixelTime = -1, uDimensions = -1, uTexelSize = -1, uCamOffset = -1, uPreMultiply = -1;
    std::vector<int32_t> paramHandles, dimensionHandles, texelSizeHandles;
};

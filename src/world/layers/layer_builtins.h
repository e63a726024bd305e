#pragma once
// The routines of the layer built-ins, registered together by CLayerManager::RegisterBuiltins
// (world/layers/layer_registration.cpp): layers and the instances on them (world/layers/layer_builtins.cpp),
// background, sprite, tile and sequence elements (world/layers/layer_element_builtins.cpp), tilemaps and
// tile words (world/layers/tilemap_builtins.cpp). They follow the conventions of
// world/layers/layer_builtins_internal.h.
#include "script/builtins.h"

// ---- layers, elements, instances on layers ----
BuiltinFunction_t F_LayerGetId, F_LayerGetIdAtDepth, F_LayerGetDepth, F_LayerCreate, F_LayerDestroy, F_LayerDestroyInstances,
    F_LayerAddInstance, F_LayerHasInstance, F_LayerSetVisible, F_LayerGetVisible, F_LayerExists, F_LayerX, F_LayerY, F_LayerGetX,
    F_LayerGetY, F_LayerHSpeed, F_LayerVSpeed, F_LayerGetHSpeed, F_LayerGetVSpeed, F_LayerScriptBegin, F_LayerScriptEnd, F_LayerShader,
    F_LayerGetScriptBegin, F_LayerGetScriptEnd, F_LayerGetShader, F_LayerSetTargetRoom, F_LayerGetTargetRoom, F_LayerResetTargetRoom,
    F_LayerGetAll, F_LayerGetAllElements, F_LayerGetName, F_LayerDepth, F_LayerGetElementLayer, F_LayerGetElementType, F_LayerElementMove,
    F_LayerForceDrawDepth, F_LayerIsDrawDepthForced, F_LayerGetForcedDepth, F_LayerInstanceGetInstance, F_InstanceActivateLayer,
    F_InstanceDeactivateLayer;

// ---- background elements ----
BuiltinFunction_t F_LayerBackgroundGetId, F_LayerBackgroundExists, F_LayerBackgroundCreate, F_LayerBackgroundDestroy,
    F_LayerBackgroundVisible, F_LayerBackgroundHTiled, F_LayerBackgroundVTiled, F_LayerBackgroundXScale, F_LayerBackgroundYScale,
    F_LayerBackgroundStretch, F_LayerBackgroundBlend, F_LayerBackgroundAlpha, F_LayerBackgroundIndex, F_LayerBackgroundSpeed,
    F_LayerBackgroundSprite, F_LayerBackgroundGetVisible, F_LayerBackgroundGetSprite, F_LayerBackgroundGetHTiled,
    F_LayerBackgroundGetVTiled, F_LayerBackgroundGetXScale, F_LayerBackgroundGetYScale, F_LayerBackgroundGetStretch,
    F_LayerBackgroundGetBlend, F_LayerBackgroundGetAlpha, F_LayerBackgroundGetIndex, F_LayerBackgroundGetSpeed;

// ---- sprite elements ----
BuiltinFunction_t F_LayerSpriteGetId, F_LayerSpriteExists, F_LayerSpriteCreate, F_LayerSpriteDestroy, F_LayerSpriteChange,
    F_LayerSpriteIndex, F_LayerSpriteSpeed, F_LayerSpriteXScale, F_LayerSpriteYScale, F_LayerSpriteAngle, F_LayerSpriteBlend,
    F_LayerSpriteAlpha, F_LayerSpriteX, F_LayerSpriteY, F_LayerSpriteGetSprite, F_LayerSpriteGetIndex, F_LayerSpriteGetSpeed,
    F_LayerSpriteGetXScale, F_LayerSpriteGetYScale, F_LayerSpriteGetAngle, F_LayerSpriteGetBlend, F_LayerSpriteGetAlpha, F_LayerSpriteGetX,
    F_LayerSpriteGetY;

// ---- tilemaps and tile words ----
BuiltinFunction_t F_LayerTilemapGetId, F_LayerTilemapExists, F_LayerTilemapCreate, F_LayerTilemapDestroy, F_TilemapTileset, F_TilemapX,
    F_TilemapY, F_TilemapSet, F_TilemapSetAtPixel, F_TilemapGetTileset, F_TilemapGetTileWidth, F_TilemapGetTileHeight, F_TilemapGetWidth,
    F_TilemapGetHeight, F_TilemapSetWidth, F_TilemapSetHeight, F_TilemapGetX, F_TilemapGetY, F_TilemapGet, F_TilemapGetAtPixel,
    F_TilemapGetCellXAtPixel, F_TilemapGetCellYAtPixel, F_TilemapClear, F_TilemapSetGlobalMask, F_TilemapGetGlobalMask, F_TilemapSetMask,
    F_TilemapGetMask, F_TilemapGetFrame, F_TileSetEmpty, F_TileSetIndex, F_TileSetFlip, F_TileSetMirror, F_TileSetRotate, F_TileGetEmpty,
    F_TileGetIndex, F_TileGetFlip, F_TileGetMirror, F_TileGetRotate;

// ---- tile elements ----
BuiltinFunction_t F_LayerTileExists, F_LayerTileCreate, F_LayerTileDestroy, F_LayerTileChange, F_LayerTileXScale, F_LayerTileYScale,
    F_LayerTileBlend, F_LayerTileAlpha, F_LayerTileX, F_LayerTileY, F_LayerTileRegion, F_LayerTileVisible, F_LayerTileGetSprite,
    F_LayerTileGetXScale, F_LayerTileGetYScale, F_LayerTileGetBlend, F_LayerTileGetAlpha, F_LayerTileGetX, F_LayerTileGetY,
    F_LayerTileGetRegion, F_LayerTileGetVisible;

// ---- sequence elements ----
BuiltinFunction_t F_LayerSequenceCreate, F_LayerSequenceDestroy, F_LayerSequenceExists, F_LayerSequenceX, F_LayerSequenceY,
    F_LayerSequenceAngle, F_LayerSequenceXScale, F_LayerSequenceYScale, F_LayerSequenceGetX, F_LayerSequenceGetY, F_LayerSequenceGetAngle,
    F_LayerSequenceGetXScale, F_LayerSequenceGetYScale;
// Playback through the element's sequence instance (world/sequences/layer_sequence_builtins.cpp).
BuiltinFunction_t F_LayerSequenceHeadPos, F_LayerSequenceHeadDir, F_LayerSequencePause, F_LayerSequencePlay, F_LayerSequenceSpeedScale,
    F_LayerSequenceGetHeadPos, F_LayerSequenceGetHeadDir, F_LayerSequenceGetSequence, F_LayerSequenceGetInstance,
    F_LayerSequenceIsPaused, F_LayerSequenceIsFinished, F_LayerSequenceGetSpeedScale, F_LayerSequenceGetLength;

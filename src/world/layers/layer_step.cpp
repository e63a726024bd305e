// The per-step work of a room's layers: scrolling by the layer speeds and animating background,
// sprite and tilemap elements.
#include <cmath>

#include "gfx/sprite.h"
#include "world/layers/background.h"
#include "world/layers/layer.h"
#include "world/layers/layer_internal.h"

namespace layersys {

namespace {

// Brings an image index that ran one cycle past either end of n frames back into it. A missing
// sprite has n = 0 and leaves the index as it is.
float WrapOnce(float index, int32_t n)
{
    if (index >= static_cast<float>(n)) return index - static_cast<float>(n);
    if (index < 0) return index + static_cast<float>(n);
    return index;
}

void StepBackground(CLayerBackgroundData& bg, double fps)
{
    if (bg.speedType == 1) bg.imageIndex += bg.imageSpeed;
    else if (fps != 0) bg.imageIndex += static_cast<float>(bg.imageSpeed / fps);
    bg.imageIndex = WrapOnce(bg.imageIndex, Sprite_GetAnimFrameCount(bg.spriteIndex));
}

void StepSprite(CLayerSpriteElement& element, double fps)
{
    const CSprite* sprite = Sprite_Get(element.spriteIndex);
    // A sprite whose frames are timed by a sequence would move the element's sequence head here and
    // take the frame from the sequence's key at the head; sprites carry no sequence yet, so every
    // sprite animates at its plain playback speed.
    if (fps != 0 && sprite) {
        const double perStep = sprite->playbackSpeedType == SPRITE_SPEED_PER_FRAME ? sprite->playbackSpeed : sprite->playbackSpeed / fps;
        element.imageIndex += static_cast<float>(perStep * element.imageSpeed);
    }
    element.imageIndex = WrapOnce(element.imageIndex, Sprite_GetAnimFrameCount(element.spriteIndex));
}

void StepTilemap(CLayerTilemapElement& element, double fps)
{
    const CBackground* tileset = Background_Get(element.tilesetIndex);
    // A tileset without a frame length or frames has no animation to run (and would make the frame
    // infinite or NaN); the same holds with the game stopped at 0 frames per second.
    if (!tileset || tileset->frameLength <= 0 || tileset->frameCount <= 0 || fps == 0) return;
    const double framesPerSecond = 1000000.0 / static_cast<double>(tileset->frameLength);
    const double frame = static_cast<double>(element.animFrame) + framesPerSecond / fps;
    element.animFrame = static_cast<float>(std::fmod(frame, static_cast<double>(tileset->frameCount)));
}

// Animates a layer's elements in list order. Deactivated instances' elements form the tail of the
// list, so the walk ends at the first one.
void StepElements(CLayer& layer, double fps)
{
    for (CLayerElement* e = layer.firstElement; e; e = e->next) {
        switch (e->kind) {
            case LAYER_ELEMENT_BACKGROUND:
                if (CLayerBackgroundData* bg = static_cast<CLayerBackgroundElement*>(e)->background) StepBackground(*bg, fps);
                break;
            case LAYER_ELEMENT_SPRITE: StepSprite(*static_cast<CLayerSpriteElement*>(e), fps); break;
            case LAYER_ELEMENT_TILEMAP: StepTilemap(*static_cast<CLayerTilemapElement*>(e), fps); break;
            case LAYER_ELEMENT_INSTANCE: {
                const CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
                if (inst && Layer_IsDeactivated(inst)) return;
                break;
            }
            default: break;
        }
    }
}

}  // namespace

void CLayerManager::UpdateLayers(CLayerSet* room, double fps)
{
    if (!room) return;
    for (CLayer* layer = room->first; layer; layer = layer->next) {
        layer->xOffset += layer->hSpeed;
        layer->yOffset += layer->vSpeed;
        // A layer of instances alone has nothing to animate: its list is not walked.
        if (layer->animatedCount > 0) StepElements(*layer, fps);
    }
}

}  // namespace layersys

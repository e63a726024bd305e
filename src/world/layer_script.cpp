// Script values of layers: the begin and end scripts and the effect.
#include "world/layer_internal.h"

namespace layersys {

void LayerScript_DropInstance() {}
void LayerScript_DetachProxy(CLayer* layer) { layer->gcProxy = nullptr; }

}  // namespace layersys

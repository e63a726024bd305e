// Writing the embedded image chunk.
#include "gamedata/embi.h"

namespace gamedata {

// Pages are only referred to: image.page is never bound here, so the code that writes the page
// records has to bind it.
Chunk WriteEmbeddedImages(Writer& writer, const std::vector<EmbeddedImage>& images, uint32_t version)
{
    Chunk c = writer.AddChunk("EMBI");
    c.U32(version).U32(static_cast<uint32_t>(images.size()));
    for (const EmbeddedImage& image : images) c.String(image.name).Offset(image.page);
    return c;
}

}  // namespace gamedata

#pragma once
// The embedded image chunk "EMBI": a version (1), a count, then per image the string reference of
// its name and the file offset of its texture page entry (a record of the TPAG chunk).
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/writer.h"

namespace gamedata {

struct EmbeddedImage {
    std::string name;
    Label page;  // a page record label from WriteTexturePages
};
Chunk WriteEmbeddedImages(Writer& writer, const std::vector<EmbeddedImage>& images, uint32_t version = 1);

}  // namespace gamedata

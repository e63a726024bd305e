#pragma once
// The filter and effect chunk "FEDS": a word that is not read (written 1), a count, one file offset
// per entry, then the entries: two string references, the effect's key name and its descriptor
// text (a JSON document).
#include <string>
#include <vector>

#include "gamedata/writer.h"

namespace gamedata {

struct EffectDescriptorRecord {
    std::string key;
    std::string json;
};
Chunk WriteEffectDescriptors(Writer& writer, const std::vector<EffectDescriptorRecord>& effects);

}  // namespace gamedata

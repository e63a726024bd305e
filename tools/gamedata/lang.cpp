// Writes the language chunk "LANG".
#include "gamedata/lang.h"

namespace gamedata {

Chunk WriteLang(Writer& writer, const Lang& lang)
{
    Chunk c = writer.AddChunk("LANG");
    c.U32(lang.head);
    // An override changes only the number stored; the loops below still write every name and
    // language held.
    c.I32(lang.languageCount.value_or(static_cast<int32_t>(lang.languages.size())));
    c.I32(lang.entryCount.value_or(static_cast<int32_t>(lang.entryNames.size())));
    for (const std::string& name : lang.entryNames) c.String(name);
    for (const LangLanguage& language : lang.languages) {
        c.String(language.name).String(language.region);
        // No text count is stored per language, so each needs exactly one text per entry name, in
        // entryNames order.
        for (const std::string& text : language.texts) c.String(text);
    }
    return c;
}

}  // namespace gamedata

#pragma once
// Text layout and drawing with the fonts of font.h: the text state scripts set (current font and
// the two alignments), the choice of the font in use with the built-in default font when no valid
// font is set, line breaking at carriage returns, line feeds and (with a width) spaces, alignment,
// measuring, and the paragraph layout of sequence text.
//
// Line breaking: a CR, an LF, or either pair of them makes one break; two breaks in a row make an
// empty line; a break at the very end adds no empty last line. With a width, lines break at the
// last space that fits; a word longer than the width stays whole; spaces that start a wrapped line
// are drawn but not measured. When not one character fits, "string \"%s\" with width %d - unable to
// fit\ncallstack - %s\n" is printed and the rest of the text gets no lines.
//
// Main thread only.
#include <cstdint>
#include <vector>

class CFontMV;

// One line of a broken text: `start` indexes the list's UTF-32 buffer, where the line ends at a 0.
struct TextLine {
    uint32_t start = 0;
    float x = 0, y = 0;
    float wordSpacing = 0;
    float width = 0;
    bool lastOfParagraph = false;
    int32_t words = 0;
};
struct TextLines {
    std::vector<uint32_t> buffer;
    std::vector<TextLine> lines;
    const uint32_t* Text(const TextLine& l) const { return buffer.data() + l.start; }
};

// UTF-8 to UTF-32 with a final 0.
void Text_Decode(const char* text, std::vector<uint32_t>* out);
int32_t Utf32_StrLen(const uint32_t* text);
bool Unicode_IsWhitespace(uint32_t code);

void GR_Text_SetFont(int32_t font);
int32_t GR_Text_GetFont();
void GR_Text_SetHAlign(int32_t align);
void GR_Text_SetVAlign(int32_t align);
int32_t GR_Text_GetHAlign();
int32_t GR_Text_GetVAlign();
// The font in use: the current font when it exists, else the default font (made when needed).
CFontMV* GR_Text_SelectFont();
void GR_Text_CreateDefaultFont();
CFontMV* GR_Text_DefaultFont();
// Game end: current font -1, alignments 0, the draw colour back to `defaultColour`, alpha 255.
void GR_Text_Reset(uint32_t defaultColour = 0xFFFFFFFF);
void GR_Text_Shutdown();

void GR_Text_BreakLines(const char* text, int32_t width, TextLines* list);
void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width);
void GR_Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1, uint32_t c2, uint32_t c3,
                        uint32_t c4, float alpha);
void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale, float yscale,
                             float angle);
void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width, float xscale, float yscale,
                                   float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
int32_t GR_Text_Width(const char* text, int32_t width);
int32_t GR_Text_Height(const char* text, int32_t separation, int32_t width);

// Paragraph layout of sequence text: alignment bits 0-7 horizontal (3 justify), 8-15 vertical.
void GR_Text_Layout(const char* text, TextLines* list, int32_t boxWidth, int32_t boxHeight, int32_t alignment, bool wrap, float charSpacing,
                    float lineSpacing, float paragraphSpacing, float* outWidth, float* outHeight);
void GR_Text_DrawLayout(float x, float y, const TextLines& list, float charSpacing);

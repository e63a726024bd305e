// The text entry and login window: SDL's software renderer, glyphs from FreeType, the prompt laid
// out by Dialog_FitText.
#include "platform/dialog/sdl/entry_window.h"

#include <SDL2/SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <filesystem>
#include <unordered_map>

#include "core/console.h"
#include "core/utf8.h"
#include "platform/dialog/fit_text.h"

namespace {

// Runs one modal window that asks for a text or a login and returns what was entered.
// EntryWindow_Run starts SDL video and builds an EntryWindow; Open makes the window, renderer and
// glyph cache and lays out the controls, and Run then alternates between drawing and handling one
// event until Handle gives a result. Layout and drawing measure text through the same GlyphCache,
// which keeps rendered characters as textures. Open has to succeed before Run, since the fields
// exist only after the layout.
constexpr const char* kFontFiles[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/dejavu/DejaVuSans.ttf"};
constexpr int32_t kFontPixels = 14;
constexpr int32_t kWidth = 360, kMargin = 12, kGap = 8, kButtonW = 80;
constexpr size_t kMaxChars = 4096;  // an edit field holds at most this many characters

const SDL_Color kBackground{236, 236, 236, 255}, kInk{20, 20, 20, 255}, kField{255, 255, 255, 255}, kEdge{120, 120, 120, 255},
    kFocusEdge{40, 90, 200, 255};

struct Glyph {
    SDL_Texture* texture = nullptr;
    int32_t w = 0, h = 0, left = 0, top = 0, advance = 0;
};

// One FreeType face and the glyphs drawn so far, as textures of the window's renderer.
class GlyphCache {
public:
    // On failure, whatever was obtained stays in the members and the destructor releases it.
    bool Open(SDL_Renderer* renderer)
    {
        renderer_ = renderer;
        if (FT_Init_FreeType(&library_) != 0) return false;
        for (const char* file : kFontFiles) {
            if (FT_New_Face(library_, file, 0, &face_) == 0) break;
            // The test after the loop relies on null meaning that none of the files opened.
            face_ = nullptr;
        }
        if (!face_ || FT_Set_Pixel_Sizes(face_, 0, kFontPixels) != 0) return false;
        // FreeType gives these sizes in 1/64 pixel: 832 shifted right by 6 is 13 whole pixels.
        ascent_ = static_cast<int32_t>(face_->size->metrics.ascender >> 6);
        lineHeight_ = static_cast<int32_t>(face_->size->metrics.height >> 6);
        return true;
    }
    ~GlyphCache()
    {
        // The textures go while the renderer still lives, then the face, then the library it came
        // from.
        for (auto& [code, g] : glyphs_)
            if (g.texture) SDL_DestroyTexture(g.texture);
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
    }
    int32_t LineHeight() const { return lineHeight_; }
    int32_t Advance(uint32_t code) { return Get(code).advance; }

    // Draws a line of text with its top at y; returns the pen's end.
    int32_t Draw(const std::string& text, int32_t x, int32_t y, SDL_Color ink)
    {
        for (const char* p = text.c_str(); *p;) {
            const Glyph& g = Get(UTF8_GetChar(&p));
            if (g.texture) {
                // The modulation multiplies the white pixels by the ink, so one cached texture
                // serves text of any colour.
                SDL_SetTextureColorMod(g.texture, ink.r, ink.g, ink.b);
                // The glyph's top is counted upwards from the baseline: with an ascent of 13 and a
                // top of 10 the bitmap starts 3 pixels below y.
                const SDL_Rect to{x + g.left, y + ascent_ - g.top, g.w, g.h};
                SDL_RenderCopy(renderer_, g.texture, nullptr, &to);
            }
            x += g.advance;
        }
        return x;
    }

private:
    const Glyph& Get(uint32_t code)
    {
        // A character that fails to load keeps its empty entry, with no texture and no advance,
        // and is not tried again. The references returned stay valid as the cache grows, because
        // unordered_map does not move its elements.
        auto [it, fresh] = glyphs_.try_emplace(code);
        if (!fresh || FT_Load_Char(face_, code, FT_LOAD_RENDER) != 0) return it->second;
        const FT_GlyphSlot slot = face_->glyph;
        Glyph& g = it->second;
        g.advance = static_cast<int32_t>(slot->advance.x >> 6);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.w = static_cast<int32_t>(slot->bitmap.width);
        g.h = static_cast<int32_t>(slot->bitmap.rows);
        // A space has an advance but no bitmap, so it gets no texture.
        if (g.w == 0 || g.h == 0) return g;
        // White pixels whose alpha is the glyph's coverage, tinted when drawn.
        std::vector<uint32_t> pixels(static_cast<size_t>(g.w) * static_cast<size_t>(g.h));
        // Rows are read by the bitmap's pitch, which can differ from its width, and written
        // closely packed. A coverage of 0x80 becomes the pixel 0x80FFFFFF.
        for (int32_t row = 0; row < g.h; ++row)
            for (int32_t col = 0; col < g.w; ++col)
                pixels[static_cast<size_t>(row * g.w + col)] = 0x00FFFFFFu | (uint32_t{slot->bitmap.buffer[row * slot->bitmap.pitch + col]} << 24);
        g.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, g.w, g.h);
        if (g.texture) {
            SDL_UpdateTexture(g.texture, nullptr, pixels.data(), g.w * 4);
            SDL_SetTextureBlendMode(g.texture, SDL_BLENDMODE_BLEND);
        }
        return g;
    }

    SDL_Renderer* renderer_ = nullptr;
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    int32_t ascent_ = 0, lineHeight_ = 0;
    std::unordered_map<uint32_t, Glyph> glyphs_;
};

// The right and bottom edges are outside: a box at x 180 with width 80 takes 180 to 259.
bool Inside(const DialogRect& r, int32_t x, int32_t y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

SDL_Rect ToSdl(const DialogRect& r) { return SDL_Rect{r.x, r.y, r.w, r.h}; }

void Fill(SDL_Renderer* renderer, const DialogRect& r, SDL_Color fill, SDL_Color edge)
{
    const SDL_Rect s = ToSdl(r);
    SDL_SetRenderDrawColor(renderer, fill.r, fill.g, fill.b, fill.a);
    SDL_RenderFillRect(renderer, &s);
    SDL_SetRenderDrawColor(renderer, edge.r, edge.g, edge.b, edge.a);
    SDL_RenderDrawRect(renderer, &s);
}

struct Field {
    std::string label;
    std::string text;
    bool secret = false;
    DialogRect box;
};

class EntryWindow {
public:
    explicit EntryWindow(const DialogRequest& r) : request_(r) {}
    ~EntryWindow()
    {
        glyphs_.reset();  // its textures belong to the renderer
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
    }

    bool Open()
    {
        // Hidden and 100 high for now: the real height depends on the font's line height, which
        // needs the renderer and glyph cache first.
        window_ = SDL_CreateWindow(request_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, 100, SDL_WINDOW_HIDDEN);
        if (!window_) return false;
        // The window's own pixels, not a texture of a GPU renderer: drawing a few lines of text
        // needs no graphics library loaded for it.
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        glyphs_ = std::make_unique<GlyphCache>();
        if (!renderer_ || !glyphs_->Open(renderer_)) return false;
        Layout();
        SDL_SetWindowSize(window_, dialog_.w, dialog_.h);
        SDL_ShowWindow(window_);
        SDL_RaiseWindow(window_);
        return true;
    }

    DialogAnswer Run()
    {
        SDL_StartTextInput();
        std::optional<bool> done;
        while (!done) {
            Draw();
            SDL_Event e;
            // After 100 ms without an event the loop goes round and redraws; done stays empty
            // until Handle decides.
            if (SDL_WaitEventTimeout(&e, 100)) done = Handle(e);
        }
        SDL_StopTextInput();
        if (!*done) return {};
        if (request_.form == DialogForm::kLogin) return {true, fields_[0].text, fields_[1].text};
        return {true, fields_[0].text, ""};
    }

private:
    // The controls from the top: prompt, field(s), buttons; the prompt then fitted to its text.
    void Layout()
    {
        const int32_t line = glyphs_->LineHeight();
        if (request_.form == DialogForm::kLogin) {
            fields_.push_back({"User name", request_.text, false, {}});
            fields_.push_back({"Password", request_.password, true, {}});
        } else {
            fields_.push_back({"", request_.text, false, {}});
        }
        for (Field& f : fields_) f.text = Capped(f.text);
        prompt_ = {kMargin, kMargin, kWidth - 2 * kMargin, line};
        int32_t y = prompt_.y + prompt_.h + kGap;
        for (Field& f : fields_) {
            if (!f.label.empty()) y += line;
            f.box = {kMargin, y, kWidth - 2 * kMargin, line + 8};
            y += f.box.h + kGap;
        }
        // The buttons are set from the right edge: OK starts at x 180 and Cancel at 268.
        ok_ = {kWidth - kMargin - 2 * kButtonW - kGap, y, kButtonW, line + 10};
        cancel_ = {kWidth - kMargin - kButtonW, y, kButtonW, line + 10};
        // With a line height of 17, a text entry has its box at y 37 and its buttons at y 70, and
        // the dialog is 109 high before fitting.
        dialog_ = {0, 0, kWidth, y + ok_.h + kMargin};
        // These are pointers into fields_, which must be complete by now: a later push_back could
        // move its elements.
        std::vector<DialogRect*> below{&ok_, &cancel_};
        for (Field& f : fields_) below.push_back(&f.box);
        // A prompt of one short line is given room for two, so with a line height of 17 the
        // controls below move down by 17 and the dialog becomes 126 high.
        Dialog_FitText(request_.prompt, dialog_, prompt_, below, Metrics());
    }

    DialogTextMetrics Metrics()
    {
        // The function holds this window's pointer, so it must not outlive the window. Measuring a
        // character also puts it in the cache.
        return {glyphs_->LineHeight(), [this](uint32_t code) { return glyphs_->Advance(code); }};
    }

    // The limit counts characters, not bytes, so the cut does not fall inside a multi-byte
    // character.
    static std::string Capped(const std::string& text)
    {
        const char* p = text.c_str();
        for (size_t n = 0; *p && n < kMaxChars; ++n) p = UTF8_Next(p);
        return std::string(text.c_str(), p);
    }

    // true: answered OK; false: cancelled; none: goes on.
    std::optional<bool> Handle(const SDL_Event& e)
    {
        const uint32_t mine = SDL_GetWindowID(window_);
        switch (e.type) {
            case SDL_QUIT: {
                SDL_Event again = e;  // the game still gets its quit request
                // Returning at once ends Run's loop before it could take the pushed event again.
                SDL_PushEvent(&again);
                return false;
            }
            case SDL_WINDOWEVENT:
                if (e.window.windowID == mine && e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
                return std::nullopt;
            case SDL_TEXTINPUT:
                // Window 0 means that the event names no window; it is taken as meant for this
                // one.
                if (e.text.windowID == mine || e.text.windowID == 0) Type(e.text.text);
                return std::nullopt;
            case SDL_KEYDOWN:
                if (e.key.windowID != mine && e.key.windowID != 0) return std::nullopt;
                return Key(e.key.keysym);
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.windowID != mine || e.button.button != SDL_BUTTON_LEFT) return std::nullopt;
                if (Inside(ok_, e.button.x, e.button.y)) return true;
                if (Inside(cancel_, e.button.x, e.button.y)) return false;
                for (size_t i = 0; i < fields_.size(); ++i)
                    if (Inside(fields_[i].box, e.button.x, e.button.y)) focus_ = i;
                return std::nullopt;
            default: return std::nullopt;
        }
    }

    std::optional<bool> Key(const SDL_Keysym& k)
    {
        std::string& text = fields_[focus_].text;
        switch (k.sym) {
            case SDLK_RETURN:
            case SDLK_KP_ENTER: return true;
            case SDLK_ESCAPE: return false;
            // A login goes from field 0 to 1 and back; with a single field (0 + 1) % 1 stays 0.
            case SDLK_TAB: focus_ = (focus_ + 1) % fields_.size(); break;
            case SDLK_BACKSPACE:
                // The distance from the start of the text to its last character is the new length
                // in bytes, so a multi-byte character goes whole.
                if (!text.empty()) text.resize(static_cast<size_t>(UTF8_Prev(text.c_str(), text.c_str() + text.size()) - text.c_str()));
                break;
            // Without Ctrl nothing happens here: the letter itself arrives as a text input event.
            case SDLK_v:
                if ((k.mod & KMOD_CTRL) && SDL_HasClipboardText()) {
                    char* pasted = SDL_GetClipboardText();
                    std::string line = pasted ? pasted : "";
                    SDL_free(pasted);
                    // Only the first line is pasted: "ab\ncd" gives "ab". Without a line break the
                    // search returns npos and substr takes the whole text.
                    Type(line.substr(0, line.find_first_of("\r\n")));
                }
                break;
            default: break;
        }
        return std::nullopt;
    }

    void Type(const std::string& typed)
    {
        std::string& text = fields_[focus_].text;
        // Text is added at the end and the result is capped, so a full field drops further typing
        // and a long paste keeps only the part that fits.
        text = Capped(text + typed);
    }

    void Draw()
    {
        SDL_SetRenderDrawColor(renderer_, kBackground.r, kBackground.g, kBackground.b, 255);
        SDL_RenderClear(renderer_);
        const int32_t line = glyphs_->LineHeight();
        int32_t y = prompt_.y;
        const std::string& prompt = request_.prompt;
        for (size_t start = 0; start < prompt.size();) {
            // When no line feed is left, find returns npos and the minimum is the prompt's end;
            // start then passes the size and the loop stops.
            const size_t feed = std::min(prompt.find('\n', start), prompt.size());
            for (const std::string& l : Dialog_WrapText(std::string_view(prompt).substr(start, feed - start), prompt_.w, Metrics())) {
                glyphs_->Draw(l, prompt_.x, y, kInk);
                y += line;
            }
            start = feed + 1;
        }
        for (size_t i = 0; i < fields_.size(); ++i) {
            const Field& f = fields_[i];
            // The label takes the line that Layout left free above the box.
            if (!f.label.empty()) glyphs_->Draw(f.label, f.box.x, f.box.y - line, kInk);
            Fill(renderer_, f.box, kField, i == focus_ ? kFocusEdge : kEdge);
            // One star stands for one character, not one byte. Only the drawn copy is masked; the
            // field keeps the real text.
            const std::string shown = f.secret ? std::string(static_cast<size_t>(UTF8_Length(f.text.c_str())), '*') : f.text;
            const int32_t end = glyphs_->Draw(shown, f.box.x + 4, f.box.y + 4, kInk);
            if (i == focus_) {
                SDL_SetRenderDrawColor(renderer_, kInk.r, kInk.g, kInk.b, 255);
                SDL_RenderDrawLine(renderer_, end + 1, f.box.y + 3, end + 1, f.box.y + f.box.h - 4);
            }
        }
        for (const auto& [r, name] : {std::pair{ok_, "OK"}, std::pair{cancel_, "Cancel"}}) {
            Fill(renderer_, r, kBackground, kEdge);
            // Half of the spare width goes to the left: a name 20 pixels wide in the 80 pixel
            // button starts 30 in.
            const int32_t w = Dialog_TextWidth(name, Metrics());
            glyphs_->Draw(name, r.x + (r.w - w) / 2, r.y + 5, kInk);
        }
        SDL_RenderPresent(renderer_);
    }

    // Held by reference, so the request must outlive the window.
    const DialogRequest& request_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<GlyphCache> glyphs_;
    std::vector<Field> fields_;
    size_t focus_ = 0;
    DialogRect dialog_, prompt_, ok_, cancel_;
};

}  // namespace

DialogAnswer EntryWindow_Run(const DialogRequest& request)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return {};
    DialogAnswer answer;
    {
        // The inner block destroys the window and its renderer before the video subsystem is
        // released.
        EntryWindow window(request);
        if (window.Open()) answer = window.Run();
        else ReleaseConsole->Output("The text entry dialog cannot be shown: %s\n", SDL_GetError());
    }
    // SDL counts the starts of a subsystem, so this undoes only the start above and leaves video
    // running for other users.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return answer;
}

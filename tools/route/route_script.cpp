// The route script reader: sections, held ranges and taps, turned into key changes by step.
#include "route/route_script.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace route {

namespace {

constexpr int32_t kMaxLength = 10'000'000;  // steps a section may last (a day of play at 60 a second is 5.2 M)

struct Hold {
    int32_t key, from, to;  // steps of the run, inclusive
};

// Lines only gather sections and holds; Finish turns the holds into events, so it runs once, after
// the last line. Included files share this Reader and so carry on its step count and its last
// section.
struct Reader {
    Script out;
    std::vector<Hold> holds;
    int32_t next = 1;  // the step the next section starts at
    int depth = 0;

    bool Fail(const std::string& where, const std::string& what)
    {
        // The first error stays, so the message from the innermost file survives while its callers
        // pass false back up.
        if (out.error.empty()) out.error = where + ": " + what;
        return false;
    }

    static bool Number(const std::string& s, int32_t& v)
    {
        // Nine digits at most, so the largest value is 999999999 and std::stoi cannot overflow.
        // Signs and empty text are refused.
        if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
        v = std::stoi(s);
        return true;
    }

    bool Line(const std::string& raw, const std::string& where, const std::filesystem::path& folder)
    {
        std::istringstream words(raw.substr(0, raw.find('#')));
        std::string first;
        if (!(words >> first)) return true;
        if (first == "include") {
            std::string file;
            if (!(words >> file)) return Fail(where, "include names no file");
            // depth counts the files open at the moment, not the includes so far, so a file that
            // includes itself ends here.
            if (depth >= 8) return Fail(where, "includes nest too deep");
            return Read(folder / file);
        }
        if (first == "section") {
            std::string name, length;
            int32_t n = 0;
            if (!(words >> name >> length) || !Number(length, n) || n < 1 || n > kMaxLength)
                return Fail(where, "a section needs a name and a length of 1 to 10000000 steps");
            out.sections.push_back({name, next, n});
            // Sections of 10 and 5 steps start at 1 and 11 and leave next at 16.
            next += n;
            return true;
        }
        if (out.sections.empty()) return Fail(where, "keys before the first section");
        const Section& s = out.sections.back();
        const size_t dash = first.find('-');
        int32_t a = 0, b = 0;
        // Without a dash, substr takes the whole word and the comma expression sets b to a and
        // yields false, so a tap becomes the range a to a. "3-" fails because the part after the
        // dash is empty.
        if (!Number(first.substr(0, dash), a) || (dash != std::string::npos ? !Number(first.substr(dash + 1), b) : (b = a, false)))
            return Fail(where, "\"" + first + "\" is not a step or a range of steps");
        if (b < a || b >= s.length) return Fail(where, "steps " + first + " do not lie in section " + s.name);
        std::string name;
        int keys = 0;
        while (words >> name) {
            const int32_t key = KeyCode(name);
            if (key < 0) return Fail(where, "unknown key \"" + name + "\"");
            // In a section that starts at step 11, "2-4" is held over steps 13 to 15.
            holds.push_back({key, s.start + a, s.start + b});
            ++keys;
        }
        if (!keys) return Fail(where, "no key after the steps");
        return true;
    }

    bool Text(const std::string& text, const std::string& name, const std::filesystem::path& folder)
    {
        std::istringstream lines(text);
        std::string line;
        for (int n = 1; std::getline(lines, line); ++n)
            if (!Line(line, name + ":" + std::to_string(n), folder)) return false;
        return true;
    }

    bool Read(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        if (!in) return Fail(file.string(), "cannot be read");
        std::stringstream text;
        text << in.rdbuf();
        ++depth;
        const bool ok = Text(text.str(), file.filename().string(), file.parent_path());
        --depth;
        return ok;
    }

    // Holds become key changes; two holds of one key that meet or overlap are an error.
    void Finish()
    {
        out.steps = next - 1;
        if (!out.error.empty()) return;
        std::stable_sort(holds.begin(), holds.end(), [](const Hold& x, const Hold& y) { return x.key != y.key ? x.key < y.key : x.from < y.from; });
        // The sort makes clashing holds of one key neighbours, so comparing pairs is enough. Steps
        // 4-6 and 6-9 clash, 4-6 and 7-9 do not.
        for (size_t i = 1; i < holds.size(); ++i)
            if (holds[i].key == holds[i - 1].key && holds[i].from <= holds[i - 1].to) {
                Fail("route", "key " + std::to_string(holds[i].key) + " is held twice at step " + std::to_string(holds[i].from));
                return;
            }
        for (const Hold& h : holds) {
            out.events.push_back({h.from, h.key, true});
            // A tap on step 4 goes down at 4 and up at 5. A hold through the last step has its
            // release at steps + 1.
            out.events.push_back({h.to + 1, h.key, false});
        }
        // Ups go first so that holds 4-6 and 7-9 of one key give up, then down, at step 7. Being
        // stable, the sort keeps the holds' key order within a step.
        std::stable_sort(out.events.begin(), out.events.end(), [](const KeyEvent& x, const KeyEvent& y) {
            return x.step != y.step ? x.step < y.step : (!x.down && y.down);
        });
    }
};

}  // namespace

int32_t KeyCode(const std::string& name)
{
    static const std::map<std::string, int32_t> kNamed = {
        {"LEFT", 37},    {"UP", 38},     {"RIGHT", 39},   {"DOWN", 40}, {"ENTER", 13},     {"ESCAPE", 27},
        {"SPACE", 32},   {"SHIFT", 16},  {"CONTROL", 17}, {"TAB", 9},   {"BACKSPACE", 8},
    };
    if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9'))) return name[0];
    // F1 gives 112 and F12 gives 123; a lone F has already returned as a letter.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
        int32_t n = 0;
        if (Reader::Number(name.substr(1), n) && n >= 1 && n <= 12) return 111 + n;
    }
    const auto it = kNamed.find(name);
    return it == kNamed.end() ? -1 : it->second;
}

Script Parse(const std::string& text, const std::string& name, const std::filesystem::path& folder)
{
    Reader r;
    // The result can be dropped: a failure stays in out.error, and Finish then makes no events.
    r.Text(text, name, folder);
    r.Finish();
    return std::move(r.out);
}

Script Load(const std::filesystem::path& file)
{
    Reader r;
    r.Read(file);
    r.Finish();
    return std::move(r.out);
}

// The pointer refers into script.sections and is good only while that vector lives unchanged.
// Start 11 with length 5 covers steps 11 to 15.
const Section* SectionAt(const Script& script, int32_t step)
{
    for (const Section& s : script.sections)
        if (step >= s.start && step < s.start + s.length) return &s;
    return nullptr;
}

}  // namespace route

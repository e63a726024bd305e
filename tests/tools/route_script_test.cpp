// The route script reader: sections laid end to end, holds and taps turned into key changes, and
// the faults a route author makes reported with their file and line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "route/route_script.h"

namespace route_script_test {

// Parses route scripts from strings and from files, then compares the sections, the errors and the
// key events they give. Changes flattens the events, in stored order, to text such as "1+13 2-13 "
// (key 13 down at step 1, up at step 2), so one string comparison covers step, direction, key and
// order. Steps in a script count from 0 within their section, while those in the result count from
// 1 over the whole run.
std::string Changes(const route::Script& s)
{
    std::string out;
    for (const route::KeyEvent& e : s.events) out += std::to_string(e.step) + (e.down ? "+" : "-") + std::to_string(e.key) + " ";
    return out;
}

TEST(RouteScript, SectionsFollowOneAnotherAndStepsCountFromTheirStart)
{
    const route::Script s = route::Parse(
        "# the front end\n"
        "section logo 200\n"
        "section title 50   # waits\n"
        "0 ENTER\n"
        "10-12 RIGHT J\n"
        "section stage0 100\n"
        "0-99 D\n");
    ASSERT_EQ(s.error, "");
    ASSERT_EQ(s.sections.size(), 3u);
    // Each start is the previous start plus its length: 1 + 200 = 201, then 201 + 50 = 251; the
    // last step is 251 + 100 - 1 = 350.
    EXPECT_EQ(s.sections[1].start, 201);
    EXPECT_EQ(s.sections[2].start, 251);
    EXPECT_EQ(s.steps, 350);
    // A tap is down for its step alone; a hold is up again the step after its last; D is held to
    // the run's end and released past it.
    EXPECT_EQ(Changes(s), "201+13 202-13 211+39 211+74 214-39 214-74 251+68 351-68 ");
    EXPECT_EQ(route::SectionAt(s, 250)->name, "title");
    EXPECT_EQ(route::SectionAt(s, 251)->name, "stage0");
    // Step 351 carries the final key release but belongs to no section.
    EXPECT_EQ(route::SectionAt(s, 351), nullptr);
}

TEST(RouteScript, KeysOfOneStepChangeUpBeforeDown)
{
    const route::Script s = route::Parse("section a 10\n0-2 LEFT\n3-5 LEFT\n");
    ASSERT_EQ(s.error, "");
    // At step 4 the first hold ends and the second begins; with the order swapped, the release
    // would cancel the new press.
    EXPECT_EQ(Changes(s), "1+37 4-37 4+37 7-37 ");
}

TEST(RouteScript, FaultsNameTheirLine)
{
    // A section of 10 has steps 0 to 9, so 10 is outside it. Blank lines count towards line
    // numbers, and the double hold is reported by run step: 4 in the script is step 5.
    const struct {
        const char* text;
        const char* error;
    } kCases[] = {
        {"0 ENTER\n", "route:1: keys before the first section"},
        {"section a 10\n\n10 ENTER\n", "route:3: steps 10 do not lie in section a"},
        {"section a 10\n5-3 ENTER\n", "route:2: steps 5-3 do not lie in section a"},
        {"section a 10\n1 ENTR\n", "route:2: unknown key \"ENTR\""},
        {"section a 10\n1\n", "route:2: no key after the steps"},
        {"section a 10\nx1 A\n", "route:2: \"x1\" is not a step or a range of steps"},
        {"section a\n", "route:1: a section needs a name and a length of 1 to 10000000 steps"},
        {"section a 0\n", "route:1: a section needs a name and a length of 1 to 10000000 steps"},
        {"section a 10\n0-4 A\n4 A\n", "route: key 65 is held twice at step 5"},
    };
    for (const auto& c : kCases) {
        const route::Script s = route::Parse(c.text);
        EXPECT_EQ(s.error, c.error) << c.text;
        // A fault leaves no events, even when earlier lines were valid, as in the last case.
        EXPECT_TRUE(s.events.empty()) << c.text;
    }
}

TEST(RouteScript, IncludesReadFilesOfTheSameFolder)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "route_script_test";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "main.route") << "section front 5\n0 ENTER\ninclude stage.route\nsection end 1\n";
    std::ofstream(dir / "stage.route") << "section stage 20\n0-19 F1 Z 9\n";
    std::ofstream(dir / "loop.route") << "include loop.route\n";
    const route::Script s = route::Load(dir / "main.route");
    EXPECT_EQ(s.error, "");
    EXPECT_EQ(s.steps, 26);
    // The stage starts at step 6, after the 5 steps of front. Its keys are written F1 Z 9 but come
    // out in ascending key code, and their release falls on step 26, in the next section.
    EXPECT_EQ(Changes(s), "1+13 2-13 6+57 6+90 6+112 26-57 26-90 26-112 ");
    EXPECT_EQ(route::Load(dir / "loop.route").error, "loop.route:1: includes nest too deep");
    EXPECT_NE(route::Load(dir / "none.route").error.find("cannot be read"), std::string::npos);
    std::filesystem::remove_all(dir);
}

}  // namespace route_script_test

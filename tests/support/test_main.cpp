// The main of every test program. Besides GoogleTest's own flags it takes `--source=NAME`, which runs
// only the tests defined in the test source file NAME (for example `--source=array_test.cpp`): CTest
// runs each source file's tests as one entry, one process for the file rather than one per test.
// A filter given as well (`--gtest_filter` or GTEST_FILTER) narrows the file's tests further. A
// source that defines no test is an error, so that a renamed file is not skipped unnoticed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

bool DefinedIn(const char* file, std::string_view source)
{
    const std::string_view path = file ? file : "";
    if (path.size() < source.size() || path.substr(path.size() - source.size()) != source) return false;
    return path.size() == source.size() || path[path.size() - source.size() - 1] == '/';
}

// GoogleTest's pattern syntax: '*' any run of characters, '?' any one character.
bool Matches(std::string_view pattern, std::string_view name)
{
    if (pattern.empty()) return name.empty();
    if (pattern[0] == '*') return Matches(pattern.substr(1), name) || (!name.empty() && Matches(pattern, name.substr(1)));
    return !name.empty() && (pattern[0] == '?' || pattern[0] == name[0]) && Matches(pattern.substr(1), name.substr(1));
}

bool MatchesAny(std::string_view patterns, std::string_view name)
{
    while (true) {
        const size_t end = patterns.find(':');
        if (Matches(patterns.substr(0, end), name)) return true;
        if (end == std::string_view::npos) return false;
        patterns.remove_prefix(end + 1);
    }
}

// A filter "positive-negative" as GoogleTest reads it.
bool Selected(std::string_view filter, std::string_view name)
{
    const size_t dash = filter.find('-');
    const std::string_view positive = dash == std::string_view::npos ? filter : filter.substr(0, dash);
    if (!MatchesAny(positive.empty() ? "*" : positive, name)) return false;
    return dash == std::string_view::npos || !MatchesAny(filter.substr(dash + 1), name);
}

// The filter naming every test of the source file that the given filter selects; empty when none.
std::string FilterForSource(std::string_view source, std::string_view given)
{
    std::string filter;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const testing::TestSuite& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const testing::TestInfo& test = *suite.GetTestInfo(j);
            if (!DefinedIn(test.file(), source)) continue;
            const std::string name = std::string(test.test_suite_name()) + "." + test.name();
            if (!Selected(given, name)) continue;
            if (!filter.empty()) filter += ':';
            filter += name;
        }
    }
    return filter;
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const char* source = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--source=", 9) == 0) {
            source = argv[i] + 9;
        } else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (source) {
        const std::string given = GTEST_FLAG_GET(filter);
        const std::string filter = FilterForSource(source, given);
        if (filter.empty() && given == "*") {
            std::fprintf(stderr, "no test is defined in %s\n", source);
            return 1;
        }
        // No test selected: a filter that matches nothing runs nothing.
        GTEST_FLAG_SET(filter, filter.empty() ? "-*" : filter);
    }
    return RUN_ALL_TESTS();
}

// The file dialogs over the scripted file chooser: the chosen path comes back and becomes usable by
// full path (read after an open dialog, write after a save dialog), a cancel leaves nothing behind,
// the request the chooser gets (filters, cut name, default extension), and the current folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "input/file_dialogs.h"
#include "input/interaction_builtins.h"
#include "platform/file_chooser/scripted/scripted_file_chooser.h"
#include "support/builtin_call.h"
#include "support/files_fixture.h"
#include "support/value_fixtures.h"

namespace file_dialogs_test {

Value S(const std::string& s) { return Value::Str(s.c_str()); }

class FileDialogs : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        FileChooser_Open(FileChooserKind::kScripted);
        Interaction_RegisterBuiltins("", false);
    }
    void TearDown() override
    {
        FileChooser_Close();
        FilesTest::TearDown();
    }
};

TEST_F(FileDialogs, AChosenPathIsReturnedAndPermittedForItsUse)
{
    const std::string picked = (Outside() / "picked.txt").string();
    const std::string target = (Outside() / "out.txt").string();
    // Outside both roots, neither is usable before the dialogs.
    EXPECT_EQ(LoadSave_GetBundlePath(picked.c_str()), "");
    EXPECT_EQ(LoadSave_GetSavePath(target.c_str()), "");

    FileChooserScripted_Answer(picked);
    EXPECT_EQ(Test_Call("get_open_filename", {S("Text files|*.txt"), S("a.txt")}).Text(), picked);
    EXPECT_EQ(LoadSave_GetBundlePath(picked.c_str()), picked);
    EXPECT_EQ(LoadSave_GetSavePath(picked.c_str()), "");  // an open dialog permits reading only

    FileChooserScripted_Answer(target);
    EXPECT_EQ(Test_Call("get_save_filename_ext", {S("Text files|*.txt"), S("out"), S("/tmp"), S("Save")}).Text(), target);
    EXPECT_EQ(LoadSave_GetSavePath(target.c_str()), target);
    const FileChooserRequest& r = FileChooserScripted_LastRequest();
    EXPECT_TRUE(r.save);
    EXPECT_EQ(r.folder, "/tmp");
    EXPECT_EQ(r.title, "Save");
    EXPECT_EQ(r.defaultExtension, "txt");
    ASSERT_EQ(r.filters.size(), 1u);
    EXPECT_EQ(r.filters[0], (std::pair<std::string, std::string>{"Text files", "*.txt"}));
}

TEST_F(FileDialogs, ACancelGivesTheEmptyTextAndPermitsNothing)
{
    const std::string elsewhere = (Outside() / "x.txt").string();
    EXPECT_EQ(Test_Call("get_open_filename_ext", {S(""), S(""), S(""), S("")}).Text(), "");
    EXPECT_EQ(Test_Call("get_save_filename", {S("All|*.*"), S("")}).Text(), "");
    EXPECT_EQ(FileChooserScripted_Runs(), 2);
    EXPECT_EQ(LoadSave_GetBundlePath(elsewhere.c_str()), "");
    EXPECT_EQ(LoadSave_GetSavePath(elsewhere.c_str()), "");
}

TEST_F(FileDialogs, TheCurrentFolderIsKeptAndALongNameIsCut)
{
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    FileChooserScripted_Answer((Outside() / "f").string(), Outside().string());  // the player browses away
    FileDialog_Open("", std::string(300, 'n').c_str(), nullptr, nullptr);
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(after, before);
    EXPECT_EQ(FileChooserScripted_LastRequest().name, std::string(260, 'n'));
    FileDialog_Save("", std::string(259, 'n').c_str(), nullptr, nullptr);
    EXPECT_EQ(FileChooserScripted_LastRequest().name.size(), 259u);
}

TEST(FileDialogExtension, TheTextAfterTheFirstDotPastTheFirstBar)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Text files|*.txt|All files|*.*", "txt"},
        {"Images|*.png", "png"},
        {"Anything|*", ""},
        {"No bar at all.txt", ""},
        {"", ""},
    };
    for (const auto& [filter, extension] : cases) EXPECT_EQ(FileDialog_DefaultExtension(filter), extension) << filter;
}

}  // namespace file_dialogs_test

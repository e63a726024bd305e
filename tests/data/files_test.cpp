// The save area and the bundle: name mapping and the sandbox, ini files through their built-ins,
// text and binary file handles, and the file-system built-ins.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/ini_builtins.h"
#include "support/file_user.h"
#include "support/files_fixture.h"

namespace files_test {

namespace fs = std::filesystem;

// ---- mapping and the sandbox ---------------------------------------------------------------------

TEST_F(FilesTest, RelativeNamesLandInTheRoots)
{
    // Neither file exists yet: these calls work out where a name would lie and do not need
    // anything to be there.
    EXPECT_EQ(LoadSave_GetBundlePath("scores.txt"), (Bundle() / "scores.txt").string());
    EXPECT_EQ(LoadSave_GetSavePath("scores.txt"), (Save() / "scores.txt").string());
    // A backslash counts as a folder separator, as in names written for Windows.
    EXPECT_EQ(LoadSave_GetSavePath("sub\\a.txt"), (Save() / "sub" / "a.txt").string());
    // A full path that already lies in the save area is returned as it is.
    EXPECT_EQ(LoadSave_GetSavePath((Save() / "x.bin").c_str()), (Save() / "x.bin").string());
    // A full path into the bundle is written to the save area.
    EXPECT_EQ(LoadSave_GetSavePath((Bundle() / "x.bin").c_str()), (Save() / "x.bin").string());
    // An empty or null name gives an empty path, the same answer as a refused one, so callers have
    // a single value to test.
    EXPECT_EQ(LoadSave_GetSavePath(""), "");
    EXPECT_EQ(LoadSave_GetBundlePath(nullptr), "");

    // The test does not make the folder sub; the write has to do that itself.
    ASSERT_TRUE(LoadSave_WriteSaveFile("sub/a.txt", "hi", 2));
    EXPECT_EQ(Get(Save() / "sub" / "a.txt"), "hi");
}

// Nothing leaves the two folders: "..", absolute paths elsewhere and a symbolic link pointing out
// are refused with a console line, unless the sandbox is off or the user picked the path.
TEST_F(FilesTest, NothingEscapesTheRoots)
{
    Put(Outside() / "secret.txt", "secret");
    Put(Bundle() / "in.txt", "in");
    // Creating a link does not create the folder it goes into, so the save area must exist first.
    fs::create_directories(Save());
    // One link stands for a file and sits in the save area, the other stands for a folder and sits
    // in the bundle. That placing decides which names the loops below can expect to be refused by
    // which root.
    fs::create_symlink(Outside() / "secret.txt", Save() / "link.txt");
    fs::create_symlink(Outside(), Bundle() / "out");
    const std::string absolute = (Outside() / "secret.txt").string();
    const std::string dotdot = (Bundle() / ".." / "secret.txt").string();

    ConsoleCapture console(OutputConsole);
    for (const char* name : {absolute.c_str(), dotdot.c_str(), "link.txt", "out/secret.txt", "/etc/passwd"}) {
        // In the bundle there is no link.txt, so there the name is just a missing file inside the
        // root and gets a normal path. The link lies in the save area, where the built-ins below
        // and the save path refuse it.
        if (std::string(name) != "link.txt") {
            EXPECT_EQ(LoadSave_GetBundlePath(name), "") << name;
        }
        EXPECT_EQ(Say("file_exists", {T(name)}), "false") << name;
        EXPECT_EQ(Say("file_text_open_read", {T(name)}), "-1") << name;
    }
    // The name out/secret.txt is left out, because the link called out exists in the bundle and
    // not in the save area.
    for (const char* name : {absolute.c_str(), dotdot.c_str(), "link.txt", "/etc/passwd"})
        EXPECT_EQ(LoadSave_GetSavePath(name), "") << name;
    // Writing through the link would change the file it points to, so the write must fail and the
    // outside content stay as it was.
    EXPECT_FALSE(LoadSave_WriteSaveFile("link.txt", "x", 1));
    EXPECT_EQ(Get(Outside() / "secret.txt"), "secret");
    EXPECT_NE(console.text().find("Error! not allowing file operation with filename"), std::string::npos);
    // An ordinary name still works after all the refusals.
    EXPECT_EQ(Say("file_exists", {T("in.txt")}), "true");

    // Lists this one file for writing, with false because it is not a folder; its path is then
    // returned unchanged.
    FileAccess_AddPath(FileAccessList::kWrite, absolute.c_str(), false);
    EXPECT_EQ(LoadSave_GetSavePath(absolute.c_str()), absolute);
    // With the sandbox off, the name that was refused above is mapped like any other, and the link
    // in it is left as written.
    LoadSave_SetSandboxOffQuery([] { return true; });
    EXPECT_EQ(LoadSave_GetBundlePath("out/secret.txt"), (Bundle() / "out" / "secret.txt").string());
}

// The real places of the roots are taken when the roots are set: a link named as the bundle that
// is turned elsewhere afterwards does not widen it, and roots set again are taken anew.
TEST_F(FilesTest, RootsAreResolvedWhenSet)
{
    Put(Outside() / "secret.txt", "secret");
    Put(Bundle() / "in.txt", "in");
    // The link current leads to the bundle, and the game is then set through it, so the path of
    // the root and its real place differ.
    fs::create_symlink(Bundle(), Outside() / "current");
    LoadSave_SetGame((Outside() / "current" / "data.win").c_str(), "game");
    const std::string in = (Outside() / "current" / "in.txt").string();
    const std::string secret = (Outside() / "current" / "secret.txt").string();
    // The path is accepted because it really lies in the bundle, yet it comes back spelled through
    // the link, as it was given.
    EXPECT_EQ(LoadSave_GetBundlePath(in.c_str()), in);

    fs::remove(Outside() / "current");
    // The same link now leads to the outside folder, where secret.txt lies. The path still starts
    // like the root but no longer ends up in the real folder noted when the game was set, so it is
    // refused.
    fs::create_symlink(Outside(), Outside() / "current");
    ConsoleCapture console(OutputConsole);
    EXPECT_EQ(LoadSave_GetBundlePath(secret.c_str()), "");
    EXPECT_NE(console.text().find("Error! not allowing file operation with filename"), std::string::npos);

    // Setting the game again resolves the link afresh. The outside folder is now the root, and the
    // path refused a moment ago is allowed.
    LoadSave_SetGame((Outside() / "current" / "data.win").c_str(), "game");
    EXPECT_EQ(LoadSave_GetBundlePath(secret.c_str()), secret);
}

TEST_F(FilesTest, PermittedPathEntries)
{
    // The last argument tells a folder entry, which covers what lies below it, from an entry for a
    // single file.
    FileAccess_AddPath(FileAccessList::kRead, "/data", true);
    FileAccess_AddPath(FileAccessList::kRead, "/Pick/File.TXT", false);
    EXPECT_TRUE(FileAccess_IsListed(FileAccessList::kRead, "/data/x.bin"));
    EXPECT_FALSE(FileAccess_IsListed(FileAccessList::kRead, "/database.bin"));  // whole folder names
    // Folder entries are matched with regard to case, while the file entry on the next line
    // matches /pick/file.txt although it was added with capitals.
    EXPECT_FALSE(FileAccess_IsListed(FileAccessList::kRead, "/Data/x.bin"));
    EXPECT_TRUE(FileAccess_IsListed(FileAccessList::kRead, "/pick/file.txt"));
    // A listed file is not a listed folder, so this narrower question is answered with false for
    // the same path.
    EXPECT_FALSE(FileAccess_IsUnderListedFolder(FileAccessList::kRead, "/pick/file.txt"));
    // Reading and writing have separate lists; an entry in one gives nothing in the other.
    EXPECT_FALSE(FileAccess_IsListed(FileAccessList::kWrite, "/data/x.bin"));
}

// ---- ini files -----------------------------------------------------------------------------------

TEST_F(FilesTest, IniConfigurationRoundTrips)
{
    Ini_Open("Orvandel.cfg");
    Ini_WriteReal("KEYS", "UP", 87);
    // Closing returns the text it wrote. A real is stored as quoted text with six decimals, and
    // lines end in CR LF on every platform.
    EXPECT_EQ(Say("ini_close"), "\"[KEYS]\r\nUP=\"87.000000\"\r\n\"");
    EXPECT_EQ(Get(Save() / "Orvandel.cfg"), "[KEYS]\r\nUP=\"87.000000\"\r\n");

    Ini_Open("Orvandel.cfg");
    EXPECT_EQ(Ini_ReadReal("KEYS", "UP", 0), 87);
    EXPECT_EQ(Say("ini_read_string", {T("KEYS"), T("UP"), T("")}), "\"87.000000\"");
    // The key is missing, so the default comes back, turned into a string because this is the
    // string reader.
    EXPECT_EQ(Say("ini_read_string", {T("KEYS"), T("DOWN"), N(5)}), "\"5\"");
    // Adds a new section and a new key to a file that was read from disk; the reads after the next
    // opening check that UP was kept beside them.
    Call("ini_write_string", {T("PADS"), T("A"), T("x y")});
    Call("ini_write_real", {T("KEYS"), T("DOWN"), N(40)});
    Call("ini_close");
    Ini_Open("Orvandel.cfg");
    EXPECT_EQ(Ini_ReadReal("KEYS", "UP", 0), 87);
    EXPECT_EQ(Ini_ReadReal("KEYS", "DOWN", 0), 40);
    EXPECT_EQ(Say("ini_read_string", {T("PADS"), T("A"), T("")}), "\"x y\"");
    EXPECT_EQ(Say("ini_key_exists", {T("PADS"), T("B")}), "false");
    Call("ini_close");
}

TEST_F(FilesTest, IniMissingFileCreatesNothingAndBundleCopiesStay)
{
    // Opening a missing file is not an error. Reads give their defaults, and closing without a
    // change returns an empty text and leaves the folder untouched.
    Call("ini_open", {T("none.ini")});
    EXPECT_EQ(Ini_ReadReal("A", "b", 3), 3);
    EXPECT_EQ(Say("ini_close"), "\"\"");
    EXPECT_FALSE(fs::exists(Save() / "none.ini"));

    // The file is read from the bundle but written to the save area. Opened again under the same
    // name, the save copy is found first, which is why k reads as 2 while the bundle still says 1.
    Put(Bundle() / "b.ini", "[S]\r\nk=1\r\n");
    Ini_Open("b.ini");
    Ini_WriteReal("S", "k", 2);
    Call("ini_close");
    EXPECT_EQ(Get(Bundle() / "b.ini"), "[S]\r\nk=1\r\n");
    Ini_Open("b.ini");
    EXPECT_EQ(Ini_ReadReal("S", "k", 0), 2);
    Call("ini_close");

    // The flush command writes at once and stores no section.
    Ini_Open("f.ini");
    Call("ini_write_string", {T("S"), T("k"), T("v")});
    Call("ini_write_string", {T("SYSTEM_COMMAND"), T("INI_FILE_FLUSH"), T("NOW")});
    // The file is complete before ini_close is called, which shows that the flush wrote it.
    EXPECT_EQ(Get(Save() / "f.ini"), "[S]\r\nk=\"v\"\r\n");
    EXPECT_EQ(Say("ini_section_exists", {T("SYSTEM_COMMAND")}), "false");
    Call("ini_close");
}

// A close that cannot write keeps the old file, leaves no temporary file and says so.
TEST_F(FilesTest, IniFailedWriteKeepsTheOldFile)
{
    Put(Save() / "cfg.ini", "[A]\r\nk=\"1\"\r\n");
    // The folder inside keeps dir.ini from being empty, so a plain remove could not clear the way
    // for the new file either.
    fs::create_directories(Save() / "dir.ini" / "inner");
    ConsoleCapture console(ErrorConsole);
    Ini_Open("dir.ini");  // a folder stands where the file would go
    Ini_WriteReal("A", "k", 2);
    Call("ini_close");
    EXPECT_NE(console.text().find("Unable to write file"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(Save() / "dir.ini" / "inner"));
    int entries = 0;
    // Counts entries other than the two the test made; a temporary file left behind by the failed
    // write would show up here.
    for (const auto& e : fs::directory_iterator(Save())) entries += e.path().filename() != "cfg.ini" && e.path().filename() != "dir.ini";
    EXPECT_EQ(entries, 0);
    EXPECT_EQ(Get(Save() / "cfg.ini"), "[A]\r\nk=\"1\"\r\n");
}

// A file of the save area that cannot be read opens empty and is never written over: a change made
// without its content would lose what it holds.
TEST_F(FilesTest, IniThatCouldNotBeReadIsNeverReplaced)
{
    const std::string held = "[KEYS]\r\nUP=\"38\"\r\n[PADS]\r\nJUMP=\"32772\"\r\n";
    Put(Save() / "cfg.ini", held);
    OrdinaryFileUser::OpenWay(Save());
    // Takes away all permissions, so the file can be seen but not opened. On POSIX these bits do
    // not stop root, so the reading below is done as an ordinary user.
    fs::permissions(Save() / "cfg.ini", fs::perms::none);
    ConsoleCapture console(ErrorConsole);
    {
        OrdinaryFileUser user;
        Ini_Open("cfg.ini");
        // The file holds 38, but the default 87 comes back, since nothing could be read from it.
        EXPECT_EQ(Ini_ReadReal("KEYS", "UP", 87), 87);
        // Makes the open ini differ from the file, so that closing has a reason to write.
        Ini_WriteReal("KEYS", "UP", 40);
        EXPECT_EQ(Say("ini_close"), "\"[KEYS]\r\nUP=\"40.000000\"\r\n\"") << "the text as written, all the same";
    }
    EXPECT_NE(console.text().find("Unable to read file"), std::string::npos) << console.text();
    EXPECT_NE(console.text().find("Not writing"), std::string::npos) << console.text();
    // Gives the right to read back, as Get could not compare the content otherwise.
    fs::permissions(Save() / "cfg.ini", fs::perms::owner_read);
    EXPECT_EQ(Get(Save() / "cfg.ini"), held);
}

TEST_F(FilesTest, IniWithoutAnOpenFileReports)
{
    // No ini is open here. Reading returns the default, writing and deleting do nothing, and the
    // three operations have their own messages.
    ErrorScope shown(false);
    EXPECT_EQ(Ini_ReadReal("A", "b", 7), 7);
    EXPECT_NE(shown.Take().find("Trying to read from undefined INI file"), std::string::npos);
    Ini_WriteReal("A", "b", 1);
    EXPECT_NE(shown.Take().find("Trying to write to undefined INI file"), std::string::npos);
    Call("ini_key_delete", {T("A"), T("b")});
    EXPECT_NE(shown.Take().find("Trying to change undefined INI file"), std::string::npos);
}

// ---- text and binary files -----------------------------------------------------------------------

TEST_F(FilesTest, TextFilesWriteAndReadLines)
{
    const Value f = Call("file_text_open_write", {T("notes/a.txt")});
    ASSERT_EQ(Show(f), "1");
    // Line ends are made uniform on writing: the bare LF after x becomes CR LF, and the CR LF
    // after y is not doubled.
    Call("file_text_write_string", {f, T("x\ny\r\nz")});
    Call("file_text_writeln", {f});
    // The number is followed by a space in the file, which keeps it apart from the text written
    // next.
    Call("file_text_write_real", {f, N(0.5)});
    Call("file_text_write_string", {f, T("\xc3\xa9t\xc3\xa9")});
    Call("file_text_close", {f});
    EXPECT_EQ(Get(Save() / "notes" / "a.txt"), "x\r\ny\r\nz\r\n0.5 \xc3\xa9t\xc3\xa9");

    const Value r = Call("file_text_open_read", {T("notes/a.txt")});
    // Reading a string stops in front of the line end and leaves it there, so the next readln
    // returns just the break, whereas readln at the start of a line returns the line with its
    // break. Reading a real stops after 0.5, so the space is still part of the next string. At the
    // end of the file readln gives an empty string.
    RunSteps({
        {"file_text_read_string", {r}, "\"x\""},
        {"file_text_eoln", {r}, "true"},
        {"file_text_readln", {r}, "\"\r\n\""},
        {"file_text_readln", {r}, "\"y\r\n\""},
        {"file_text_read_string", {r}, "\"z\""},
        {"file_text_readln", {r}, "\"\r\n\""},
        {"file_text_read_real", {r}, "0.5"},
        {"file_text_eof", {r}, "false"},
        {"file_text_read_string", {r}, "\" \xc3\xa9t\xc3\xa9\""},
        {"file_text_eof", {r}, "true"},
        {"file_text_readln", {r}, "\"\""},
    });
    Call("file_text_close", {r});

    // LF-only lines, a byte-order mark, and numbers followed by text.
    Put(Bundle() / "b.txt",
        "\xEF\xBB\xBF"
        "ab\n12abc\n");
    const Value b = Call("file_text_open_read", {T("b.txt")});
    // The byte-order mark is skipped, as the first string is plain "ab". A lone LF is returned as
    // it stands and not widened to CR LF. The number stops at the first character that cannot
    // belong to it, leaving "abc" to be read.
    RunSteps({
        {"file_text_read_string", {b}, "\"ab\""},
        {"file_text_readln", {b}, "\"\n\""},
        {"file_text_read_real", {b}, "12"},
        {"file_text_read_string", {b}, "\"abc\""},
    });
    Call("file_text_close", {b});

    // Appending to a bundle file writes a save-area copy.
    const Value a = Call("file_text_open_append", {T("b.txt")});
    Call("file_text_write_string", {a, T("end")});
    Call("file_text_close", {a});
    EXPECT_EQ(Get(Bundle() / "b.txt"),
              "\xEF\xBB\xBF"
              "ab\n12abc\n");
    // The copied part is byte for byte the bundle's, with the mark and the LF ends kept; "end"
    // follows it directly.
    EXPECT_EQ(Get(Save() / "b.txt"),
              "\xEF\xBB\xBF"
              "ab\n12abc\nend");

    // A string can be read through a handle like a file, with nothing on disk.
    const Value s = Call("file_text_open_from_string", {T("q\r\nw")});
    EXPECT_EQ(Say("file_text_readln", {s}), "\"q\r\n\"");
    Call("file_text_close", {s});
    EXPECT_EQ(Say("file_text_open_read", {T("missing.txt")}), "-1");
}

TEST_F(FilesTest, BinaryFilesByPosition)
{
    // Mode 1 opens for writing, mode 0 for reading and mode 2 for both.
    const Value f = Call("file_bin_open", {T("d.bin"), N(1)});
    for (int b : {1, 2, 3}) Call("file_bin_write_byte", {f, N(b)});
    EXPECT_EQ(Say("file_bin_size", {f}), "3");
    // Seeks beyond the three bytes written so far. The gap is filled with zeros once a byte is
    // written at position 10, which makes the file 11 bytes long.
    Call("file_bin_seek", {f, N(10)});
    // Only the low byte is stored: 0x1FF is 511, and 511 % 256 is 255.
    Call("file_bin_write_byte", {f, N(0x1FF)});
    EXPECT_EQ(Say("file_bin_position", {f}), "11");
    Call("file_bin_close", {f});
    // The length is given because the content has zero bytes in it, at which a plain C string
    // would end.
    EXPECT_EQ(Get(Save() / "d.bin"), std::string("\x01\x02\x03\0\0\0\0\0\0\0\xFF", 11));

    const Value r = Call("file_bin_open", {T("d.bin"), N(0)});
    Call("file_bin_seek", {r, N(10)});
    EXPECT_EQ(Say("file_bin_read_byte", {r}), "255");
    {
        ErrorScope shown(false);
        // The read before took the last byte, so this one is past the end: it reports an error and
        // returns 0, a value that a real byte could have as well.
        EXPECT_EQ(Say("file_bin_read_byte", {r}), "0");
        EXPECT_NE(shown.Take().find("Error reading byte."), std::string::npos);
        Call("file_bin_close", {N(31)});
        EXPECT_NE(shown.Take().find("Trying to close unopened file."), std::string::npos);
    }
    Call("file_bin_close", {r});

    // Mode 2 closed without writing keeps the content.
    const Value rw = Call("file_bin_open", {T("d.bin"), N(2)});
    Call("file_bin_close", {rw});
    // All 11 bytes are still there, so mode 2 does not empty the file on opening as a file opened
    // for writing would be.
    EXPECT_EQ(Get(Save() / "d.bin").size(), 11u);
    EXPECT_EQ(Say("file_bin_open", {T("nothing.bin"), N(0)}), "-1");
}

TEST_F(FilesTest, ThirtyOneHandlesPerTable)
{
    // Handles run from 1 to 31. Text and binary files have separate tables, so the second loop
    // gets the same numbers again while the first 31 are still open.
    for (int i = 1; i <= 31; ++i) ASSERT_EQ(Say("file_text_open_from_string", {T("x")}), std::to_string(i));
    for (int i = 1; i <= 31; ++i) ASSERT_EQ(Say("file_bin_open", {T("h.bin"), N(1)}), std::to_string(i));
    ErrorScope shown(false);
    // The 32nd request in a table fails with -1 and a message and does not disturb the handles
    // already given out.
    EXPECT_EQ(Say("file_text_open_from_string", {T("x")}), "-1");
    EXPECT_NE(shown.Take().find("Cannot open another file (maximum exceeded)."), std::string::npos);
    EXPECT_EQ(Say("file_bin_open", {T("h.bin"), N(1)}), "-1");
    EXPECT_NE(shown.Take().find("Cannot open another file (maximum exceeded)."), std::string::npos);
}

// ---- file-system built-ins -----------------------------------------------------------------------

TEST_F(FilesTest, ExistsDeleteRenameCopy)
{
    Put(Bundle() / "only_bundle.txt", "b");
    Put(Save() / "s.txt", "s");
    // Looking and copying may use the bundle, but deleting and renaming work on the save area
    // alone: a file that exists just in the bundle is found, yet cannot be removed or renamed.
    // Copying creates the folder copies and returns 0, or -1 when the source is missing.
    RunSteps({
        {"file_exists", {T("only_bundle.txt")}, "true"},
        {"file_delete", {T("only_bundle.txt")}, "false"},
        {"file_rename", {T("only_bundle.txt"), T("r.txt")}, "undefined"},
        {"file_copy", {T("only_bundle.txt"), T("copies/c.txt")}, "0"},
        {"file_copy", {T("missing.txt"), T("m.txt")}, "-1"},
        {"file_rename", {T("s.txt"), T("t.txt")}, "true"},
        {"file_exists", {T("s.txt")}, "false"},
        {"file_delete", {T("t.txt")}, "true"},
        {"file_exists", {T("t.txt")}, "false"},
    });
    EXPECT_EQ(Get(Bundle() / "only_bundle.txt"), "b");
    EXPECT_EQ(Get(Save() / "copies" / "c.txt"), "b");
    EXPECT_FALSE(fs::exists(Save() / "r.txt"));
}

TEST_F(FilesTest, FoldersAndSearches)
{
    // Missing parents are created along the way, and creating a folder that already exists counts
    // as success.
    RunSteps({
        {"directory_create", {T("a/b/c")}, "true"},
        {"directory_create", {T("a/b/c")}, "true"},
        {"directory_exists", {T("a/b")}, "true"},
        {"directory_exists", {T("zz")}, "false"},
    });
    Put(Save() / "a" / "b" / "c" / "f.txt", "x");
    // The folder is removed with everything below it, including the file just put there.
    Call("directory_destroy", {T("a")});
    EXPECT_FALSE(fs::exists(Save() / "a"));

    // The files are set so that one name lies in both roots, one is hidden by its leading dot, one
    // has its extension in capitals and one is really a folder.
    Put(Save() / "one.txt", "1");
    Put(Save() / ".hidden.txt", "h");
    Put(Bundle() / "one.txt", "1");
    Put(Bundle() / "two.TXT", "2");
    fs::create_directories(Save() / "dir.txt");
    // Walks a search to its end, which is marked by an empty string, and closes it so that the
    // next search starts anew.
    auto list = [&](double attributes) {
        std::string names;
        for (Value v = Call("file_find_first", {T("*.txt"), N(attributes)}); Show(v) != "\"\""; v = Call("file_find_next"))
            names += Show(v) + " ";
        Call("file_find_close");
        return names;
    };
    // The order in which a folder is listed is not fixed, so names are sorted before comparing.
    // Splitting at spaces works because none of the names contains one.
    auto sorted = [](std::string s) {
        std::vector<std::string> parts;
        for (size_t at = 0; (at = s.find(' ')) != std::string::npos; s.erase(0, at + 1)) parts.push_back(s.substr(0, at));
        std::sort(parts.begin(), parts.end());
        std::string out;
        for (const auto& p : parts) out += p + " ";
        return out;
    };
    // With no attributes asked for, ordinary and hidden files are listed but no folders. one.txt
    // appears once although both roots have it, and two.TXT matches *.txt regardless of case.
    EXPECT_EQ(sorted(list(0)), "\".hidden.txt\" \"one.txt\" \"two.TXT\" ");
    // Attribute 16 adds folders to the list, while attribute 2, below, narrows it to hidden files.
    EXPECT_EQ(sorted(list(16)), "\".hidden.txt\" \"dir.txt\" \"one.txt\" \"two.TXT\" ");
    EXPECT_EQ(list(2), "\".hidden.txt\" ");
    EXPECT_EQ(Say("file_find_next"), "\"\"");
    // The mask asks for 16 and 2 together, and the answer holds just the bits the entry has: it is
    // a folder but not hidden.
    EXPECT_EQ(Say("file_attributes", {T("dir.txt"), N(16 + 2)}), "16");
}

TEST_F(FilesTest, PathPieces)
{
    Put(Save() / "save.dat", "x");
    // The extension starts at the last dot of the whole text, even when that dot is in a folder
    // name, hence ".d\file". When an extension is replaced, the new one is used as given, so
    // "a.png" with "txt" becomes "atxt"; a name without one gets a dot if it needs it.
    RunSteps({
        {"filename_name", {T("C:\\a\\b.txt")}, "\"b.txt\""},
        {"filename_path", {T("C:\\a\\b.txt")}, "\"C:\\a\\\""},
        {"filename_dir", {T("C:\\a\\b.txt")}, "\"C:\\a\""},
        {"filename_ext", {T("C:\\dir.d\\file")}, "\".d\\file\""},
        {"filename_ext", {T("noext")}, "\"\""},
        {"filename_change_ext", {T("a.png"), T(".txt")}, "\"a.txt\""},
        {"filename_change_ext", {T("a.png"), T("txt")}, "\"atxt\""},
        {"filename_change_ext", {T("a"), T("txt")}, "\"a.txt\""},
        {"filename_change_ext", {T("a"), T(".txt")}, "\"a.txt\""},
        {"filename_drive", {T("C:\\a")}, "\"C:\""},
        {"filename_path", {T("")}, "\"\""},
        {"parameter_string", {N(-1)}, "\"\""},
        {"parameter_count", {}, "0"},
    });
    // A bare name that exists in the save area is answered with the full folder it was found in,
    // ending in a slash.
    EXPECT_EQ(Say("filename_path", {T("save.dat")}), "\"" + Save().string() + "/\"");
    // The value holds a two-byte UTF-8 character to show that it passes through unchanged. After
    // unsetenv the same variable reads as an empty string, with no error.
    setenv("ORV_FILES_TEST", "v\xc3\xa9", 1);
    EXPECT_EQ(Say("environment_get_variable", {T("ORV_FILES_TEST")}), "\"v\xc3\xa9\"");
    unsetenv("ORV_FILES_TEST");
    EXPECT_EQ(Say("environment_get_variable", {T("ORV_FILES_TEST")}), "\"\"");
}

}  // namespace files_test

#pragma once
// The file dialogs behind get_open_filename(_ext) and get_save_filename(_ext), over the file
// chooser (platform/file_chooser/file_chooser.h).
//
// The filter is "description|patterns|description|patterns..." ("Text files|*.txt|All files|*.*");
// the default name is cut to 260 bytes; the current folder is the same afterwards whatever the
// player did. A chosen path is put on the permitted read list (open) or write list (save) as a file
// entry, so that the file built-ins may then use it by its full path. Main thread only.
#include <optional>
#include <string>

// Null folder or title: none given.
std::optional<std::string> FileDialog_Open(const char* filter, const char* name, const char* folder, const char* title);
std::optional<std::string> FileDialog_Save(const char* filter, const char* name, const char* folder, const char* title);

// The save dialog's default extension: the text after the first "." that follows the first "|",
// up to the next "|" ("Text files|*.txt|All files|*.*" gives "txt"); "" when there is none.
std::string FileDialog_DefaultExtension(const char* filter);

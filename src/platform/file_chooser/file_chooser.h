#pragma once
// The file chooser: the player picks a file to open or a name to save under. Back ends: the
// desktop's chooser (zenity, started with an argument vector, never through a shell; cancelled when
// it is not installed or there is no display), a null one that always cancels, and a scripted one
// for tests (platform/file_chooser/scripted/scripted_file_chooser.h). A chooser runs modally: the
// caller waits until the player has chosen. Main thread only.
#include <optional>
#include <string>
#include <utility>
#include <vector>

enum class FileChooserKind { kNull, kDesktop, kScripted };

struct FileChooserRequest {
    bool save = false;  // a name to save under (the chooser asks before overwriting) or a file to open
    std::vector<std::pair<std::string, std::string>> filters;  // (description, patterns such as "*.png;*.jpg")
    std::string name;              // the proposed file name; may be empty
    std::string folder;            // where the chooser starts; empty: the current folder
    std::string title;             // empty: the chooser's own
    std::string defaultExtension;  // save: added by the chooser to a name typed without one
};

// Opens the back end (closing the one open); the kind opened.
FileChooserKind FileChooser_Open(FileChooserKind wanted);
void FileChooser_Close();
// The chosen path, or nothing when the player cancelled (or no chooser is open).
std::optional<std::string> FileChooser_Run(const FileChooserRequest& request);

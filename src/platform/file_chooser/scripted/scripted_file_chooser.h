#pragma once
// The scripted file chooser (FileChooserKind::kScripted): each run takes the next queued answer (a
// path, or cancel when none is queued) and records the request it was given. An answer may also
// move the current folder while the chooser runs, as browsing in a real one can.
#include <optional>
#include <string>

#include "platform/file_chooser/file_chooser.h"

void FileChooserScripted_Answer(std::optional<std::string> path, std::string browseTo = "");
// The last request run, and how many runs there were since the back end was opened.
const FileChooserRequest& FileChooserScripted_LastRequest();
int FileChooserScripted_Runs();

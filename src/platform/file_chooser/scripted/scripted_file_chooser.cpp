// The scripted file chooser.
#include "platform/file_chooser/scripted/scripted_file_chooser.h"

#include <unistd.h>

#include <deque>

#include "platform/file_chooser/backend.h"

namespace {

// Plays the player's part for tests: answers queued in advance are handed out first in, first out,
// and a run with an empty queue counts as a cancel. The queue, the last request and the run count
// live in one global state, so the free functions can reach them without the back end object.
// Creating the back end resets that state, so answers must be queued after it.
struct Answer {
    std::optional<std::string> path;
    std::string browseTo;
};

struct ScriptedState {
    std::deque<Answer> answers;
    FileChooserRequest last;
    int runs = 0;
};
ScriptedState g_scripted;

class ScriptedFileChooser final : public FileChooserBackend {
public:
    ScriptedFileChooser() { g_scripted = ScriptedState{}; }
    FileChooserKind Kind() const override { return FileChooserKind::kScripted; }
    std::optional<std::string> Run(const FileChooserRequest& request) override
    {
        g_scripted.last = request;
        ++g_scripted.runs;
        if (g_scripted.answers.empty()) return std::nullopt;
        Answer a = std::move(g_scripted.answers.front());
        g_scripted.answers.pop_front();
        // The answer has already left the queue, so a folder that cannot be entered uses it up and
        // reads as a cancel.
        if (!a.browseTo.empty() && chdir(a.browseTo.c_str()) != 0) return std::nullopt;
        return a.path;
    }
};

}  // namespace

std::unique_ptr<FileChooserBackend> FileChooserBackend_CreateScripted() { return std::make_unique<ScriptedFileChooser>(); }

void FileChooserScripted_Answer(std::optional<std::string> path, std::string browseTo)
{
    g_scripted.answers.push_back({std::move(path), std::move(browseTo)});
}

const FileChooserRequest& FileChooserScripted_LastRequest() { return g_scripted.last; }
int FileChooserScripted_Runs() { return g_scripted.runs; }

// The desktop's file chooser: zenity's file selection, started with an argument vector (never
// through a shell) and its answer read from its standard output. Without a display, or when zenity
// is not installed or fails, the run counts as cancelled.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/file_chooser/backend.h"

extern char** environ;

namespace {

bool HasDisplay() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

std::vector<std::string> Arguments(const FileChooserRequest& r)
{
    std::vector<std::string> args = {"zenity", "--file-selection"};
    if (r.save) args.insert(args.end(), {"--save", "--confirm-overwrite"});
    if (!r.title.empty()) args.push_back("--title=" + r.title);
    std::string start = r.folder;
    if (!start.empty() && start.back() != '/') start += '/';
    if (!start.empty() || !r.name.empty()) args.push_back("--filename=" + start + r.name);
    for (const auto& [description, patterns] : r.filters) {
        std::string spaced = patterns;  // zenity separates the patterns with blanks
        for (char& c : spaced)
            if (c == ';') c = ' ';
        args.push_back("--file-filter=" + description + " | " + spaced);
    }
    return args;
}

// Runs the program, collecting its standard output; false when it could not start or did not
// end with status 0.
bool RunCollecting(const std::vector<std::string>& args, std::string* out)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    const int rc = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (rc == 0) {
        char chunk[4096];
        for (ssize_t n; (n = read(pipeEnds[0], chunk, sizeof chunk)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            out->append(chunk, static_cast<size_t>(n));
        }
    }
    close(pipeEnds[0]);
    if (rc != 0) return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class DesktopFileChooser final : public FileChooserBackend {
public:
    FileChooserKind Kind() const override { return FileChooserKind::kDesktop; }
    std::optional<std::string> Run(const FileChooserRequest& request) override
    {
        std::string out;
        if (!HasDisplay() || !RunCollecting(Arguments(request), &out)) return std::nullopt;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        if (out.empty()) return std::nullopt;
        // zenity leaves the extension to the player: a saved name typed without one gets the default.
        const size_t slash = out.rfind('/');
        const std::string leaf = out.substr(slash == std::string::npos ? 0 : slash + 1);
        const std::string& extension = request.defaultExtension;
        if (request.save && !extension.empty() && extension.find_first_of("*?") == std::string::npos && leaf.find('.') == std::string::npos)
            out += "." + extension;
        return out;
    }
};

}  // namespace

std::unique_ptr<FileChooserBackend> FileChooserBackend_CreateDesktop() { return std::make_unique<DesktopFileChooser>(); }

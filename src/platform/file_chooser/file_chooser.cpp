// The file chooser's front: back-end choice and the forwarding routine. The null back end is no
// back end at all: every run is cancelled.
#include "platform/file_chooser/file_chooser.h"

#include "platform/file_chooser/backend.h"

namespace {

std::unique_ptr<FileChooserBackend>& Backend()
{
    static std::unique_ptr<FileChooserBackend> backend;
    return backend;
}

}  // namespace

FileChooserKind FileChooser_Open(FileChooserKind wanted)
{
    std::unique_ptr<FileChooserBackend>& b = Backend();
    b.reset();
    if (wanted == FileChooserKind::kDesktop) b = FileChooserBackend_CreateDesktop();
    else if (wanted == FileChooserKind::kScripted) b = FileChooserBackend_CreateScripted();
    return b ? b->Kind() : FileChooserKind::kNull;
}

void FileChooser_Close() { Backend().reset(); }

std::optional<std::string> FileChooser_Run(const FileChooserRequest& request)
{
    return Backend() ? Backend()->Run(request) : std::nullopt;
}

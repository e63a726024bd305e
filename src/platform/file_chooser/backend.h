#pragma once
// The contract between the file chooser's front (file_chooser.cpp) and its back ends. Private to
// src/platform.
#include <memory>

#include "platform/file_chooser/file_chooser.h"

class FileChooserBackend {
public:
    virtual ~FileChooserBackend() = default;
    virtual FileChooserKind Kind() const = 0;
    virtual std::optional<std::string> Run(const FileChooserRequest& request) = 0;
};

std::unique_ptr<FileChooserBackend> FileChooserBackend_CreateDesktop();
std::unique_ptr<FileChooserBackend> FileChooserBackend_CreateScripted();

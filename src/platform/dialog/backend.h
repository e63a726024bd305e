#pragma once
// The contract between the dialogs' front (dialog.cpp) and its back ends. Private to src/platform.
#include <memory>

#include "platform/dialog/dialog.h"

class DialogBackend {
public:
    virtual ~DialogBackend() = default;
    virtual DialogBackendKind Kind() const = 0;
    virtual DialogAnswer Run(const DialogRequest& request) = 0;
    virtual void Show(const DialogRequest& request) = 0;
    virtual std::optional<DialogAnswer> Poll() = 0;
};

std::unique_ptr<DialogBackend> DialogBackend_CreateSdl();
std::unique_ptr<DialogBackend> DialogBackend_CreateScripted();

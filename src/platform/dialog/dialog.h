#pragma once
// The dialogs that ask the player something: a message, a Yes/No question, a text entry and a
// login (user name and password). Modal ones are run to their answer while the caller waits;
// a modeless one is shown and the game goes on, its answer collected by polling. One dialog is open
// at a time. Back ends: SDL2 message boxes for a message or question and a small window of our own
// for a text entry or login, a null back end that cancels everything, and a scripted one for tests
// (platform/dialog/scripted/scripted_dialog.h). Main thread only; no text of a dialog is logged.
#include <optional>
#include <string>

enum class DialogBackendKind { kNull, kSdl, kScripted };

// The request kinds, numbered as the asynchronous requests number them.
enum class DialogForm : int32_t { kTextEntry = 0, kQuestion = 1, kMessage = 2, kLogin = 3 };

struct DialogRequest {
    DialogForm form = DialogForm::kMessage;
    std::string title;
    std::string prompt;    // the message, question or the text entry's prompt
    std::string text;      // the text entry's default, the login's user name
    std::string password;  // the login's password
};

// ok: OK or Yes; text: the entered text (the login's user name); password: the login's.
struct DialogAnswer {
    bool ok = false;
    std::string text;
    std::string password;
};

DialogBackendKind Dialog_Open(DialogBackendKind wanted);
void Dialog_Close();
// Runs a dialog until the player answers (cancelled without a back end).
DialogAnswer Dialog_Run(const DialogRequest& request);
// Shows a dialog without waiting; Dialog_Poll gives its answer once the player has given it (a
// null back end's dialogs are cancelled at the first poll).
void Dialog_Show(const DialogRequest& request);
std::optional<DialogAnswer> Dialog_Poll();

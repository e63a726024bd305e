#pragma once
// The text entry and login dialogs of the SDL back end: a small window of our own with the prompt,
// one edit field (text entry) or two (login: user name, password shown as stars), OK and Cancel.
// Enter or OK answers, Escape, Cancel or closing the window cancels, Tab moves between the login's
// fields, Backspace deletes a character, Ctrl+V pastes. Runs until answered; events of other
// windows wait (a quit request is put back for the game). Text is drawn with the system's DejaVu
// Sans; without it, or without a window, the dialog is answered as cancelled.
#include "platform/dialog/dialog.h"

DialogAnswer EntryWindow_Run(const DialogRequest& request);

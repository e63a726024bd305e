#pragma once
// The scripted dialogs (DialogBackendKind::kScripted): every dialog run or shown is recorded; a
// modal one takes the next queued answer (cancelled when none is queued), a modeless one is answered
// at the first poll after an answer was queued.
#include <vector>

#include "platform/dialog/dialog.h"

void DialogScripted_Answer(DialogAnswer answer);
// The dialogs run or shown since the back end was opened, oldest first.
const std::vector<DialogRequest>& DialogScripted_Shown();

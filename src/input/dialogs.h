#pragma once
// The message and input dialogs behind show_message, show_question, get_string, get_integer and
// their asynchronous forms, over the dialog layer (platform/dialog/dialog.h).
//
// Modal ones wait for the player's answer. Asynchronous ones return a request id at once; requests
// are shown one at a time, oldest first, and each answer reaches scripts as an asynchronous Dialog
// event (subtype 63) through the request list (data/request_context.h), whose ds map holds "id" and
// "status" and, by kind: "result" and "value" (text entry, question) or "username" and "password"
// (login). The next request is shown once the previous one's event has run. Every dialog is titled
// with the window caption; a default text is cut to 8193 bytes. Main thread only.
#include <cstdint>
#include <string>

constexpr int32_t kDialogEventSubtype = 63;
constexpr size_t kDialogTextBytes = 8193;

// The text entry: true with the entered text in *out; false (out unchanged) when cancelled.
bool InputQuery_Show(const char* prompt, const char* defaultText, std::string* out);
// The question: true for Yes.
bool Question_Show(const char* text);
void Message_Show(const char* text);

// Around every modal dialog: `begin` before it shows, `end` once it is answered (the debugger
// link serves its connection meanwhile). Null: nothing.
void Dialog_SetModalHooks(void (*begin)(), void (*end)());

// The asynchronous requests; each returns its id.
int32_t DialogRequest_AddInput(const char* prompt, const char* defaultText);
int32_t DialogRequest_AddQuestion(const char* text);
int32_t DialogRequest_AddMessage(const char* text);
int32_t DialogRequest_AddLogin(const char* userName, const char* password);
// Requests not yet delivered (tests, the world reset).
int32_t DialogRequest_Pending();

#pragma once
// A small compiled game written the way the real one is: script functions and events with the
// compiled signatures, each keeping its frame with ScriptFrame, handed to the runner through one
// link record. Tests load it with FakeGame_Load and drop it with FakeGame_Unload.
#include <string>

#include "core/object.h"
#include "script/code_link.h"
#include "script/error.h"

namespace fake_game {

// Code entry positions (also the script code indices).
enum Entry : int {
    kScrDouble,     // mvl_Script_scr_double (a): a * 2
    kPoint,         // mvl_Script_Point (x): constructor, self.px = x
    kFakeAbs,       // mvl_Script_fake_abs: 42 (a script named like the built-in fake_abs)
    kScrCalls,      // mvl_Script_scr_calls (a): scr_double(a) + fake_add(a, 1) through the link
    kScrFails,      // mvl_Script_scr_fails: reports "scr_fails went wrong" at line 7
    kScrNested,     // mvl_Script_scr_nested: calls scr_fails
    kPlayerCreate,  // mvl_Object_o_player_Create_0: self.hp = 100
    kGlobalInit,    // mvl_GlobalScript_init: global.score_total = 10
    kPlayerStep,    // mvl_Object_o_player_Step_0: calls scr_nested at line 2 (which fails)
    kEntryCount
};

// Script indices in the script table.
enum ScriptIndex : int { kScriptFakeAbs, kScriptPoint, kScriptScrCalls, kScriptScrDouble, kScriptScrFails, kScriptScrNested };

// The link's variable and function records (ids and indices as resolved).
extern CodeLinkVariable varScoreTotal;   // global
extern CodeLinkVariable varLivesLeft;    // global
extern CodeLinkVariable varHp;           // global block (every own variable is declared there)
extern CodeLinkVariable varPx;           // global block
extern CodeLinkVariable varX;            // a built-in variable name
extern CodeLinkVariable varLoopData;     // a name used only by the compiled code
extern CodeLinkFunction fnFakeAdd;       // built-in
extern CodeLinkFunction fnFakeAbs;       // script named like a built-in
extern CodeLinkFunction fnMissing;       // no such function
extern CodeLinkFunction idScrDouble;     // id record of entry kScrDouble
extern CodeLinkFunction idPlayerCreate;  // id record of entry kPlayerCreate

bool CodeLinkRecord_Init(CodeLinkRecord* record);
// The game's stack-trace head variable.
extern StackTraceRecord* stackTraceHead;

// Scripts of the fake game as its scripts chunk lists them: {name, code index}.
struct ScriptRow {
    const char* name;
    int32_t codeIndex;
};
extern const ScriptRow kScripts[];
extern const int kScriptCount;

// Registers the fake built-ins (fake_add, fake_abs, fake_self_id) after clearing the table.
void RegisterBuiltins();
// The whole load: built-ins, link set-up, global names, the global object, the script table, the
// link resolution and game preparation (which runs the global-init code). Reports raise
// QZMVLException.
void Load();
void Unload();

// Runs fn and returns the message of the QZMVLException it raises ("" when none).
template <class F>
std::string CaughtMessage(F&& fn);
std::string MessageOf(const QZMVLException& e);

}  // namespace fake_game

template <class F>
std::string fake_game::CaughtMessage(F&& fn)
{
    try {
        fn();
    } catch (const QZMVLException& e) {
        return MessageOf(e);
    }
    return "";
}

// The live-wallpaper link: the loopback connection to the host, its framing, and the settings the
// host and the game share.
#include "shell/wallpaper_link.h"

#include <cmath>
#include <cstring>

#include "core/array.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/gc.h"
#include "core/object.h"
#include "core/ref_string.h"
#include "data/json.h"
#include "platform/sockets/sockets.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "script/error.h"
#include "script/object_model.h"
#include "shell/shell_state.h"
#include "world/events/events.h"

namespace {

// Moves settings between the game and a host program. Process reads bytes into pending_,
// HandlePending cuts them into messages, and HandleMessage passes each to the settings functions,
// which change the configuration struct and raise the configuration event. All of them share the
// WallpaperState in g_Shell, whose wrapper is the only thing that keeps the configuration
// reachable for the collector here. Updates have no effect until wallpaper_set_config has built
// that wrapper.
constexpr char kHost[] = "127.0.0.1";
constexpr char kPing[] = "{\"type\": \"ping\"}";
constexpr int32_t kWallpaperEventType = 7, kWallpaperEventSubtype = 79;

WallpaperState& State() { return g_Shell.wallpaper; }

// A null object pointer does not count as a struct, so callers may use v->obj after a true result.
bool IsStruct(const RValue* v) { return v && RValue_GetKind(v) == KIND_OBJECT && v->obj; }
// The caller must have checked that the kind is a string. The pointer leads into the value's own
// string and lasts no longer than it.
const char* Text(const RValue* v) { return v->str ? RefString_Text(v->str) : ""; }

// The struct member "value" of the wrapper, or null.
QZObjectBase* ConfigOf(QZObjectBase* wrapper)
{
    if (!wrapper) return nullptr;
    RValue* value = wrapper->FindMemberByName("value");
    return IsStruct(value) ? value->obj : nullptr;
}

// The new struct is not protected from the collector. Each caller here puts a GCContextScope on it
// before it allocates anything else.
QZObjectBase* NewStruct()
{
    RValue v;
    Struct_Create(v);
    Struct_InitPlainObject(v.obj);
    return v.obj;
}

// The value is filled in by hand around obj because JSON_Stringify takes an RValue, not an object.
std::string JsonOf(QZObjectBase* obj)
{
    RValue v;
    v.kind = KIND_OBJECT;
    v.flags = 0;
    v.obj = obj;
    return JSON_Stringify(&v, false);
}

void ConfigEvent() { Event_PerformAll(kWallpaperEventType, kWallpaperEventSubtype); }

// ---- merging an update from the host ----

struct MergeWalk {
    QZObjectBase* config;
    // Belongs to one level: MergeInto makes a new walk for each section, so a stop inside a nested
    // section does not stop the level above it.
    bool stopped = false;
};

// Declared ahead because MergeMember and MergeInto call each other, once per nested section.
void MergeInto(QZObjectBase* update, QZObjectBase* config);

void MergeMember(const char* name, const RValue* value, void* user)
{
    MergeWalk& walk = *static_cast<MergeWalk*>(user);
    // The callback has no result with which to end the iteration, so after a stop the remaining
    // members are passed over here.
    if (walk.stopped) return;
    QZObjectBase* config = walk.config;
    // A plain value is stored with the kind the update gives it, without a look at what the
    // configuration held, and a name the configuration lacks is added. Sections are stricter and
    // must already exist.
    switch (RValue_GetKind(value)) {
        case KIND_REAL: config->AddReal(name, value->real, RVALUE_FLAGS_MEMBER); return;
        case KIND_STRING: config->AddString(name, Text(value), RVALUE_FLAGS_MEMBER); return;
        case KIND_INT32: config->AddInt(name, value->i32, RVALUE_FLAGS_MEMBER); return;
        case KIND_INT64: config->AddInt64(name, value->i64, RVALUE_FLAGS_MEMBER); return;
        // NaN counts as true.
        case KIND_BOOL: config->AddBool(name, value->real != 0 || std::isnan(value->real), RVALUE_FLAGS_MEMBER); return;
        case KIND_OBJECT: {
            RValue* target = config->FindMemberByName(name);
            // A section the configuration does not hold as one ends this level's merge.
            if (!value->obj || !IsStruct(target)) {
                // With {"a": 1, "b": {"c": 2}, "d": 3} and no section b in the configuration, a is
                // stored, b stops the walk and d is not reached. What was stored before the stop
                // stays.
                walk.stopped = true;
                return;
            }
            MergeInto(value->obj, target->obj);
            return;
        }
        default:
            // Arrays, for example, end up here. Only this member is skipped; the walk goes on with
            // the next one.
            ErrorConsole->Output("Error in LiveWallpaper config update. Unsupported value of property '%s' of kind '%i'.\n", name,
                                 static_cast<int>(RValue_GetKind(value)));
            return;
    }
}

void MergeInto(QZObjectBase* update, QZObjectBase* config)
{
    MergeWalk walk{config};
    Struct_ForEachJsonMember(update, MergeMember, &walk);
}

// ---- building the configuration from a definition ----

struct ElementWalk {
    // Collects what one definition element says. The pointers borrow from the element and are used
    // only within the same pass of BuildConfig's loop.
    bool section = false;
    const char* name = nullptr;
    const RValue* value = nullptr;
    const RValue* children = nullptr;
};

void ElementMember(const char* name, const RValue* value, void* user)
{
    ElementWalk& e = *static_cast<ElementWalk*>(user);
    const bool isString = RValue_GetKind(value) == KIND_STRING;
    // Members may come in any order, so they are only noted here and BuildConfig decides
    // afterwards. A type that is not a string makes no section, and a name that is not a string
    // counts as missing.
    if (std::strcmp(name, "type") == 0) e.section = isString && std::strcmp(Text(value), "section") == 0;
    else if (std::strcmp(name, "name") == 0) e.name = isString ? Text(value) : nullptr;
    else if (std::strcmp(name, "value") == 0) e.value = value;
    else if (std::strcmp(name, "children") == 0) e.children = value;
}

// Turns a definition into plain nested structs: [{"type": "section", "name": "a", "children":
// [{"name": "b", "value": 1}]}] gives {"a": {"b": 1}}. After false the target may be partly
// filled, so it must not be put to use.
bool BuildConfig(QZObjectBase* target, const RValue* array)
{
    const RefDynamicArrayOfRValue* items = array->arr;
    const int32_t count = items ? items->length : 0;
    for (int32_t i = 0; i < count; ++i) {
        const RValue* element = &items->items[i];
        if (!IsStruct(element)) {
            Error_Report("Error in LiveWallpaper config definition. Array members should be objects.");
            return false;
        }
        // Fresh for each element, or a missing member would take over the previous element's
        // value.
        ElementWalk e;
        Struct_ForEachJsonMember(element->obj, ElementMember, &e);
        // A section without children falls through and is treated as an ordinary setting, which
        // needs both a name and a value.
        if (e.section && e.children) {
            if (RValue_GetKind(e.children) != KIND_ARRAY) {
                Error_Report("Error in LiveWallpaper config definition. Expected array in children property in section.");
                return false;
            }
            QZObjectBase* section = NewStruct();
            // The section hangs on nothing until AddObject below, while the recursion allocates
            // more structs.
            GCContextScope keep(section);
            if (!BuildConfig(section, e.children)) return false;
            // A section without a name has nowhere to go: its settings are dropped.
            if (e.name) target->AddObject(e.name, section, RVALUE_FLAGS_MEMBER);
            continue;
        }
        // An element that lacks a name or a value is passed over without a report.
        if (!e.name || !e.value) continue;
        switch (RValue_GetKind(e.value)) {
            case KIND_REAL:
            // A boolean becomes a number in the configuration; the integer kinds below are handed
            // over as whole values and keep their kind.
            case KIND_BOOL: target->AddReal(e.name, e.value->real, RVALUE_FLAGS_MEMBER); break;
            case KIND_STRING: target->AddString(e.name, Text(e.value), RVALUE_FLAGS_MEMBER); break;
            case KIND_INT32:
            case KIND_INT64: target->AddRValue(e.name, e.value, RVALUE_FLAGS_MEMBER); break;
            default:
                Error_Report("Error in LiveWallpaper config definition. Unsupported value of property '%s' of kind '%i'.", e.name,
                             static_cast<int>(RValue_GetKind(e.value)));
                return false;
        }
    }
    return true;
}

// Keeps the rule that the current wrapper, and no earlier one, is a collector root. Null just lets
// the old one go.
void ReplaceWrapper(QZObjectBase* wrapper)
{
    WallpaperState& s = State();
    if (s.wrapper) GC_RemoveRoot(s.wrapper);
    s.wrapper = wrapper;
    if (wrapper) GC_AddRoot(wrapper);
}

bool WallpaperMode() { return Run_IsWallpaperMode(); }

// ---- reading the host's messages ----

struct MessageWalk {
    // Both pointers lead into the parsed message and end with the RValue_Destroy in HandleMessage.
    const char* kind = nullptr;
    const RValue* value = nullptr;
};

void MessageMember(const char* name, const RValue* value, void* user)
{
    MessageWalk& m = *static_cast<MessageWalk*>(user);
    // A type that is not a string leaves kind null, and the message is then ignored.
    if (std::strcmp(name, "type") == 0 && RValue_GetKind(value) == KIND_STRING) m.kind = Text(value);
    else if (std::strcmp(name, "value") == 0) m.value = value;
}

int32_t ReadLength(const char* p)
{
    // Read as unsigned, since a plain char of 0x80 or more could be negative and its sign bits
    // would spoil the sum. The bytes 10 01 00 00 (hex) give 16 + 256 = 272. A top byte of 0x80 or
    // more gives a negative length, which HandlePending rejects.
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

void WriteLength(char* p, int32_t n)
{
    const auto u = static_cast<uint32_t>(n);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

}  // namespace

// ---- the link ----

void NetworkManager::Connect()
{
    if (socket_ >= 0) return;
    ErrorConsole->Output("Connecting to %s:%i...\n", kHost, port);
    const int result = Socket_ConnectLoopback(port, kWallpaperMaxMessage);
    if (result < 0) {
        ErrorConsole->Output("Error connecting socket to %s:%i. Error code: %i, errno: %i!\n", kHost, port, result, -result);
        return;
    }
    socket_ = result;
    // A partial message left from an earlier connection would shift the framing of the new stream.
    pending_.clear();
    consumed_ = 0;
}

void NetworkManager::Close()
{
    Socket_Close(socket_);
    socket_ = -1;
    pending_.clear();
    // Reset together with pending_, because consumed_ must never exceed its size.
    consumed_ = 0;
}

void NetworkManager::Process()
{
    const int64_t now = Timer_GetTime();
    if (now - lastAttempt >= kWallpaperPingInterval) {
        // Noted before the attempt, so a failed connection also waits a full interval, 10 seconds,
        // before the next try.
        lastAttempt = now;
        Connect();
        if (socket_ < 0) return;
        // sizeof counts the terminator, which is not sent: the body is 16 bytes.
        const int32_t n = static_cast<int32_t>(sizeof kPing - 1);
        send_.resize(4 + n);
        WriteLength(send_.data(), n);
        std::memcpy(send_.data() + 4, kPing, n);
        const int result = Socket_Write(socket_, send_.data(), 4 + n);
        if (result < 0) {
            ErrorConsole->Output("Error sending packet. Error code: %i!\n", result);
            Close();
            return;
        }
    }
    // Reading only when bytes are waiting keeps the frame from blocking.
    if (socket_ < 0 || Socket_BytesAvailable(socket_) <= 0) return;
    receive_.resize(kWallpaperMaxMessage);
    const int count = Socket_Read(socket_, receive_.data(), kWallpaperMaxMessage);
    if (count <= 0) return;
    DebugConsole->Output("NetworkManager::Process, read %i bytes.\n", count);
    Receive(receive_.data(), count);
}

bool NetworkManager::Receive(const char* bytes, int32_t count)
{
    // Handled bytes are cut off here and not after each message, so consumed_ alone records the
    // progress if a handler leaves HandlePending early.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(consumed_));
    consumed_ = 0;
    if (count > 0) pending_.insert(pending_.end(), bytes, bytes + count);
    if (HandlePending()) return true;
    Close();
    return false;
}

bool NetworkManager::HandlePending()
{
    // With a 16-byte message and 3 further bytes pending, the first pass moves consumed_ to 20; 3
    // bytes are too few for a length, so they wait for the next read.
    while (pending_.size() - consumed_ >= 4) {
        const char* at = pending_.data() + consumed_;
        const int32_t n = ReadLength(at);
        // The negative case has to go before the cast to size_t below, which would turn it into a
        // huge size.
        if (n < 0 || n > kWallpaperMaxMessage) {
            ErrorConsole->Output("NetworkManager::Process, message length %i out of bounds: connection dropped.\n", n);
            return false;
        }
        if (pending_.size() - consumed_ - 4 < static_cast<size_t>(n)) break;  // the rest comes with a later read
        message_.assign(at + 4, at + 4 + n);
        // HandleMessage takes NUL-terminated text, and the stream carries no terminator.
        message_.push_back('\0');
        // Taken before it runs: a script error in the configuration event leaves the rest queued.
        consumed_ += 4 + static_cast<size_t>(n);
        DebugConsole->Output("NetworkManager::Process, processing message of %i bytes: %s.\n", n, message_.data());
        HandleMessage(message_.data());
    }
    return true;
}

int32_t NetworkManager::Send(const char* bytes, int32_t count)
{
    if (socket_ < 0) return -1;
    if (count < 0 || count > kWallpaperMaxMessage) {
        ErrorConsole->Output("Error sending packet. Message of %i bytes is too long.\n", count);
        return -1;
    }
    send_.resize(4 + static_cast<size_t>(count));
    WriteLength(send_.data(), count);
    // With a count of 0 the pointer is not touched and a bare length goes out.
    if (count > 0) std::memcpy(send_.data() + 4, bytes, static_cast<size_t>(count));
    const int result = Socket_Write(socket_, send_.data(), 4 + count);
    // Only reported here; the connection is dropped when a ping fails in Process.
    if (result < 0) ErrorConsole->Output("Error sending packet. Error code: %i!\n", result);
    return result;
}

void NetworkManager::HandleMessage(const char* text)
{
    RValue parsed;
    RValue_InitUnset(&parsed);
    if (!JSON_ParseToValue(&parsed, text)) {
        ErrorConsole->Output("JSON parse error of packet.\n");
        RValue_Destroy(&parsed);
        return;
    }
    if (!IsStruct(&parsed)) {
        ErrorConsole->Output("Unsupported structure of packet.\n");
        RValue_Destroy(&parsed);
        return;
    }
    // The configuration event runs scripts while m still points into the parsed struct, so the
    // collector must not take it.
    GCContextScope keep(parsed.obj);
    MessageWalk m;
    Struct_ForEachJsonMember(parsed.obj, MessageMember, &m);
    // A message without a type, or with one not listed below, is ignored without a line on the
    // console.
    if (!m.kind) {
    } else if (std::strcmp(m.kind, "config_update") == 0) {
        if (m.value) Wallpaper_ApplyConfigUpdate(m.value);
    } else if (std::strcmp(m.kind, "config_reset") == 0) {
        Wallpaper_ResetConfig();
    } else if (std::strcmp(m.kind, "connected") == 0) {
        // The host's values go in first, so the configuration sent back two lines below already
        // contains them.
        if (m.value) Wallpaper_ApplyConfigUpdate(m.value);
        Wallpaper_SendDefinition();
        Wallpaper_SendConfig();
    }
    RValue_Destroy(&parsed);
}

void NetworkManager_Start(uint16_t port)
{
    WallpaperState& s = State();
    // A second start keeps the existing link and its port.
    if (s.link) return;
    s.link = std::make_unique<NetworkManager>();
    s.link->port = port;
    s.link->Connect();
}

NetworkManager* NetworkManager_Get() { return State().link.get(); }

// ---- the settings ----

QZObjectBase* Wallpaper_GetConfig() { return ConfigOf(State().wrapper); }

void Wallpaper_SendDefinition()
{
    WallpaperState& s = State();
    if (!WallpaperMode() || !s.wrapper || !s.link) return;
    s.link->Send(s.definition.data(), static_cast<int32_t>(s.definition.size()));
}

void Wallpaper_SendConfig()
{
    WallpaperState& s = State();
    if (!WallpaperMode() || !s.wrapper || !s.link) return;
    // Written out anew on each send, so merged updates and changes made by scripts are included;
    // the definition is sent as stored.
    const std::string text = JsonOf(s.wrapper);
    s.link->Send(text.data(), static_cast<int32_t>(text.size()));
}

void Wallpaper_ApplyConfigUpdate(const RValue* value)
{
    QZObjectBase* config = Wallpaper_GetConfig();
    // Before wallpaper_set_config there is nothing to merge into, and the update is dropped
    // without a message.
    if (!State().wrapper) return;
    if (!IsStruct(value)) {
        ErrorConsole->Output("Error in LiveWallpaper config update. Expected object as argument.\n");
        return;
    }
    if (!config) return;
    MergeInto(value->obj, config);
    // Raised once after the whole merge, also when a missing section cut the merge short.
    ConfigEvent();
}

void Wallpaper_ApplyConfigText(const char* text)
{
    RValue parsed;
    RValue_InitUnset(&parsed);
    if (!JSON_ParseToValue(&parsed, text)) {
        ErrorConsole->Output("JSON parse error of LiveWallpaper config update.\n");
    } else if (State().wrapper && !IsStruct(&parsed)) {
        Wallpaper_ApplyConfigUpdate(&parsed);  // the message about the kind
    } else if (State().wrapper) {
        // Protects the parsed struct while the merge allocates and the event's scripts run.
        GCContextScope keep(parsed.obj);
        Wallpaper_ApplyConfigUpdate(&parsed);
    }
    RValue_Destroy(&parsed);
}

void Wallpaper_ResetConfig()
{
    // The defaults are merged into the live configuration, so a script that holds the struct keeps
    // the same object and the configuration event fires before the send.
    if (State().wrapper) Wallpaper_ApplyConfigText(State().defaults.c_str());
    Wallpaper_SendConfig();
}

void F_WallpaperSetConfig(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1 || RValue_GetKind(&args[0]) != KIND_ARRAY) {
        Error_Report("Error in LiveWallpaper config definition. Expected array.");
        return;
    }
    QZObjectBase* config = NewStruct();
    GCContextScope keepConfig(config);
    // Built in a separate struct, so a faulty definition leaves the previous configuration,
    // definition and defaults as they were.
    if (!BuildConfig(config, &args[0])) {
        Error_Report("Error parsing LiveWallpaper initial config.");
        return;
    }
    WallpaperState& s = State();
    QZObjectBase* definition = NewStruct();
    GCContextScope keepDefinition(definition);
    definition->AddString("type", "config_definition", RVALUE_FLAGS_MEMBER);
    definition->AddRValue("value", &args[0], RVALUE_FLAGS_MEMBER);
    // Only the text is kept; the struct may be collected once this function returns.
    s.definition = JsonOf(definition);

    QZObjectBase* wrapper = NewStruct();
    GCContextScope keepWrapper(wrapper);
    wrapper->AddString("type", "config", RVALUE_FLAGS_MEMBER);
    wrapper->AddObject("value", config, RVALUE_FLAGS_MEMBER);
    ReplaceWrapper(wrapper);
    // Taken before the event below, whose handlers could already change the configuration.
    s.defaults = JsonOf(config);

    // Raised before the sends, so that changes the handlers make go out with the configuration.
    ConfigEvent();
    Wallpaper_SendDefinition();
    Wallpaper_SendConfig();
}

void Wallpaper_RegisterBuiltins() { Code_Function_Add("wallpaper_set_config", F_WallpaperSetConfig, 1, false); }

void Wallpaper_Reset()
{
    WallpaperState& s = State();
    if (s.link) s.link->Close();
    // The root must be removed while the pointer is still known; the assignment below forgets it.
    ReplaceWrapper(nullptr);
    s = WallpaperState{};
}

// The creation code of the instances placed in the stage rooms: run right after the placed
// instance's Create event, it tunes that one instance.
#include "game/rooms/creation_code.h"

#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;
using game::rooms::Body;
using game::rooms::CreationCode;

namespace {

// The body holds the address of the variable, not its value, so `variable` must have static
// storage for the body to sit in a constexpr table. With no method set, Run skips the call and
// only assigns.
constexpr Body Set(const CodeLinkVariable& variable, double value)
{
    Body b;
    b.variable = &variable;
    b.value = value;
    return b;
}

// The longer overloads build on this one. It leaves `variable` alone, so Run makes the call and
// assigns nothing afterwards.
constexpr Body Call(const CodeLinkVariable& method, double a)
{
    Body b;
    b.method = &method;
    b.argc = 1;
    b.args[0] = a;
    return b;
}

constexpr Body Call(const CodeLinkVariable& method, double a, double b)
{
    // The shorter overload fills the method and the first argument; `argc` must then be raised
    // with each argument added, since Run picks the call's length from it.
    Body body = Call(method, a);
    body.argc = 2;
    body.args[1] = b;
    return body;
}

constexpr Body Call(const CodeLinkVariable& method, double a, double b, double c)
{
    Body body = Call(method, a, b);
    body.argc = 3;
    body.args[2] = c;
    return body;
}

// A call, then an assignment.
constexpr Body Then(Body call, const Body& set)
{
    // Only the assignment half of `set` is taken over; a method or arguments in it would be
    // dropped. InitShot120(48, 96) thus becomes a call of `v_init` with 48 and 96, followed by
    // `v_shot_time` = 120.
    call.variable = set.variable;
    call.value = set.value;
    return call;
}

// The axis of a crawler (o_enemy03): 1 vertical.
constexpr Body Type(double type) { return Set(v_type, type); }
// The starting count of a spawner.
constexpr Body Time(double time) { return Set(v_time, time); }
// The crawler's first direction, then at once its move (1) or first its pause (0).
constexpr Body Idle(double now) { return Call(v_idle, now); }
// The other end of a track platform's run (o_plat04).
constexpr Body Tx(double x) { return Set(v_tx, x); }
// A timed block (o_plat05): the steps before it first shows, shown, gone.
constexpr Body Init(double start, double shown, double hidden) { return Call(v_init, start, shown, hidden); }
// A gun platform's travel (o_plat06).
constexpr Body Init(double dx, double dy) { return Call(v_init, dx, dy); }
// A gun platform that fires its first volley after 120 steps.
constexpr Body InitShot120(double dx, double dy) { return Then(Init(dx, dy), Set(v_shot_time, 120)); }

// Each row gives a room, the first and last instance number (both included) and the body they
// share. Rows are grouped by kind of body, not by number, so one room's numbers are scattered:
// r_stage5 uses 0 to 19 once each across several groups. Keep ranges within a room from
// overlapping, because the earlier row would win.
constexpr CreationCode kCodes[] = {
    {"r_stage0", 0, 9, Type(1)},
    {"r_stage2", 0, 1, Type(1)},
    {"r_stage2", 26, 31, Type(1)},
    {"r_stage5", 18, 18, Type(1)},
    {"r_stage6", 9, 11, Type(1)},
    {"r_stage7", 2, 7, Type(1)},
    {"r_stage8", 0, 13, Type(1)},

    {"r_stage3", 0, 1, Time(90)},
    {"r_stage4", 4, 5, Time(90)},
    {"r_stage5", 19, 19, Time(90)},
    {"r_stage7", 0, 1, Time(90)},

    {"r_stage4", 0, 3, Time(60)},
    {"r_stage5", 0, 0, Time(60)},
    {"r_stage5", 14, 14, Time(60)},
    {"r_stage5", 17, 17, Time(60)},
    {"r_stage6", 0, 1, Time(60)},

    {"r_stage5", 1, 1, Time(40)},
    {"r_stage5", 9, 13, Time(40)},
    {"r_stage5", 15, 16, Time(30)},
    {"r_stage5", 2, 2, Time(80)},
    {"r_stage4", 6, 6, Time(180)},

    {"r_stage3", 2, 2, Idle(0)},
    {"r_stage3", 4, 4, Idle(0)},
    {"r_stage3", 6, 6, Idle(0)},
    {"r_stage3", 8, 8, Idle(0)},
    {"r_stage3", 11, 11, Idle(0)},
    {"r_stage3", 3, 3, Idle(1)},
    {"r_stage3", 5, 5, Idle(1)},
    {"r_stage3", 7, 7, Idle(1)},
    {"r_stage3", 9, 10, Idle(1)},

    {"r_stage1", 0, 0, Tx(576)},
    {"r_stage1", 1, 1, Tx(968)},
    {"r_stage1", 2, 2, Tx(1176)},
    {"r_stage1", 3, 3, Tx(1152)},
    {"r_stage1", 4, 4, Tx(1248)},
    {"r_stage9", 0, 0, Tx(2248)},

    {"r_stage2", 2, 2, Init(60, 100, 260)},
    {"r_stage2", 3, 3, Init(120, 100, 260)},
    {"r_stage2", 4, 4, Init(240, 100, 260)},
    {"r_stage2", 5, 5, Init(300, 100, 260)},
    {"r_stage2", 6, 6, Init(0, 100, 260)},
    {"r_stage2", 7, 7, Init(180, 100, 260)},

    {"r_stage2", 8, 8, Init(0, 100, 500)},
    {"r_stage2", 9, 9, Init(60, 100, 500)},
    {"r_stage2", 10, 10, Init(120, 100, 500)},
    {"r_stage2", 11, 11, Init(180, 100, 500)},
    {"r_stage2", 12, 12, Init(240, 100, 500)},
    {"r_stage2", 13, 13, Init(300, 100, 500)},
    {"r_stage2", 14, 14, Init(360, 100, 500)},
    {"r_stage2", 15, 15, Init(420, 100, 500)},
    {"r_stage2", 16, 16, Init(480, 100, 500)},
    {"r_stage2", 17, 17, Init(540, 100, 500)},

    {"r_stage5", 3, 3, Init(0, 100, 200)},
    {"r_stage5", 4, 4, Init(60, 100, 200)},
    {"r_stage5", 5, 5, Init(120, 100, 200)},
    {"r_stage5", 6, 6, Init(180, 100, 200)},

    {"r_stage5", 7, 7, Init(0, 100, 140)},
    {"r_stage5", 8, 8, Init(120, 100, 140)},
    {"r_stage6", 6, 6, Init(0, 100, 140)},
    {"r_stage6", 7, 7, Init(60, 100, 140)},
    {"r_stage6", 8, 8, Init(120, 100, 140)},

    {"r_stage2", 18, 18, Init(-48, 96)},
    {"r_stage2", 20, 20, Init(-48, -96)},
    {"r_stage2", 22, 22, Init(24, 72)},
    {"r_stage2", 24, 24, Init(72, 72)},
    {"r_stage6", 2, 2, Init(72, -72)},
    {"r_stage6", 3, 3, Init(-72, -72)},
    {"r_stage6", 4, 4, Init(48, 120)},
    {"r_stage6", 5, 5, Init(-48, 72)},

    {"r_stage2", 19, 19, InitShot120(48, 96)},
    {"r_stage2", 21, 21, InitShot120(48, -96)},
    {"r_stage2", 23, 23, InitShot120(48, 96)},
    {"r_stage2", 25, 25, InitShot120(-72, -72)},
};

// A linear search that works both at compile time, for the entry macro, and at run time, for
// FindCreationCode. For r_stage5 and 16 it passes the row 9 to 13 and stops at 15 to 16, giving
// Time(30).
constexpr const Body* Find(std::string_view room, int n)
{
    // Iterating by reference matters: the returned pointer must lead into kCodes itself, not into
    // a loop copy that is gone on return.
    for (const CreationCode& code : kCodes)
        if (room == code.room && n >= code.first && n <= code.last) return &code.body;
    return nullptr;
}

void Run(CInstance* self, CInstance* other, const char* name, const Body& body)
{
    Event c(self, other, name);
    // The call comes before the assignment, so the assigned value stands even where the method
    // writes the same variable.
    if (body.method) {
        // The method is read from the instance itself, so it must already be bound there when this
        // runs.
        const Value method = c[*body.method];
        switch (body.argc) {
            case 1: c.invoke(method, body.args[0]); break;
            case 2: c.invoke(method, body.args[0], body.args[1]); break;
            // Three arguments are the default case; a body with any other count would also land
            // here, so a longer call needs its own case.
            default: c.invoke(method, body.args[0], body.args[1], body.args[2]); break;
        }
    }
    if (body.variable) c[*body.variable] = body.value;
}

}  // namespace

namespace game::rooms {

// The span views the static table without copying it, so it stays valid for the whole run.
std::span<const CreationCode> CreationCodes() { return kCodes; }
// The result is null when no row covers `n`, so callers must test it.
const Body* FindCreationCode(std::string_view room, int n) { return Find(room, n); }

}  // namespace game::rooms

// Each row of the entry table runs its body; a row that the table of bodies lacks fails the build.
#define ORV_GLOBAL_SCRIPT(file)
// The entry list holds several kinds of row; these kinds expand to nothing here, leaving only the
// room rows to produce code.
#define ORV_SCRIPT(name)
#define ORV_EVENT(object, kind, n)
// `n` is both pasted into the function's name and used as a number, so it must be a plain integer
// literal. The row (r_stage5, 16) defines mvl_RoomCC_r_stage5_16_Create. Its body is looked up
// while compiling, so nothing is searched when the instance is created.
#define ORV_ROOM_CC(room, n)                                                           \
    void mvl_RoomCC_##room##_##n##_Create(CInstance* self, CInstance* other)           \
    {                                                                                  \
        static constexpr const Body* kBody = Find(#room, n);                           \
        static_assert(kBody != nullptr, "creation code " #room " " #n " has no body"); \
        Run(self, other, "mvl_RoomCC_" #room "_" #n "_Create", *kBody);                \
    }
#include "game/link/entries.inc"
#undef ORV_GLOBAL_SCRIPT
#undef ORV_SCRIPT
#undef ORV_EVENT
#undef ORV_ROOM_CC

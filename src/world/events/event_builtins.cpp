// The event and alarm built-ins. They set no result (alarm_get excepted) and read their arguments
// as int32.
#include "core/object.h"
#include "core/rvalue.h"
#include "data/async_events.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "world/events/events.h"
#include "world/instances/instance.h"

namespace {

bool IsInstance(const CInstance* self) { return self && self->objectKind == OBJKIND_INSTANCE; }

void F_EventInherited(RValue&, CInstance* self, CInstance* other, int, RValue*) { Event_Inherited(self, other); }

void F_EventPerform(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    Event_Perform(self, other, Arg_GetInt32(argc, args, 0), Arg_GetInt32(argc, args, 1));
}

// Without the exception handler of Event_Perform: an exception goes on to the calling script.
void F_EventPerformObject(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PerformEvent(self, other, Arg_GetInt32(argc, args, 0), Arg_GetInt32(argc, args, 1), Arg_GetInt32(argc, args, 2));
}

// (subtype, map): the event is delivered by a later asynchronous stage, which destroys the map.
void F_EventPerformAsync(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t subtype = Arg_GetInt32(argc, args, 0), map = Arg_GetInt32(argc, args, 1);
    Async_PostEvent(map, subtype);
}

void F_EventUser(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    Event_User(self, other, Arg_GetInt32(argc, args, 0));
}

// Alarms belong to instances: -1 and no change for any other self.
void F_AlarmGet(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    const int32_t index = Arg_GetInt32(argc, args, 0);
    RValue_AssignReal(&result, IsInstance(self) ? self->GetAlarm(index) : -1);
}

void F_AlarmSet(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    const int32_t index = Arg_GetInt32(argc, args, 0);
    const int32_t value = Arg_GetInt32(argc, args, 1);
    if (IsInstance(self)) self->SetAlarm(index, value);
}

}  // namespace

void Event_RegisterFunctions()
{
    Code_Function_Add("event_inherited", F_EventInherited, 0, false);
    Code_Function_Add("event_perform", F_EventPerform, 2, false);
    Code_Function_Add("event_perform_async", F_EventPerformAsync, 2, false);
    Code_Function_Add("event_user", F_EventUser, 1, false);
    Code_Function_Add("event_perform_object", F_EventPerformObject, 3, false);
}

void Alarm_RegisterFunctions()
{
    Code_Function_Add("alarm_set", F_AlarmSet, 2, false);
    Code_Function_Add("alarm_get", F_AlarmGet, 1, false);
}

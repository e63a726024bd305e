#pragma once
// What every compiled function of the game works with.
//
// Each compiled function opens its frame first: `Event c(self, other, __func__)` for an object
// event or a creation code, `Script c(self, other, result, argc, args, "mvl_Script_...")` for a
// script or method. The frame links the function's record into the script call stack and sets the
// current self; both are undone on every exit, a script exception unwinding through it included.
//
// Through the frame (a Code) the function reaches:
//   c[v_xspd]                  a variable of self (instance, or struct for a constructor)
//   global(v_hp)[1]            a variable (here an element) of the global object
//   c.at(target)[v_hp]         a variable of another instance or struct (an instance value, an
//                              instance id or an object index: its first instance)
//   c.call(fn_name, args...)   a built-in, by the row the link resolved
//   c.run(mvl_Script_x, ...)   a compiled script, called directly with this self and other
//   c.invoke(method, ...)      a method value (a bound method runs with its bound self)
//   c.method(fn)               a method value of a compiled function bound to self
//   c.construct(fn, args...)   new: a struct built by the compiled constructor fn
//   c.with(target, body)       the body once per instance the target names, as that self
// Arguments and results are Values; numbers, booleans and texts convert implicitly.
#include <cmath>
#include <cstdint>
#include <utility>

#include "core/object.h"
#include "game/code/names.h"
#include "game/code/value.h"
#include "script/calls.h"
#include "script/with.h"

class CInstance;

namespace game {

class Elem;

// A variable of an object, or of the global object (obj null), by its link record (its id, and
// its hints: where the variable's cell was found last). A target that names nothing takes
// kNoVariable (id -1): reads give undefined with no report, writes are dropped.
class Var {
public:
    Var(QZObjectBase* obj, const CodeLinkVariable& v) : obj_(obj), link_(&v) {}
    Var(const Var&) = default;

    // Reading a variable that was never set reports it (and gives undefined).
    Value get() const
    {
        Value v{Value::NoInit{}};
        Get(v.p(), obj_, link_);
        return v;
    }
    operator Value() const { return get(); }
    explicit operator bool() const { return get().truthy(); }
    double real() const { return get().real(); }
    int32_t i() const { return get().i(); }
    bool exists() const;
    // exists() and then get() in one read: true with the value in `out` when the variable is set,
    // false (no report, `out` left as it is) when it is not.
    bool tryGet(Value& out) const;

    // The value compared with a text constant (== below): a string in an own cell of an instance
    // is compared where it lies, with no copy of it taken.
    bool is(const Text& t) const;

    Var& operator=(const Value& v)
    {
        Set(obj_, link_, v);
        return *this;
    }
    Var& operator=(const Var& o) { return *this = o.get(); }
    Var& operator+=(const Value& v)
    {
        Add(obj_, link_, v, false);
        return *this;
    }
    Var& operator-=(const Value& v)
    {
        Add(obj_, link_, v, true);
        return *this;
    }
    // += (or -=) and get() in one: the sum, as the variable holds it after the write.
    Value addGet(const Value& v) const
    {
        Value sum{Value::NoInit{}};
        AddGet(sum.p(), obj_, link_, v, false);
        return sum;
    }
    Value subtractGet(const Value& v) const
    {
        Value sum{Value::NoInit{}};
        AddGet(sum.p(), obj_, link_, v, true);
        return sum;
    }
    Var& operator*=(const Value& v) { return *this = get() * v; }
    Var& operator/=(const Value& v) { return *this = get() / v; }

    // An element of the array the variable holds.
    Elem operator[](const Value& index) const;

    // The link record of no variable (id -1).
    static const CodeLinkVariable kNoVariable;

private:
    friend class Elem;
    // The whole read and write, out of line with the object and the link record in registers:
    // every variable access of the game's code calls them. A read fills all of `out` (storage
    // that holds no value yet) before anything that could throw and before it returns, so that
    // it needs no frame of its own and its slow paths are tail calls.
    static void Get(RValue* out, QZObjectBase* obj, const CodeLinkVariable* link);
    static void Set(QZObjectBase* obj, const CodeLinkVariable* link, const Value& v);
    static void SetRest(QZObjectBase* obj, const CodeLinkVariable* link, const Value& v);
    // The reads Get does not finish itself: an instance built-in, and the rest.
    static void GetBuiltin(RValue* out, QZObjectBase* obj, const CodeLinkVariable* link);
    static void GetRest(RValue* out, QZObjectBase* obj, const CodeLinkVariable* link);
    static void GetOwnRest(RValue* out, QZObjectBase* obj, const CodeLinkVariable* link, const RValue* cell);
    // += (or -= with `subtract`): get() + v written back, a real cell and a real in one step.
    static void Add(QZObjectBase* obj, const CodeLinkVariable* link, const Value& v, bool subtract);
    static void AddRest(QZObjectBase* obj, const CodeLinkVariable* link, const Value& v, bool subtract);
    // Add, then the variable read whole into out (storage that holds no value yet), as Get fills it.
    static void AddGet(RValue* out, QZObjectBase* obj, const CodeLinkVariable* link, const Value& v, bool subtract);
    static void AddGetRest(RValue* out, QZObjectBase* obj, const CodeLinkVariable* link, const Value& v, bool subtract);
    static void AddToField(QZObjectBase* obj, int32_t id, double v, bool subtract);
    static void GetElement(RValue* out, QZObjectBase* obj, const CodeLinkVariable* link, int32_t index);
    // Element `index` read whole (Elem::get).
    Value element(int32_t index) const
    {
        Value v{Value::NoInit{}};
        GetElement(v.p(), obj_, link_, index);
        return v;
    }
    static void GetElementRest(RValue* out, QZObjectBase* obj, const CodeLinkVariable* link, int32_t index);
    // Element `index` of a global built-in (an id of the table's global rows with a getter).
    static void GetBuiltinElement(RValue* out, int32_t id, int32_t index);
    // What an element read that found no value does: its report, then undefined in out.
    static void ReportUnsetElement(QZObjectBase* obj, int32_t id, int32_t index, RValue* out);
    int32_t id() const { return link_->id; }
    int32_t* hint() const { return link_->hint; }
    bool Read(int32_t arrayIndex, RValue* out) const;
    // A whole read that is not a plain own cell, into out (undefined, as a Value starts).
    void Fetch(RValue* out) const;
    // The whole read and write by the full rule (get and operator= take the common cases first).
    void Slow(RValue* out) const;
    void SetSlow(const Value& v) const;
    void ReportUnsetRead(RValue* out) const;
    static bool CopyHeldReference(const RValue* cell, RValue* out);
    void Write(int32_t arrayIndex, const Value& v) const;
    QZObjectBase* obj_;
    const CodeLinkVariable* link_;
};

// Element `index` of an array variable; writing makes the array (or its copy) as the runtime does.
class Elem {
public:
    Elem(const Var& var, int32_t index) : var_(var), index_(index) {}
    Elem(const Elem&) = default;
    Value get() const { return var_.element(index_); }
    operator Value() const { return get(); }
    explicit operator bool() const { return get().truthy(); }
    double real() const { return get().real(); }
    int32_t i() const { return get().i(); }

    Elem& operator=(const Value& v);
    Elem& operator=(const Elem& o) { return *this = o.get(); }
    Elem& operator+=(const Value& v) { return *this = get() + v; }
    Elem& operator-=(const Value& v) { return *this = get() - v; }

private:
    Var var_;
    int32_t index_;
};

inline Elem Var::operator[](const Value& index) const { return Elem(*this, index.i()); }

inline bool operator==(const Var& a, const Text& t) { return a.is(t); }
inline bool operator!=(const Var& a, const Text& t) { return !a.is(t); }

// The global object's variable.
inline Var global(const CodeLinkVariable& v) { return Var(nullptr, v); }

// The length of the arrays that pass n arguments to a call: n, and one unused for none (an array
// is never empty). A callee reads only the arguments it is given.
constexpr size_t ArgumentSlots(size_t n) { return n ? n : 1; }

// Self and other of running code, with the ways to reach variables and calls.
class Code {
public:
    Code(CInstance* self, CInstance* other) : self(self), other(other) {}

    CInstance* self;
    CInstance* other;

    Var operator[](const CodeLinkVariable& v) const { return Var(reinterpret_cast<QZObjectBase*>(self), v); }
    // Self as a value (the instance or struct).
    Value me() const { return Value::Object(reinterpret_cast<QZObjectBase*>(self)); }

    // The variables of another instance or struct; a target that names nothing reports it and the
    // variables read as undefined and take no writes.
    class Target {
    public:
        explicit Target(QZObjectBase* obj) : obj_(obj) {}
        Var operator[](const CodeLinkVariable& v) const { return Var(obj_, obj_ ? v : Var::kNoVariable); }
        QZObjectBase* object() const { return obj_; }
        explicit operator bool() const { return obj_ != nullptr; }

    private:
        QZObjectBase* obj_;
    };
    Target at(const Value& target) const;
    Target at(CInstance* inst) const { return Target(reinterpret_cast<QZObjectBase*>(inst)); }

    // x += dx, then y += dy: an instance's place moved by both at once.
    void moveBy(const Value& dx, const Value& dy) const;

    template <class... A>
    Value call(const CodeLinkFunction& fn, A&&... args) const
    {
        Value values[ArgumentSlots(sizeof...(A))] = {Value(std::forward<A>(args))...};
        return CallBuiltin(fn, static_cast<int>(sizeof...(A)), values);
    }

    template <class... A>
    Value run(ScriptFunction fn, A&&... args) const
    {
        Arguments<sizeof...(A)> a(std::forward<A>(args)...);
        return CallScript(fn, static_cast<int>(sizeof...(A)), a.ptrs);
    }

    template <class... A>
    Value invoke(const Value& callee, A&&... args) const
    {
        Arguments<sizeof...(A)> a(std::forward<A>(args)...);
        return CallMethod(callee, static_cast<int>(sizeof...(A)), a.ptrs);
    }

    // A method value of fn bound to self.
    Value method(ScriptFunction fn) const;

    // The new operation: a new struct, built by running the compiled constructor fn on it (as
    // self) with the arguments.
    template <class... A>
    Value construct(ScriptFunction fn, A&&... args) const
    {
        return call(fn_NewMVLObject, Constructor(fn), std::forward<A>(args)...);
    }

    // The with statement: body(Code&) once per instance the target names (an object index, an
    // instance id or value, all: -3), with that instance as self and this self as other.
    template <class F>
    void with(const Value& target, F&& body) const
    {
        CInstance* sole;
        if (SoleWithTarget(target, sole)) {
            if (sole) {
                Code inner(sole, self);
                body(inner);
            }
            return;
        }
        WithScope scope(*this, target);
        if (scope.count <= 0) return;
        do {
            Code inner(scope.self, scope.other);
            body(inner);
        } while (WithIterator_Next(&scope.it, &scope.self));
    }

    // floor, abs and sign: a plain real is worked out here as the built-in works it out (it reads
    // such an argument as it is); any other argument goes to the built-in, with its reports.
    Value floor(const Value& v) const { return v.IsReal() ? Value(std::floor(v.raw().real)) : call(fn_floor, v); }
    Value abs(const Value& v) const { return v.IsReal() ? Value(std::fabs(v.raw().real)) : call(fn_abs, v); }
    Value sign(const Value& v) const
    {
        if (!v.IsReal()) return call(fn_sign, v);
        const double x = v.raw().real;
        return x > 0 ? 1.0 : (x == 0 ? 0.0 : -1.0);
    }

    // The built-in's row is the one the link resolved: called straight on the argument values,
    // which the caller owns and releases after the call (as the interpreter does its stack).
    Value CallBuiltin(const CodeLinkFunction& fn, int argc, Value* args) const;
    Value CallScript(ScriptFunction fn, int argc, RValue** args) const;
    Value CallMethod(const Value& callee, int argc, RValue** args) const;
    // A method value of fn marked as a constructor.
    static Value Constructor(ScriptFunction fn);
    // The with statement's common targets worked out without an iterator: true with the one
    // instance it visits in `sole` (null: none) when the target is a plain number that names
    // nobody, one instance, or an object with at most one instance; false for the rest.
    static bool SoleWithTarget(const Value& target, CInstance*& sole);

private:
    // Argument values of a call and the pointers the runtime takes.
    template <size_t N>
    struct Arguments {
        template <class... A>
        explicit Arguments(A&&... args) : values{Value(std::forward<A>(args))...}
        {
            for (size_t i = 0; i < N; ++i) ptrs[i] = values[i].p();
        }
        Value values[ArgumentSlots(N)];
        RValue* ptrs[ArgumentSlots(N)] = {};
    };
    struct WithScope {
        WithScope(const Code& code, const Value& target);
        ~WithScope() { WithIterator_End(&it, &self, &other); }
        WithIterator it;
        CInstance* self;
        CInstance* other;
        int32_t count;
    };
};

// The frame of an object event or a creation code.
class Event : public Code {
public:
    Event(CInstance* self, CInstance* other, const char* name) : Code(self, other), frame_(self, name) {}

private:
    ScriptFrame frame_;
};

// The frame of a script, method or constructor: its result starts undefined, arguments that were
// not passed read as undefined.
class Script : public Code {
public:
    Script(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args, const char* name);

    int argc() const { return argc_; }
    Value arg(int i) const { return i >= 0 && i < argc_ && args_[i] ? Value(*args_[i]) : Value(); }
    // Ends the script with a result: `return c.ret(x);`, or `return c.ret();` for none.
    RValue& ret(const Value& v);
    RValue& ret() { return result_; }

private:
    ScriptFrame frame_;
    RValue& result_;
    int argc_;
    RValue** args_;
};

}  // namespace game

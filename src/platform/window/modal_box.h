#pragma once
// Modal message boxes that SIGINT and SIGTERM close.
//
// SDL shows a message box in a process of its own (a forked child on X11, zenity on Wayland) and
// waits for it, taking the wait up again after a signal; the runner's signal handler only notes a
// signal for the next pump. Left alone, a box would stay up through any number of signals, with the
// game blocked behind it.
//
// While a ModalBoxSignals lives on a thread, every process that thread forks is noted, and gets the
// default signal actions and the order to die with the runner. SIGINT or SIGTERM then kills the
// noted processes that are still running: the wait ends and the box's call returns its failure,
// which Signalled() tells from a box that could not be shown. When the guard ends, the handlers
// that were installed before come back and a signal it caught is raised again for them, so the
// game still ends as on any signal. A box that no child shows (none was forked) cannot be closed:
// the second signal then ends the process, as the default action does.
//
// One guard at a time, on the thread that shows the box.
#include <csignal>

class ModalBoxSignals {
public:
    ModalBoxSignals();
    ~ModalBoxSignals();
    ModalBoxSignals(const ModalBoxSignals&) = delete;
    ModalBoxSignals& operator=(const ModalBoxSignals&) = delete;

    // The signal that closed the box (0: none came).
    int Signalled() const;

private:
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
};

// Modal message boxes that SIGINT and SIGTERM close: the processes that show them are noted at
// fork and killed on a signal.
#include "platform/window/modal_box.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace {

constexpr int kMaxChildren = 8;

// Shared with the fork and signal handlers: only plain values, each written before the handlers
// can see it.
struct BoxState {
    pthread_t owner{};
    int readFd = -1;   // the children's process ids, one pid_t each
    int writeFd = -1;  // -1: no guard is active
    volatile std::sig_atomic_t signal = 0;
    volatile std::sig_atomic_t signalsWithoutChild = 0;
    pid_t children[kMaxChildren] = {};
    volatile std::sig_atomic_t childCount = 0;
};
BoxState g_box;

// In a process forked while a guard is active, on the guard's thread: this is a box's process. It
// dies with the runner, keeps the default signal actions (Ctrl-C on the terminal closes it too)
// and reports its id.
extern "C" void NoteForkedChild()
{
    if (g_box.writeFd < 0 || !pthread_equal(pthread_self(), g_box.owner)) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(SIGINT, &byDefault, nullptr);
    sigaction(SIGTERM, &byDefault, nullptr);
    const pid_t self = getpid();
    const ssize_t written = write(g_box.writeFd, &self, sizeof self);
    (void)written;  // nothing to be done in a fresh child when the pipe is gone
    close(g_box.readFd);
    close(g_box.writeFd);
    g_box.readFd = g_box.writeFd = -1;
}

extern "C" void OnSignalDuringBox(int signal)
{
    const int savedErrno = errno;
    g_box.signal = signal;
    pid_t pid = 0;
    while (g_box.childCount < kMaxChildren && read(g_box.readFd, &pid, sizeof pid) == static_cast<ssize_t>(sizeof pid)) {
        g_box.children[g_box.childCount] = pid;
        g_box.childCount = g_box.childCount + 1;
    }
    bool killed = false;
    for (int i = 0; i < g_box.childCount; ++i) {
        // Only a child still running: one already waited for may have passed its id on.
        if (waitpid(g_box.children[i], nullptr, WNOHANG) != 0) continue;
        kill(g_box.children[i], SIGKILL);
        killed = true;
    }
    if (!killed) g_box.signalsWithoutChild = g_box.signalsWithoutChild + 1;
    if (!killed && g_box.signalsWithoutChild >= 2) {
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        sigaction(signal, &byDefault, nullptr);
        raise(signal);
    }
    errno = savedErrno;
}

}  // namespace

ModalBoxSignals::ModalBoxSignals()
{
    static std::once_flag registered;
    std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, NoteForkedChild); });
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) fds[0] = fds[1] = -1;
    g_box.owner = pthread_self();
    g_box.signal = 0;
    g_box.signalsWithoutChild = 0;
    g_box.childCount = 0;
    g_box.readFd = fds[0];
    g_box.writeFd = fds[1];
    struct sigaction action {};
    action.sa_handler = OnSignalDuringBox;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaction(SIGINT, &action, &previousInt_);
    sigaction(SIGTERM, &action, &previousTerm_);
}

ModalBoxSignals::~ModalBoxSignals()
{
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
    const int fds[2] = {g_box.readFd, g_box.writeFd};
    g_box.writeFd = g_box.readFd = -1;
    for (int fd : fds)
        if (fd >= 0) close(fd);
    if (g_box.signal != 0) raise(g_box.signal);
}

int ModalBoxSignals::Signalled() const { return g_box.signal; }

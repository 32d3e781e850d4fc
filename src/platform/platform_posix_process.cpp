#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/platform.hpp"
#include "platform/platform_posix.hpp"

namespace {

// The temporary that a signal handler removes: its directory and name,
// copied here while the signals are held, and whether it exists (armed).
struct PendingTemporary {
    volatile sig_atomic_t armed;
    int directory;
    char name[NAME_MAX + 1];
};
PendingTemporary pending{0, -1, {}};

// The signals that end a run and can be caught: every one whose default
// action ends the process, but SIGPIPE and SIGXFSZ, which prepareProcess
// ignores so that the write fails with its message instead. The real-time
// signals (SIGRTMIN..SIGRTMAX) are added at run time; the C library keeps
// the two below SIGRTMIN for itself.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
    SIGXCPU,   SIGTRAP, SIGSYS,  SIGSEGV, SIGBUS,  SIGILL,  SIGFPE,  SIGABRT,
#if defined(__linux__)
    SIGIO,  // SIGPOLL; on the BSDs its default is to ignore it
    SIGPWR,
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
#endif
};

// Whether the signal was sent by another process (kill, a terminal's
// keys come as such too) rather than raised by the process or its own
// fault.
bool sentFromOutside(const siginfo_t* info)
{
    if (info == nullptr || info->si_pid == getpid()) {
        return false;
    }
    return info->si_code == SI_USER || info->si_code == SI_QUEUE
#if defined(SI_TKILL)
           || info->si_code == SI_TKILL
#endif
        ;
}

// A fault of the process itself (a bad address, an abort), after which its
// own memory, the pending name among it, is not to be trusted.
bool isFault(int number)
{
    return number == SIGSEGV || number == SIGBUS || number == SIGILL || number == SIGFPE ||
           number == SIGABRT;
}

// Removes the temporary, then ends the process by the signal, as it would
// have ended without the handler: the default action is put back and the
// signal raised again, held until the handler returns, so that whoever
// waits sees a run that died of it. A fault signal removes the temporary
// only when another process sent it. Only async-signal-safe calls, on the
// name prepared before.
extern "C" void removeTemporaryAndEnd(int number, siginfo_t* info, void* /*context*/)
{
    if (pending.armed != 0 && (!isFault(number) || sentFromOutside(info))) {
        unlinkat(pending.directory, pending.name, 0);
    }
    signal(number, SIG_DFL);
    raise(number);
}

// The ending signals, for holding them while the temporary comes into
// being, and for the handler to hold while it runs.
sigset_t endingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int number : kEndingSignals) {
        sigaddset(&set, number);
    }
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
        sigaddset(&set, number);
    }
#endif
    return set;
}

// Installs the handler for the ending signals, once, while they are held: a
// signal that was ignored when the run started (nohup, a background job)
// is ignored again at once and stays so, and one that already has a
// handler (a program that runs this code in its own process) keeps it.
void catchEndingSignals(const sigset_t& held)
{
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    struct sigaction action {};
    action.sa_sigaction = removeTemporaryAndEnd;
    action.sa_flags = SA_SIGINFO;
    action.sa_mask = held;
    for (int number = 1; number < NSIG; ++number) {
        struct sigaction before {};
        if (sigismember(&held, number) == 1 && sigaction(number, &action, &before) == 0 &&
            ((before.sa_flags & SA_SIGINFO) != 0 || before.sa_handler != SIG_DFL)) {
            sigaction(number, &before, nullptr);
        }
    }
}

// Which of descriptors 0, 1 and 2 were closed when the run started.
bool closedAtStart[3] = {false, false, false};

}  // namespace

namespace posix_platform {

sigset_t holdEndingSignals()
{
    const sigset_t held = endingSignals();
    sigset_t before;
    sigprocmask(SIG_BLOCK, &held, &before);
    return before;
}

void releaseEndingSignals(const sigset_t& before)
{
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

void armTemporary(int dir, const char* name)
{
    catchEndingSignals(endingSignals());
    memcpy(pending.name, name, strlen(name) + 1);
    pending.directory = dir;
    pending.armed = 1;
}

void disarmTemporary()
{
    pending.armed = 0;
}

bool standardStreamWasClosedAtStart(int fd)
{
    return fd >= 0 && fd <= 2 && closedAtStart[fd];
}

}  // namespace posix_platform

bool prepareProcess()
{
    // One poll tells which of the three are closed (POLLNVAL); open takes
    // the lowest free number, so they are reopened in order.
    struct pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    while (poll(standard, 3, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    for (int fd = 0; fd <= 2; ++fd) {
        closedAtStart[fd] = (standard[fd].revents & POLLNVAL) != 0;
    }
    for (int fd = 0; fd <= 2; ++fd) {
        if ((standard[fd].revents & POLLNVAL) != 0 && open("/dev/null", O_RDWR) != fd) {
            return false;
        }
    }
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    return true;
}

int runProgram(int argc, ArgumentChar** argv, ProgramRun run)
{
    if (!prepareProcess()) {
        return 1;
    }
    return run(argc - 1, argv + 1);
}

void writeMessage(const char* line)
{
    fputs(line, stderr);
}

const char* describeFileError(FileError error)
{
    return strerror(error);
}

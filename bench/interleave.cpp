// Times two commands interleaved, A, B, A, B..., so that both see the same
// machine: on a shared machine whole-command timings drift by tens of per
// cent between invocations, but neighbouring runs do not. For each command
// it prints the median wall time of a run (from posix_spawn to its exit,
// in nanoseconds), the largest number of minor page faults of its runs, as
// wait4 reports them, and its peak resident set (KiB). The peak is read
// from the process's own VmHWM at its exit, in a few separate runs under
// ptrace: wait4's figure would include the spawning parent's memory.
//   glypharo_interleave ROUNDS A... -- B...
// Standard output of both commands goes to /dev/null. A command that fails
// stops the measurement with status 1.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>

#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Runs {
    std::vector<char*> argv;
    std::vector<long> nanoseconds;
    long faults = 0;
    long peakKib = 0;
};

bool runOnce(Runs& runs, const posix_spawn_file_actions_t& actions)
{
    timespec start{};
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = 0;
    if (posix_spawn(&pid, runs.argv[0], &actions, nullptr, runs.argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        return false;
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    runs.nanoseconds.push_back((end.tv_sec - start.tv_sec) * 1000000000L +
                               (end.tv_nsec - start.tv_nsec));
    runs.faults = std::max(runs.faults, usage.ru_minflt);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs the command once, stopped at its exit to read its VmHWM; 0 when
// that fails.
long peakKib(Runs& runs)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execv(runs.argv[0], runs.argv.data());
        _exit(127);
    }
    int status = 0;
    long peak = 0;
    waitpid(pid, &status, 0);  // stopped at the exec
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT));
    ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            char path[64];
            snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
            if (FILE* f = fopen(path, "r")) {
                char line[256];
                while (fgets(line, sizeof line, f) != nullptr) {
                    if (strncmp(line, "VmHWM:", 6) == 0) {
                        peak = strtol(line + 6, nullptr, 10);
                    }
                }
                fclose(f);
            }
        }
        ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    }
    return peak;
}

long median(std::vector<long> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        fputs("usage: glypharo_interleave ROUNDS A... -- B...\n", stderr);
        return 2;
    }
    const long rounds = strtol(argv[1], nullptr, 10);
    Runs a;
    Runs b;
    Runs* filling = &a;
    for (int i = 2; i < argc; ++i) {
        if (strcmp(argv[i], "--") == 0 && filling == &a) {
            filling = &b;
        } else {
            filling->argv.push_back(argv[i]);
        }
    }
    if (rounds < 1 || a.argv.empty() || b.argv.empty()) {
        fputs("glypharo_interleave: nothing to run\n", stderr);
        return 2;
    }
    a.argv.push_back(nullptr);
    b.argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    for (long round = 0; round < rounds; ++round) {
        if (!runOnce(a, actions) || !runOnce(b, actions)) {
            fprintf(stderr, "glypharo_interleave: a run failed in round %ld\n", round);
            return 1;
        }
    }
    for (int i = 0; i < 5; ++i) {
        a.peakKib = std::max(a.peakKib, peakKib(a));
        b.peakKib = std::max(b.peakKib, peakKib(b));
    }
    printf("%ld %ld %ld\n%ld %ld %ld\n", median(a.nanoseconds), a.faults, a.peakKib,
           median(b.nanoseconds), b.faults, b.peakKib);
    return 0;
}

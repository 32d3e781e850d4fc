// Times two commands interleaved, A, B, A, B..., so that both see the same
// machine: on a shared machine whole-command timings drift by tens of per
// cent between invocations, but neighbouring runs do not. For each command
// it prints the median wall time of a run (from posix_spawn to its exit,
// in nanoseconds), and the largest number of minor page faults and the
// largest peak resident set (KiB) of its runs, as wait4 reports them.
//   glypharo_interleave ROUNDS A... -- B...
// Standard output of both commands goes to /dev/null. A command that fails
// stops the measurement with status 1.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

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
    runs.peakKib = std::max(runs.peakKib, usage.ru_maxrss);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
    printf("%ld %ld %ld\n%ld %ld %ld\n", median(a.nanoseconds), a.faults, a.peakKib,
           median(b.nanoseconds), b.faults, b.peakKib);
    return 0;
}

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif

#include "platform/platform.hpp"

namespace {

// A plain file is known by its inode; a block device (storage, too) by the
// device it is, whatever node names it. Other devices are never the same
// file: /dev/null may stand on both sides.
FileIdentity identityOf(const struct stat& st)
{
    if (S_ISBLK(st.st_mode)) {
        return FileIdentity{true, UINT64_MAX, static_cast<uint64_t>(st.st_rdev)};
    }
    return FileIdentity{S_ISREG(st.st_mode), static_cast<uint64_t>(st.st_dev),
                        static_cast<uint64_t>(st.st_ino)};
}

bool sameFile(const FileIdentity& a, const FileIdentity& b)
{
    return a.comparable && b.comparable && a.volume == b.volume && a.index == b.index;
}

int descriptorOf(intptr_t handle)
{
    return static_cast<int>(handle);
}

// Writes all bytes, again after an interruption or a short write.
FileError writeAll(int fd, const uint8_t* bytes, size_t length)
{
    while (length > 0) {
        const ssize_t n = write(fd, bytes, length);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return 0;
}

FileError closeChecked(int fd)
{
    return close(fd) == 0 || errno == EINTR ? 0 : errno;
}

// Where outfile's directory is and which name it has there. False when
// outfile names no file in a directory (it ends in a slash).
bool splitName(const char* name, char (&directory)[kTemporaryPathBytes], const char*& base)
{
    const char* slash = strrchr(name, '/');
    base = slash != nullptr ? slash + 1 : name;
    if (*base == '\0') {
        return false;
    }
    if (slash == nullptr) {
        memcpy(directory, ".", 2);
        return true;
    }
    const size_t length = slash == name ? 1 : static_cast<size_t>(slash - name);
    if (length >= sizeof directory) {
        return false;
    }
    memcpy(directory, name, length);
    directory[length] = '\0';
    return true;
}

// Six letters or digits, different on every call: the unique part of a
// temporary's name. The name is only a convenience (creating it with
// O_EXCL is what makes it the run's own), so time and addresses suffice.
void uniqueSuffix(char* out, uint64_t& state)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    state += 0x9E3779B97F4A7C15U;
    uint64_t bits = state;
    bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9U;
    bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBU;
    bits ^= bits >> 31;
    for (int i = 0; i < 6; ++i) {
        out[i] = kLetters[bits % 62];
        bits /= 62;
    }
}

// The temporary that a signal handler removes: its directory and name,
// copied here while the signals are held, and whether it exists (armed).
struct PendingTemporary {
    volatile sig_atomic_t armed;
    int directory;
    char name[NAME_MAX + 1];
};
PendingTemporary pending{0, -1, {}};

// The signals that end a run from outside and can be caught: a terminal's
// Ctrl-C and hang-up, kill's default.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Removes the temporary, then ends the process by the signal, as it would
// have ended without the handler: the default action is put back and the
// signal raised again, held until the handler returns, so that whoever
// waits sees a run that died of it. Only async-signal-safe calls, on the
// name prepared before.
extern "C" void removeTemporaryAndEnd(int number)
{
    if (pending.armed != 0) {
        unlinkat(pending.directory, pending.name, 0);
    }
    signal(number, SIG_DFL);
    raise(number);
}

// The three signals, for holding them while the temporary comes into being.
sigset_t endingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int number : kEndingSignals) {
        sigaddset(&set, number);
    }
    return set;
}

// Installs the handler for the three signals, once, while they are held: a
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
    action.sa_handler = removeTemporaryAndEnd;
    action.sa_mask = held;
    for (const int number : kEndingSignals) {
        struct sigaction before {};
        if (sigaction(number, &action, &before) == 0 && before.sa_handler != SIG_DFL) {
            sigaction(number, &before, nullptr);
        }
    }
}

// No signal handler removes the temporary from now on: called before its
// directory is closed, once it was renamed or removed.
void disarm()
{
    pending.armed = 0;
}

// Creates the temporary's file in dir under a new name, while the three
// signals are held, so that from the moment it exists a handler knows it.
// The descriptor, or -1 with errno.
int createUniquely(int dir, char* name, char* suffix, mode_t mode)
{
    const sigset_t held = endingSignals();
    sigset_t before;
    sigprocmask(SIG_BLOCK, &held, &before);
    catchEndingSignals(held);
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t state = static_cast<uint64_t>(now.tv_nsec) ^ static_cast<uint64_t>(now.tv_sec) << 30 ^
                     reinterpret_cast<uintptr_t>(&now);
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        uniqueSuffix(suffix, state);
        fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    const int created = errno;
    if (fd >= 0) {
        memcpy(pending.name, name, strlen(name) + 1);
        pending.directory = dir;
        pending.armed = 1;
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = created;
    return fd;
}

enum class Temporary { created, refused, failed };

// Creates the temporary ".<base>.XXXXXX" (".glypharo.XXXXXX" where that
// would be longer than a file name may be) in the open directory dir, which
// it takes over, with the permission bits, owner and group it is to have
// (old: the replaced file's status, or nullptr for a new file: 0666 less
// the umask, as any created file). The directory stays open, so that the
// rename and any removal reach this temporary even if the directory is
// moved meanwhile. refused: the directory takes no new file, or the owner
// cannot be given.
Temporary createTemporary(int dir, const char* base, const struct stat* old, OutputFile& file,
                          FileError& error)
{
    const size_t baseLength = strlen(base);
    const bool fits = baseLength + 8 <= NAME_MAX;
    const size_t prefixLength = fits ? baseLength : 8;
    file.temporary[0] = '.';
    memcpy(file.temporary + 1, fits ? base : "glypharo", prefixLength);
    char* suffix = file.temporary + 1 + prefixLength;
    suffix[0] = '.';
    suffix[7] = '\0';
    const auto wanted = static_cast<mode_t>(old != nullptr ? old->st_mode & 0777 : 0666);
    const int fd = createUniquely(dir, file.temporary, suffix + 1, wanted);
    if (fd < 0) {
        error = errno;
        close(dir);
        file.temporary[0] = '\0';
        return error == EACCES || error == EROFS || error == EPERM ? Temporary::refused
                                                                   : Temporary::failed;
    }
    memcpy(file.replaced, base, baseLength + 1);
    file.handle = fd;
    file.directory = dir;
    if (old == nullptr) {
        return Temporary::created;  // the umask gave it its bits, as any new file
    }
    // An old file's bits may be more than the umask lets through, and its
    // owner and group other than a new file gets.
    struct stat st {};
    bool given = fstat(fd, &st) == 0;
    if (given && (st.st_uid != old->st_uid || st.st_gid != old->st_gid)) {
        given = fchown(fd, old->st_uid, old->st_gid) == 0;
    }
    if (given && (st.st_mode & 0777) != wanted && fchmod(fd, wanted) != 0) {
        error = errno;
        abandonOutput(file);
        return Temporary::failed;
    }
    if (!given) {
        abandonOutput(file);
        return Temporary::refused;
    }
    return Temporary::created;
}

// Opens the directory of name and tells name's last component (base). -1
// with error: refused where the name has no such component (it ends in a
// slash) or the directory may not be searched, failed otherwise.
int openDirectoryOf(const char* name, const char*& base, Temporary& why, FileError& error)
{
    char directory[kTemporaryPathBytes];
    if (!splitName(name, directory, base)) {
        why = Temporary::refused;
        return -1;
    }
#if defined(O_PATH)
    const int directoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
    const int directoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    const int dir = open(directory, directoryFlags);
    if (dir < 0) {
        error = errno;
        why = error == EACCES ? Temporary::refused : Temporary::failed;
    }
    return dir;
}

// createTemporary in name's directory.
Temporary createTemporary(const char* name, const struct stat* old, OutputFile& file,
                          FileError& error)
{
    const char* base = nullptr;
    Temporary why = Temporary::failed;
    const int dir = openDirectoryOf(name, base, why, error);
    return dir < 0 ? why : createTemporary(dir, base, old, file, error);
}

// Takes fd as the in-place output, unless it is the input itself.
OutputOpen inPlace(int fd, const InputFile& in, OutputFile& file, FileError& error)
{
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        error = errno;
        close(fd);
        return OutputOpen::failed;
    }
    if (sameFile(identityOf(st), in.identity)) {
        close(fd);
        return OutputOpen::sameFile;
    }
    file.handle = fd;
    file.replacing = false;
    file.plainInPlace = S_ISREG(st.st_mode);
    return OutputOpen::opened;
}

// The file the in-place open just created (where a symbolic link led
// nowhere), by its full path, so that a failed run can remove it again. A
// file that has bytes is not the run's own and is never removed.
void rememberCreated(const char* name, int fd, OutputFile& file)
{
    struct stat st {};
    char resolved[PATH_MAX];
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 && st.st_nlink == 1 &&
        realpath(name, resolved) != nullptr && strlen(resolved) < sizeof file.created) {
        memcpy(file.created, resolved, strlen(resolved) + 1);
    }
}

// Removes the file the in-place open created, if the name still leads to it.
void removeCreated(OutputFile& file, int fd)
{
    struct stat opened {};
    struct stat named {};
    if (file.created[0] != '\0' && fstat(fd, &opened) == 0 && stat(file.created, &named) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
        unlink(file.created);
    }
    file.created[0] = '\0';
}

OutputOpen openAsNew(int dir, const char* base, const char* name, const InputFile& in,
                     OutputFile& file, FileError& error);

// createTemporary in the open directory dir under base, or, where dir is
// -1, in name's own directory under its last component.
Temporary createTemporaryAt(int dir, const char* base, const char* name, const struct stat* old,
                            OutputFile& file, FileError& error)
{
    return dir >= 0 ? createTemporary(dir, base, old, file, error)
                    : createTemporary(name, old, file, error);
}

// Opens the file a symbolic link leads to, for writing in place. A link to
// no file stays a link and its target is created, and removed again if the
// run fails.
int openThroughLink(const char* name, OutputFile& file)
{
    int fd = open(name, O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno == ENOENT) {
        fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            rememberCreated(name, fd, file);
        }
    }
    return fd;
}

// Writes through the link name in place: where it leads to no name that a
// rename could replace (an open file of /proc such as /dev/stdout names).
OutputOpen inPlaceThroughLink(const char* name, const InputFile& in, OutputFile& file,
                              FileError& error)
{
    const int fd = openThroughLink(name, file);
    if (fd < 0) {
        error = errno;
        return OutputOpen::failed;
    }
    const OutputOpen result = inPlace(fd, in, file, error);
    if (result != OutputOpen::opened && file.created[0] != '\0') {
        unlink(file.created);  // only the input could be the same file, and it is not new
        file.created[0] = '\0';
    }
    return result;
}

// A running program cannot be opened for writing (ETXTBSY), but a plain one
// can be replaced like any other. dir and base as for createTemporaryAt.
OutputOpen replaceRunningProgram(int dir, const char* base, const char* name, const InputFile& in,
                                 OutputFile& file, FileError& error)
{
    struct stat named {};
    const int found =
        dir >= 0 ? fstatat(dir, base, &named, AT_SYMLINK_NOFOLLOW) : lstat(name, &named);
    if (found == 0 && S_ISREG(named.st_mode) && !sameFile(identityOf(named), in.identity)) {
        switch (createTemporaryAt(dir, base, name, &named, file, error)) {
        case Temporary::created:
            file.replacing = true;
            return OutputOpen::opened;
        case Temporary::refused:
            break;
        case Temporary::failed:
            return OutputOpen::failed;
        }
    } else if (dir >= 0) {
        close(dir);
    }
    error = ETXTBSY;
    return OutputOpen::failed;
}

// fd, opened without following a link at dir and base (as for
// createTemporaryAt), is outfile: a plain file is replaced by a temporary
// with its bits, owner and group, whatever other names it has (they keep
// the old bytes); anything else is written in place, as is a plain file
// whose directory takes no new file or whose owner cannot be given.
OutputOpen replaceOrInPlace(int fd, int dir, const char* base, const char* name,
                            const InputFile& in, OutputFile& file, FileError& error)
{
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || sameFile(identityOf(st), in.identity)) {
        if (dir >= 0) {
            close(dir);
        }
        return inPlace(fd, in, file, error);
    }
    const Temporary temporary = createTemporaryAt(dir, base, name, &st, file, error);
    if (temporary == Temporary::refused) {
        return inPlace(fd, in, file, error);
    }
    close(fd);
    file.replacing = temporary == Temporary::created;
    return file.replacing ? OutputOpen::opened : OutputOpen::failed;
}

// Whether the symbolic link at path belongs to the process file system
// (/proc/self/fd/1, which /dev/stdout leads to): such a link stands for an
// open file, a pipe or a terminal, whatever its text says, and is never
// followed by its text. So too where that cannot be told.
bool standsForAnOpenFile(const char* path)
{
#if defined(__linux__)
    constexpr decltype(statfs::f_type) kProcessFileSystem = 0x9fa0;  // PROC_SUPER_MAGIC
    char directory[kTemporaryPathBytes];
    const char* base = nullptr;
    struct statfs fs {};
    return !splitName(path, directory, base) || statfs(directory, &fs) != 0 ||
           fs.f_type == kProcessFileSystem;
#else
    (void)path;
    return false;
#endif
}

enum class Resolved { name, openFile, failed };

// Follows the symbolic link name to the file it finally leads to, one
// readlink at a time and at most 40 links, as the system follows them:
// resolved is then a name whose last component is no link, or does not
// exist. The folders on the way are the system's to follow when it is
// opened.
Resolved resolveLink(const char* name, char (&resolved)[kTemporaryPathBytes], FileError& error)
{
    const size_t length = strlen(name);
    if (length >= sizeof resolved) {
        error = ENAMETOOLONG;
        return Resolved::failed;
    }
    memcpy(resolved, name, length + 1);
    for (int hop = 0; hop < 40; ++hop) {
        char target[kTemporaryPathBytes];
        const ssize_t n = readlink(resolved, target, sizeof target);
        if (n < 0) {
            if (errno == EINVAL || errno == ENOENT) {
                return Resolved::name;  // no link, or nothing there yet
            }
            error = errno;
            return Resolved::failed;
        }
        if (standsForAnOpenFile(resolved)) {
            return Resolved::openFile;
        }
        // A relative target is taken from the link's own folder.
        const char* slash = strrchr(resolved, '/');
        const size_t kept =
            target[0] == '/' || slash == nullptr ? 0 : static_cast<size_t>(slash - resolved) + 1;
        if (kept + static_cast<size_t>(n) >= sizeof resolved) {
            error = ENAMETOOLONG;
            return Resolved::failed;
        }
        memcpy(resolved + kept, target, static_cast<size_t>(n));
        resolved[kept + static_cast<size_t>(n)] = '\0';
    }
    error = ELOOP;
    return Resolved::failed;
}

// outfile name is a symbolic link: the file it finally leads to is opened
// without following a link, in its own opened directory, which is where
// its temporary is made and renamed, so that a link changed meanwhile
// cannot turn the rename elsewhere; the opened file is checked against
// infile. The link stays a link. A target that turns into a link between
// the resolving and the opening is resolved again, a few times.
OutputOpen openLinkTarget(const char* name, const InputFile& in, OutputFile& file, FileError& error)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        char resolved[kTemporaryPathBytes];
        switch (resolveLink(name, resolved, error)) {
        case Resolved::name:
            break;
        case Resolved::openFile:
            return inPlaceThroughLink(name, in, file, error);
        case Resolved::failed:
            return OutputOpen::failed;
        }
        const char* base = nullptr;
        Temporary why = Temporary::failed;
        const int dir = openDirectoryOf(resolved, base, why, error);
        if (dir < 0) {
            // The open through the link tells the reason, or writes in place.
            return inPlaceThroughLink(name, in, file, error);
        }
        const int fd = openat(dir, base, O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) {
            return replaceOrInPlace(fd, dir, base, name, in, file, error);
        }
        error = errno;
        if (error == ENOENT) {
            return openAsNew(dir, base, name, in, file, error);
        }
        if (error == ETXTBSY) {
            return replaceRunningProgram(dir, base, name, in, file, error);
        }
        close(dir);
        if (error != ELOOP && error != EMLINK) {
            return OutputOpen::failed;
        }
    }
    return OutputOpen::failed;
}

}  // namespace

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

bool namesStream(const char* /*name*/)
{
    return false;
}

const char* describeFileError(FileError error)
{
    return strerror(error);
}

FileError openInput(const char* name, InputFile& file)
{
    const int fd = open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return errno;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        const FileError error = errno;
        close(fd);
        return error;
    }
    if (S_ISDIR(st.st_mode)) {
        close(fd);
        return EISDIR;
    }
    file.handle = fd;
    file.identity = identityOf(st);
    return 0;
}

bool namesInputFile(const InputFile& in, const char* name)
{
    struct stat st {};
    return stat(name, &st) == 0 && sameFile(identityOf(st), in.identity);
}

FileError readInput(const InputFile& file, uint8_t* buffer, size_t capacity, size_t& length)
{
    length = 0;
    while (length < capacity) {
        const ssize_t n = read(descriptorOf(file.handle), buffer + length, capacity - length);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            break;
        }
        length += static_cast<size_t>(n);
    }
    return 0;
}

void closeInput(InputFile& file)
{
    close(descriptorOf(file.handle));
    file.handle = -1;
}

OutputOpen openOutput(const char* name, const InputFile& in, OutputFile& file, FileError& error)
{
    file.handle = -1;
    file.name = name;
    file.replacing = false;
    file.plainInPlace = false;
    file.directory = -1;
    file.temporary[0] = '\0';
    file.created[0] = '\0';

    // Opened without cutting and without following a symbolic link: this
    // refuses a file the process may not write, and the descriptor tells
    // what the name is (a plain file can be replaced) and whether it is the
    // input after all.
    const int fd = open(name, O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
        return replaceOrInPlace(fd, -1, nullptr, name, in, file, error);
    }
    error = errno;
    switch (error) {
    case ENOENT:
        return openAsNew(-1, nullptr, name, in, file, error);
    case ELOOP:
    case EMLINK:  // a symbolic link, on some systems
        return openLinkTarget(name, in, file, error);
    case ETXTBSY:
        return replaceRunningProgram(-1, nullptr, name, in, file, error);
    default:
        return OutputOpen::failed;
    }
}

namespace {

// The written and closed temporary takes outfile's name, unless writing it
// failed (error): then it is removed, and outfile stays as it was.
FileError takeOutfileName(OutputFile& file, FileError error)
{
    const int dir = descriptorOf(file.directory);
    // Held from the rename until the handler knows of it: a signal in
    // between would remove the temporary's name after it was given away,
    // which another run could have taken for its own temporary meanwhile.
    const sigset_t held = endingSignals();
    sigset_t before;
    sigprocmask(SIG_BLOCK, &held, &before);
    if (error == 0 && renameat(dir, file.temporary, dir, file.replaced) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlinkat(dir, file.temporary, 0);
    }
    disarm();
    sigprocmask(SIG_SETMASK, &before, nullptr);
    close(dir);
    file.directory = -1;
    file.temporary[0] = '\0';
    return error;
}

}  // namespace

FileError commitOutput(OutputFile& file, const uint8_t* bytes, size_t length)
{
    const int fd = descriptorOf(file.handle);
    FileError error = 0;
    if (file.replacing) {
        const FileError written = writeAll(fd, bytes, length);
        const FileError closed = closeChecked(fd);
        file.handle = -1;
        return takeOutfileName(file, written != 0 ? written : closed);
    }
    // In place: a plain file is locked against other runs, so that their
    // bytes do not mix, and cut before the write. Where the file system has
    // no locks the write goes on without one.
    if (file.plainInPlace) {
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        if (ftruncate(fd, 0) != 0) {
            error = errno;
        }
    }
    if (error == 0) {
        error = writeAll(fd, bytes, length);
    }
    if (error != 0) {
        removeCreated(file, fd);
    }
    const FileError closed = closeChecked(fd);
    file.handle = -1;
    if (error == 0 && closed != 0) {
        error = closed;
    }
    return error;
}

void abandonOutput(OutputFile& file)
{
    if (file.handle >= 0) {
        removeCreated(file, descriptorOf(file.handle));
        close(descriptorOf(file.handle));
        file.handle = -1;
    }
    if (file.temporary[0] != '\0' && file.directory >= 0) {
        unlinkat(descriptorOf(file.directory), file.temporary, 0);
    }
    file.temporary[0] = '\0';
    disarm();
    if (file.directory >= 0) {
        close(descriptorOf(file.directory));
        file.directory = -1;
    }
}

namespace {

// outfile does not exist (at dir and base, as for createTemporaryAt): a
// temporary replaces nothing, or, where the directory refuses it, the file
// is created in place (which then mostly fails the same way, with the
// directory's reason).
OutputOpen openAsNew(int dir, const char* base, const char* name, const InputFile& in,
                     OutputFile& file, FileError& error)
{
    switch (createTemporaryAt(dir, base, name, nullptr, file, error)) {
    case Temporary::created:
        file.replacing = true;
        return OutputOpen::opened;
    case Temporary::failed:
        return OutputOpen::failed;
    case Temporary::refused:
        break;
    }
    if (dir >= 0) {
        return inPlaceThroughLink(name, in, file, error);
    }
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        if (errno == EEXIST) {
            return openOutput(name, in, file, error);  // made by someone else meanwhile
        }
        error = errno;
        return OutputOpen::failed;
    }
    rememberCreated(name, fd, file);
    return inPlace(fd, in, file, error);
}

}  // namespace

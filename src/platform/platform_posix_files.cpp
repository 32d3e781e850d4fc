#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif

#include "platform/platform.hpp"
#include "platform/platform_posix.hpp"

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

// Creates the temporary's file in dir under a new name, while the ending
// signals are held, so that from the moment it exists a handler knows it.
// The descriptor, or -1 with errno.
int createUniquely(int dir, char* name, char* suffix, mode_t mode)
{
    const sigset_t before = posix_platform::holdEndingSignals();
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
        posix_platform::armTemporary(dir, name);
    }
    posix_platform::releaseEndingSignals(before);
    errno = created;
    return fd;
}

enum class Temporary { created, refused, failed };

// Takes the temporary away again (removed, closed, no longer the signal
// handler's), leaving its directory open for the caller.
void dropTemporary(OutputFile& file)
{
    unlinkat(descriptorOf(file.directory), file.temporary, 0);
    posix_platform::disarmTemporary();
    close(descriptorOf(file.handle));
    file.handle = -1;
    file.directory = -1;
    file.temporary[0] = '\0';
}

// Creates the temporary ".<base>.XXXXXX" (".glypharo.XXXXXX" where that
// would be longer than a file name may be) in the open directory dir, with
// the permission bits, owner and group it is to have (old: the replaced
// file's status, or nullptr for a new file: 0666 less the umask, as any
// created file). Once created, the output keeps dir open (file.directory),
// so that the rename and any removal reach this temporary even if the
// directory is moved meanwhile; otherwise dir stays the caller's. refused:
// the directory takes no new file, or the owner cannot be given.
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
        dropTemporary(file);
        return Temporary::failed;
    }
    if (!given) {
        dropTemporary(file);
        return Temporary::refused;
    }
    return Temporary::created;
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

// Removes the file the in-place open created, if its name in the kept
// directory still leads to it, and closes that directory.
void removeCreated(OutputFile& file, int fd)
{
    struct stat opened {};
    struct stat named {};
    if (file.created[0] != '\0' && file.directory >= 0 && fstat(fd, &opened) == 0 &&
        fstatat(descriptorOf(file.directory), file.created, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
        unlinkat(descriptorOf(file.directory), file.created, 0);
    }
    file.created[0] = '\0';
}

// The most links followed from outfile's name to its file, as the system
// follows at most 40 (MAXSYMLINKS).
constexpr int kMostLinks = 40;

// How often the resolution starts again when the file or a folder on its
// way changed under it, before the run gives up with the last reason.
constexpr int kMostAttempts = 10;

// One try at pinning outfile down: opened, same file or failed as
// openOutput tells, or again when something on the way changed meanwhile.
enum class Attempt { opened, sameFile, failed, again };

Attempt attemptOf(OutputOpen result)
{
    switch (result) {
    case OutputOpen::opened:
        return Attempt::opened;
    case OutputOpen::sameFile:
        return Attempt::sameFile;
    case OutputOpen::failed:
        break;
    }
    return Attempt::failed;
}

#if defined(O_PATH)
constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// A folder that anyone may write to but where only owners may delete (the
// sticky bit, as on /tmp) is where one user can lay a trap for another: a
// link there is followed, and a plain file or FIFO there written or
// replaced, only when it is the caller's (the user id that file access
// goes by) or the folder's owner's. Root passes the sticky bit by its
// privilege, so the run asks for itself. st is the entry's own status.
bool mayUseInStickyFolder(int dir, const struct stat& st)
{
    struct stat folder {};
    if (fstat(dir, &folder) != 0) {
        return false;
    }
    const bool guarded = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !guarded || st.st_uid == geteuid() || st.st_uid == folder.st_uid;
}

// Whether the open folder dir belongs to the process file system, whose
// links (/proc/self/fd/1, which /dev/stdout leads to) stand for open files,
// pipes and terminals, whatever their text says.
bool onProcessFileSystem(int dir)
{
#if defined(__linux__)
    constexpr decltype(statfs::f_type) kProcessFileSystem = 0x9fa0;  // PROC_SUPER_MAGIC
    struct statfs fs {};
    return fstatfs(dir, &fs) == 0 && fs.f_type == kProcessFileSystem;
#else
    (void)dir;
    return false;
#endif
}

// Whether base in dir, a folder of the process file system, is one of this
// process's own standard descriptors that was closed at start (/dev/stdout
// and /dev/fd/1 lead there, /dev/stdin and /dev/stderr likewise). The open
// dir holds its folder, so that the folder found again by name is that one.
bool namesClosedStandardStream(int dir, const char* base)
{
    struct stat folder {};
    if (base[0] < '0' || base[0] > '2' || base[1] != '\0' ||
        !posix_platform::standardStreamWasClosedAtStart(base[0] - '0') ||
        fstat(dir, &folder) != 0) {
        return false;
    }
    static const char* const kOwnFolders[] = {"/proc/self/fd", "/proc/thread-self/fd"};
    for (const char* own : kOwnFolders) {
        struct stat st {};
        if (stat(own, &st) == 0 && st.st_dev == folder.st_dev && st.st_ino == folder.st_ino) {
            return true;
        }
    }
    return false;
}

// The most bytes the walk of a path holds at once: the part of the path
// still to walk, with the texts of the links met on the way in front.
constexpr size_t kWalkBytes = 2 * kTemporaryPathBytes;

// Where a walk begins: the root for an absolute path, else at (a folder's
// descriptor, or AT_FDCWD for the working folder), as a descriptor of its
// own. -1 with errno.
int openWalkStart(int at, bool absolute)
{
    if (absolute || at == AT_FDCWD) {
        return openat(AT_FDCWD, absolute ? "/" : ".", kDirectoryFlags);
    }
    return fcntl(at, F_DUPFD_CLOEXEC, 0);
}

// The link name in dir (st, its own status), met on the way through
// folders: counted against kMostLinks, judged in dir, and its text put in
// front of what is left to walk (pending from start), or, for a link of
// the process file system, which stands for an open folder whatever its
// text says, followed by the system at once. dir changes to where the
// walk goes on: the root for an absolute text, the folder followed to.
FileError enterLink(int& dir, const char* name, const struct stat& st, int& links,
                    char (&pending)[kWalkBytes], size_t& start)
{
    if (links == kMostLinks) {
        return ELOOP;
    }
    ++links;
    int next = -1;
    if (onProcessFileSystem(dir)) {
        next = openat(dir, name, kDirectoryFlags);
    } else {
        if (!mayUseInStickyFolder(dir, st)) {
            return EACCES;
        }
        char text[kTemporaryPathBytes];
        const ssize_t n = readlinkat(dir, name, text, sizeof text);
        if (n < 0) {
            // No link now (EINVAL): the name is walked once more.
            return errno;
        }
        if (n == 0) {
            return ENOENT;  // an empty text names nothing
        }
        if (static_cast<size_t>(n) >= PATH_MAX || static_cast<size_t>(n) > start) {
            return ENAMETOOLONG;
        }
        start -= static_cast<size_t>(n);
        memcpy(pending + start, text, static_cast<size_t>(n));
        if (text[0] != '/') {
            return 0;  // walked on from the link's own folder
        }
        next = openWalkStart(AT_FDCWD, true);
    }
    if (next < 0) {
        return errno;
    }
    close(dir);
    dir = next;
    return 0;
}

// Opens the folder that the first length bytes of path name, taken from at,
// one component at a time as the system resolves a path, but never letting
// the system follow a link in the middle: each link is judged in the
// folder that holds it (mayUseInStickyFolder), as the last one is, and its
// text walked in its place, counted in links with every other link of the
// resolution. Repeated slashes are one, "." stays, and ".." goes to the
// parent of the folder reached, which after a link is the parent of its
// target. No bytes: at itself. -1 with error (ENOENT, ENOTDIR, EACCES,
// ELOOP, ENAMETOOLONG, ... as the system's open of the folder would say).
int openFolders(int at, const char* path, size_t length, int& links, FileError& error)
{
    if (length >= PATH_MAX) {
        error = ENAMETOOLONG;
        return -1;
    }
    char pending[kWalkBytes];
    size_t start = sizeof pending - 1 - length;
    memcpy(pending + start, path, length);
    pending[sizeof pending - 1] = '\0';
    int dir = openWalkStart(at, length > 0 && path[0] == '/');
    if (dir < 0) {
        error = errno;
        return -1;
    }
    for (;;) {
        while (pending[start] == '/') {
            ++start;
        }
        if (pending[start] == '\0') {
            return dir;
        }
        const size_t n = strcspn(pending + start, "/");
        if (n > NAME_MAX) {
            error = ENAMETOOLONG;
            break;
        }
        char name[NAME_MAX + 1];
        memcpy(name, pending + start, n);
        name[n] = '\0';
        start += n;
        if (strcmp(name, ".") == 0) {
            continue;
        }
        // ".." is never a link: the system takes it to the parent, across
        // a mount, and no higher than the root.
        const int next = openat(dir, name, kDirectoryFlags | O_NOFOLLOW);
        if (next >= 0) {
            close(dir);
            dir = next;
            continue;
        }
        error = errno;
        struct stat st {};
        // A link is no folder to open without following (ELOOP where the
        // open cannot take a path only).
        if ((error != ENOTDIR && error != ELOOP) ||
            fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
            break;  // missing, no folder, not to be searched, ...
        }
        error = enterLink(dir, name, st, links, pending, start);
        if (error == EINVAL) {
            start -= n;  // a folder or a file now: judged again by its name
        } else if (error != 0) {
            break;
        }
    }
    close(dir);
    return -1;
}

// A path that ends in a slash names a folder, never a file to write: a
// folder it names, or a name missing in its folder, is a folder's name that
// no file can take (EISDIR), and otherwise the walk of its folders tells
// why (ENOTDIR, ENOENT, ...), as the system's open would.
FileError folderNameError(int at, const char* path, int& links)
{
    size_t length = strlen(path);
    if (length == 0) {
        return ENOENT;
    }
    if (length >= PATH_MAX) {
        return ENAMETOOLONG;
    }
    while (length > 1 && path[length - 1] == '/') {
        --length;  // slashes only: the root
    }
    size_t folder = length;
    while (folder > 0 && path[folder - 1] != '/') {
        --folder;
    }
    FileError error = 0;
    const int dir = openFolders(at, path, folder, links, error);
    if (dir < 0) {
        return error;
    }
    const int named = openFolders(dir, path + folder, length - folder, links, error);
    close(dir);
    if (named >= 0) {
        close(named);
        return EISDIR;
    }
    return error == ENOENT ? EISDIR : error;
}

// Opens the folder of path, taken from at (a directory descriptor, or
// AT_FDCWD), and copies path's last component to base; links counts every
// link followed in the resolution. -1 with error.
int openFolderOf(int at, const char* path, char (&base)[NAME_MAX + 1], int& links, FileError& error)
{
    const char* slash = strrchr(path, '/');
    const char* last = slash != nullptr ? slash + 1 : path;
    if (*last == '\0') {
        error = folderNameError(at, path, links);
        return -1;
    }
    const size_t length = strlen(last);
    if (length > NAME_MAX) {
        error = ENAMETOOLONG;
        return -1;
    }
    size_t folder = 0;  // no slash: the folder is at itself
    if (slash != nullptr) {
        folder = slash == path ? 1 : static_cast<size_t>(slash - path);
    }
    const int dir = openFolders(at, path, folder, links, error);
    if (dir < 0) {
        return -1;
    }
    memcpy(base, last, length + 1);
    return dir;
}

// Follows the link base in dir one step: its text, taken from the link's
// own folder where it is relative, gives the next folder (returned) and
// base there. -1 with error.
int followLink(int dir, char (&base)[NAME_MAX + 1], int& links, FileError& error)
{
    char target[kTemporaryPathBytes];
    const ssize_t n = readlinkat(dir, base, target, sizeof target);
    if (n < 0 || static_cast<size_t>(n) >= sizeof target) {
        error = n < 0 ? errno : ENAMETOOLONG;
        return -1;
    }
    target[n] = '\0';
    return openFolderOf(target[0] == '/' ? AT_FDCWD : dir, target, base, links, error);
}

// base in dir is a link of the process file system: the open file it
// stands for is written in place, through that one link.
Attempt openStandingFile(int dir, const char* base, const InputFile& in, OutputFile& file,
                         FileError& error)
{
    if (namesClosedStandardStream(dir, base)) {
        error = EBADF;  // what a write to the closed descriptor would have said
        return Attempt::failed;
    }
    const int fd = openat(dir, base, O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = errno;
        return Attempt::failed;
    }
    return attemptOf(inPlace(fd, in, file, error));
}

// fd, opened without following a link at base in dir, whose status is st,
// is outfile: a plain file is replaced by a temporary with its bits, owner
// and group, whatever other names it has (they keep the old bytes);
// anything else is written in place, as is a plain file whose directory
// takes no new file or whose owner cannot be given.
Attempt replaceOrInPlace(int fd, const struct stat& st, int dir, const char* base,
                         const InputFile& in, OutputFile& file, FileError& error)
{
    if (!S_ISREG(st.st_mode) || sameFile(identityOf(st), in.identity)) {
        return attemptOf(inPlace(fd, in, file, error));
    }
    switch (createTemporary(dir, base, &st, file, error)) {
    case Temporary::created:
        close(fd);
        file.replacing = true;
        return Attempt::opened;
    case Temporary::refused:
        return attemptOf(inPlace(fd, in, file, error));
    case Temporary::failed:
        break;
    }
    close(fd);
    return Attempt::failed;
}

// A running program cannot be opened for writing (ETXTBSY), but a plain one
// can be replaced like any other.
Attempt replaceRunningProgram(const struct stat& st, int dir, const char* base, const InputFile& in,
                              OutputFile& file, FileError& error)
{
    if (S_ISREG(st.st_mode) && !sameFile(identityOf(st), in.identity)) {
        switch (createTemporary(dir, base, &st, file, error)) {
        case Temporary::created:
            file.replacing = true;
            return Attempt::opened;
        case Temporary::refused:
            break;
        case Temporary::failed:
            return Attempt::failed;
        }
    }
    error = ETXTBSY;
    return Attempt::failed;
}

// base in dir exists and is no link (st, its status a moment ago): opened
// for writing without following a link and without cutting, which refuses
// a file the process may not write. The opened file must be the one st
// tells of; another one there means the name changed meanwhile.
Attempt openExisting(const struct stat& st, int dir, const char* base, const InputFile& in,
                     OutputFile& file, FileError& error)
{
    if ((S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode)) && !mayUseInStickyFolder(dir, st)) {
        error = EACCES;  // before the open, which for a FIFO wakes its reader
        return Attempt::failed;
    }
    const int fd = openat(dir, base, O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = errno;
        if (error == ETXTBSY) {
            return replaceRunningProgram(st, dir, base, in, file, error);
        }
        // Gone, or a link now (EMLINK on some systems).
        return error == ENOENT || error == ELOOP || error == EMLINK ? Attempt::again
                                                                    : Attempt::failed;
    }
    struct stat opened {};
    if (fstat(fd, &opened) != 0) {
        error = errno;
        close(fd);
        return Attempt::failed;
    }
    if (opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        close(fd);
        error = EAGAIN;
        return Attempt::again;
    }
    return replaceOrInPlace(fd, opened, dir, base, in, file, error);
}

// base in dir does not exist: a temporary replaces nothing, or, where the
// directory refuses it, the file is created in place (which then mostly
// fails the same way, with the directory's reason); a failed run removes
// it again. Made by someone else meanwhile: again.
Attempt openAsNew(int dir, const char* base, const InputFile& in, OutputFile& file,
                  FileError& error)
{
    switch (createTemporary(dir, base, nullptr, file, error)) {
    case Temporary::created:
        file.replacing = true;
        return Attempt::opened;
    case Temporary::failed:
        return Attempt::failed;
    case Temporary::refused:
        break;
    }
    const int fd =
        openat(dir, base, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        error = errno;
        return error == EEXIST ? Attempt::again : Attempt::failed;
    }
    memcpy(file.created, base, strlen(base) + 1);
    file.directory = dir;
    const Attempt result = attemptOf(inPlace(fd, in, file, error));
    if (result != Attempt::opened) {
        file.directory = -1;  // a new file is never the input; only a failed fstat comes here
        unlinkat(dir, base, 0);
        file.created[0] = '\0';
    }
    return result;
}

// Pins outfile down once: its folder is opened by walking it (openFolders),
// and a symbolic link there followed one at a time, each judged in its own
// opened folder, the next folder walked from the link's text, up to
// kMostLinks links in all, those on the way through folders too. The last
// entry, no link, is opened in its folder (or made there), which is where
// its temporary is made and renamed, so that a link or a folder changed
// meanwhile cannot turn the rename elsewhere or the replace into an
// in-place write. The links stay links.
Attempt attemptOpen(const char* name, const InputFile& in, OutputFile& file, FileError& error)
{
    char base[NAME_MAX + 1];
    int links = 0;
    int dir = openFolderOf(AT_FDCWD, name, base, links, error);
    if (dir < 0) {
        return Attempt::failed;
    }
    Attempt result = Attempt::failed;
    for (;;) {
        struct stat st {};
        if (fstatat(dir, base, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            error = errno;
            if (error == ENOENT) {
                result = openAsNew(dir, base, in, file, error);
            }
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            result = openExisting(st, dir, base, in, file, error);
            break;
        }
        if (onProcessFileSystem(dir)) {
            result = openStandingFile(dir, base, in, file, error);
            break;
        }
        if (links == kMostLinks) {
            error = ELOOP;
            break;
        }
        if (!mayUseInStickyFolder(dir, st)) {
            error = EACCES;
            break;
        }
        ++links;
        const int next = followLink(dir, base, links, error);
        if (next < 0) {
            // The link went (ENOENT), is no link now (EINVAL), or a folder
            // on its way moved (ENOENT, ENOTDIR): the way changed.
            if (error == ENOENT || error == ENOTDIR || error == EINVAL) {
                result = Attempt::again;
            }
            break;
        }
        close(dir);
        dir = next;
    }
    if (file.directory != dir) {
        close(dir);
    }
    return result;
}

// The written and closed temporary takes outfile's name, unless writing it
// failed (error): then it is removed, and outfile stays as it was.
FileError takeOutfileName(OutputFile& file, FileError error)
{
    const int dir = descriptorOf(file.directory);
    // Held from the rename until the handler knows of it: a signal in
    // between would remove the temporary's name after it was given away,
    // which another run could have taken for its own temporary meanwhile.
    // Once outfile has its new bytes they stay held until the run ends, so
    // that a run that replaced outfile never reports that it was stopped.
    const sigset_t before = posix_platform::holdEndingSignals();
    if (error == 0 && renameat(dir, file.temporary, dir, file.replaced) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlinkat(dir, file.temporary, 0);
    }
    posix_platform::disarmTemporary();
    if (error != 0) {
        posix_platform::releaseEndingSignals(before);
    }
    close(dir);
    file.directory = -1;
    file.temporary[0] = '\0';
    return error;
}

// Before the first byte of a plain file changes in place: a new length
// beyond the file-size limit is refused as the write would be (EFBIG), and
// the blocks for it are reserved where the file system can, so that a full
// disk or a quota fails here and not halfway. A file system that cannot
// reserve (EOPNOTSUPP) goes on without.
FileError reserveInPlace(int fd, size_t length)
{
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        length > limit.rlim_cur) {
        return EFBIG;
    }
#if defined(__linux__)
    if (length > 0) {
        int reserved = 0;
        while ((reserved = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length))) !=
                   0 &&
               errno == EINTR) {
        }
        if (reserved != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
            return errno;
        }
    }
#else
    (void)fd;
#endif
    return 0;
}

// Writes the in-place output: a plain file is locked against other runs,
// so that their bytes do not mix (where the file system has no locks the
// write goes on without one), its room reserved, and the new bytes written
// over the old ones from the start; it is cut to the new length only at
// the end, so that a refusal before leaves every old byte.
FileError writeInPlace(const OutputFile& file, int fd, const uint8_t* bytes, size_t length)
{
    if (!file.plainInPlace) {
        return writeAll(fd, bytes, length);
    }
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    FileError error = reserveInPlace(fd, length);
    if (error == 0) {
        error = writeAll(fd, bytes, length);
    }
    if (error == 0 && ftruncate(fd, static_cast<off_t>(length)) != 0) {
        error = errno;
    }
    return error;
}

}  // namespace

bool namesStream(const char* /*name*/)
{
    return false;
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
    for (int attempt = 0; attempt < kMostAttempts; ++attempt) {
        switch (attemptOpen(name, in, file, error)) {
        case Attempt::opened:
            return OutputOpen::opened;
        case Attempt::sameFile:
            return OutputOpen::sameFile;
        case Attempt::failed:
            return OutputOpen::failed;
        case Attempt::again:
            break;
        }
    }
    return OutputOpen::failed;  // with the last attempt's reason
}

FileError commitOutput(OutputFile& file, const uint8_t* bytes, size_t length)
{
    const int fd = descriptorOf(file.handle);
    if (file.replacing) {
        const FileError written = writeAll(fd, bytes, length);
        const FileError closed = closeChecked(fd);
        file.handle = -1;
        return takeOutfileName(file, written != 0 ? written : closed);
    }
    FileError error = writeInPlace(file, fd, bytes, length);
    if (error != 0) {
        removeCreated(file, fd);
    }
    const FileError closed = closeChecked(fd);
    file.handle = -1;
    if (file.directory >= 0) {
        close(descriptorOf(file.directory));
        file.directory = -1;
    }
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
    posix_platform::disarmTemporary();
    if (file.directory >= 0) {
        close(descriptorOf(file.directory));
        file.directory = -1;
    }
}

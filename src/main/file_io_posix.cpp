#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "main/file_io.hpp"

namespace {

FileIdentity identityOf(const struct stat& st)
{
    return FileIdentity{S_ISREG(st.st_mode), static_cast<uint64_t>(st.st_dev),
                        static_cast<uint64_t>(st.st_ino)};
}

bool sameFile(const FileIdentity& a, const FileIdentity& b)
{
    return a.regular && b.regular && a.volume == b.volume && a.index == b.index;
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

// The temporary's name: ".<outfile's name>.XXXXXX" in outfile's directory,
// or ".glypharo.XXXXXX" where that would be longer than a file name may be.
// False when outfile names no file in a directory (ends in a slash).
bool temporaryTemplate(const char* name, char (&path)[kTemporaryPathBytes])
{
    const char* slash = strrchr(name, '/');
    const char* base = slash != nullptr ? slash + 1 : name;
    const size_t directoryLength = static_cast<size_t>(base - name);
    const size_t baseLength = strlen(base);
    if (baseLength == 0) {
        return false;
    }
    const bool fits = baseLength + 8 <= NAME_MAX;
    const int n = snprintf(path, sizeof path, "%.*s.%s.XXXXXX", static_cast<int>(directoryLength),
                           name, fits ? base : "glypharo");
    return n > 0 && static_cast<size_t>(n) < sizeof path;
}

mode_t currentUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

enum class Temporary { created, refused, failed };

// Creates the temporary beside outfile with the permission bits, owner and
// group it is to have (old: outfile's status, or nullptr for a new file).
// refused: the directory takes no new file, or the owner cannot be given.
Temporary createTemporary(const char* name, const struct stat* old, OutputFile& file,
                          FileError& error)
{
    if (!temporaryTemplate(name, file.temporary)) {
        return Temporary::refused;
    }
    const int fd = mkostemp(file.temporary, O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return error == EACCES || error == EROFS || error == EPERM ? Temporary::refused
                                                                   : Temporary::failed;
    }
    file.handle = fd;
    const mode_t mode = old != nullptr ? old->st_mode & 0777 : 0666 & ~currentUmask();
    struct stat st {};
    bool given = fstat(fd, &st) == 0;
    if (given && old != nullptr && (st.st_uid != old->st_uid || st.st_gid != old->st_gid)) {
        given = fchown(fd, old->st_uid, old->st_gid) == 0;
    }
    if (given && fchmod(fd, mode) != 0) {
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
    file.regular = S_ISREG(st.st_mode);
    return OutputOpen::opened;
}

}  // namespace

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
    file.regular = false;
    file.temporary[0] = '\0';

    struct stat named {};
    if (lstat(name, &named) != 0 && errno == ENOENT) {
        // A new file: nothing to keep.
        switch (createTemporary(name, nullptr, file, error)) {
        case Temporary::created:
            file.replacing = true;
            return OutputOpen::opened;
        case Temporary::failed:
            return OutputOpen::failed;
        case Temporary::refused:
            break;
        }
    }

    // Opened without cutting: this refuses a file the process may not write,
    // and the descriptor tells whether it is the input after all.
    const int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        error = errno;
        return OutputOpen::failed;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        error = errno;
        close(fd);
        return OutputOpen::failed;
    }
    const bool replaceable = S_ISREG(st.st_mode) && st.st_nlink == 1 && S_ISREG(named.st_mode) &&
                             named.st_dev == st.st_dev && named.st_ino == st.st_ino;
    if (!replaceable || sameFile(identityOf(st), in.identity)) {
        return inPlace(fd, in, file, error);
    }
    switch (createTemporary(name, &st, file, error)) {
    case Temporary::created:
        close(fd);
        file.replacing = true;
        return OutputOpen::opened;
    case Temporary::failed:
        close(fd);
        return OutputOpen::failed;
    case Temporary::refused:
        break;
    }
    return inPlace(fd, in, file, error);
}

FileError commitOutput(OutputFile& file, const uint8_t* bytes, size_t length)
{
    const int fd = descriptorOf(file.handle);
    FileError error = 0;
    if (file.replacing) {
        error = writeAll(fd, bytes, length);
        const FileError closed = closeChecked(fd);
        file.handle = -1;
        if (error == 0) {
            error = closed;
        }
        if (error == 0 && rename(file.temporary, file.name) != 0) {
            error = errno;
        }
        if (error != 0) {
            unlink(file.temporary);
        }
        file.temporary[0] = '\0';
        return error;
    }
    // In place: a plain file is locked against other runs, so that their
    // bytes do not mix, and cut before the write.
    if (file.regular) {
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        if (ftruncate(fd, 0) != 0) {
            error = errno;
        }
    }
    if (error == 0) {
        error = writeAll(fd, bytes, length);
    }
    const FileError closed = closeChecked(fd);
    file.handle = -1;
    return error != 0 ? error : closed;
}

void abandonOutput(OutputFile& file)
{
    if (file.handle >= 0) {
        close(descriptorOf(file.handle));
        file.handle = -1;
    }
    if (file.temporary[0] != '\0') {
        unlink(file.temporary);
        file.temporary[0] = '\0';
    }
}

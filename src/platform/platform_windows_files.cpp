// The Windows form of the files of a run: input, the whole-or-nothing
// outfile and the resolution of its name. Names arrive as UTF-8 and are
// opened with the wide-character calls; bytes are read and written with
// ReadFile and WriteFile, so nothing translates line ends.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

#include "platform/platform.hpp"
#include "platform/platform_windows.hpp"

namespace windows_platform {

// UTF-8 text as UTF-16. False (ERROR_NO_UNICODE_TRANSLATION) when it is no
// valid UTF-8.
bool toUtf16(const char* name, std::wstring& wide, FileError& error)
{
    wide.clear();
    if (*name == '\0') {
        return true;
    }
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, nullptr, 0);
    if (length <= 0) {
        error = static_cast<FileError>(GetLastError());
        return false;
    }
    wide.resize(static_cast<size_t>(length));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide.data(), length);
    wide.resize(static_cast<size_t>(length - 1));
    return true;
}

// Where the UTF-8 form fits into size bytes with its terminator.
bool narrow(const wchar_t* wide, char* text, size_t size)
{
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, static_cast<int>(size), nullptr, nullptr);
    return n > 0;
}

}  // namespace windows_platform

namespace {

using windows_platform::narrow;
using windows_platform::toUtf16;

HANDLE handleOf(intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}

intptr_t storedHandle(HANDLE handle)
{
    return reinterpret_cast<intptr_t>(handle);
}

FileError lastError()
{
    return static_cast<FileError>(GetLastError());
}

bool startsWith(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Where the system's own parsing of a name begins: after "\\?\" or
// "\\.\" (which also turn off the device names) and a drive letter.
struct NameParts {
    bool prefixed;
    std::string_view last;  // the last component
};

NameParts partsOf(std::string_view name)
{
    NameParts parts{false, name};
    for (const std::string_view prefix : {"\\\\?\\", "\\\\.\\", "//?/", "//./"}) {
        if (startsWith(name, prefix)) {
            parts.prefixed = true;
            name.remove_prefix(prefix.size());
            break;
        }
    }
    if (name.size() >= 2 && upper(name[0]) >= 'A' && upper(name[0]) <= 'Z' && name[1] == ':') {
        name.remove_prefix(2);
    }
    const size_t separator = name.find_last_of("\\/");
    parts.last = separator == std::string_view::npos ? name : name.substr(separator + 1);
    return parts;
}

// The device that Windows makes of a name whose last component is a
// reserved device name, in any case, with or without an extension, a colon
// and trailing spaces or dots ("nul.txt", "Aux.chr", "com1 .bin", "CON:"),
// in whatever folder: CON, PRN, AUX, NUL, COM1..COM9, LPT1..LPT9 and COM and
// LPT with a superscript digit 1, 2 or 3. Empty for any other name.
std::string deviceNamed(std::string_view name)
{
    const NameParts parts = partsOf(name);
    if (parts.prefixed) {
        return {};
    }
    std::string_view base = parts.last.substr(0, parts.last.find_first_of(".:"));
    while (!base.empty() && base.back() == ' ') {
        base.remove_suffix(1);
    }
    std::string device;
    for (const char c : base) {
        device += upper(c);
    }
    for (const char* reserved : {"CON", "PRN", "AUX", "NUL"}) {
        if (device == reserved) {
            return device;
        }
    }
    if (device.size() < 4 || (!startsWith(device, "COM") && !startsWith(device, "LPT"))) {
        return {};
    }
    const std::string_view number = std::string_view(device).substr(3);
    const bool digit = number.size() == 1 && number[0] >= '1' && number[0] <= '9';
    const bool superscript =
        number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";  // ¹ ² ³
    return digit || superscript ? device : std::string();
}

// A UTF-8 name as UTF-16, as the wide calls are to open it. A name that
// Windows takes for a device is that device's own name, so that "nul.txt"
// opens NUL as "NUL" does, whichever Windows or Wine runs the program; a
// device with a superscript digit, which Wine does not know, is named by
// its "\\.\" path. False (ERROR_NO_UNICODE_TRANSLATION) when the name is no
// valid UTF-8.
bool widen(const char* name, std::wstring& wide, FileError& error)
{
    std::string device = deviceNamed(name);
    if (device.size() > 4) {
        device.insert(0, "\\\\.\\");
    }
    return toUtf16(device.empty() ? name : device.c_str(), wide, error);
}

// Windows' own error for a directory opened as a file (CreateFileW without
// FILE_FLAG_BACKUP_SEMANTICS). ERROR_DIRECTORY_NOT_SUPPORTED would say more,
// but Wine has no text for it.
constexpr FileError kDirectoryError = ERROR_ACCESS_DENIED;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens name to look at it: no read or write access, a directory too.
// Without FILE_FLAG_OPEN_REPARSE_POINT a link is followed, as stat does.
HANDLE openToQuery(const std::wstring& name)
{
    return CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// What an open handle is. Only a plain file on a disk has an identity:
// devices (NUL, CON) and pipes have none and are never the same file.
struct HandleFacts {
    FileIdentity identity;
    bool directory;
    DWORD links;
};

HandleFacts factsOf(HANDLE handle)
{
    HandleFacts facts{{false, 0, 0}, false, 0};
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || GetFileInformationByHandle(handle, &info) == 0) {
        return facts;
    }
    facts.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.identity =
        FileIdentity{!facts.directory, info.dwVolumeSerialNumber,
                     static_cast<uint64_t>(info.nFileIndexHigh) << 32U | info.nFileIndexLow};
    facts.links = info.nNumberOfLinks;
    return facts;
}

bool sameFile(const FileIdentity& a, const FileIdentity& b)
{
    return a.comparable && b.comparable && a.volume == b.volume && a.index == b.index;
}

FileError writeAll(HANDLE handle, const uint8_t* bytes, size_t length)
{
    while (length > 0) {
        const DWORD chunk = length > 0x40000000U ? 0x40000000U : static_cast<DWORD>(length);
        DWORD written = 0;
        if (WriteFile(handle, bytes, chunk, &written, nullptr) == 0) {
            return lastError();
        }
        if (written == 0) {
            return ERROR_WRITE_FAULT;
        }
        bytes += written;
        length -= written;
    }
    return 0;
}

FileError closeChecked(HANDLE handle)
{
    return CloseHandle(handle) != 0 ? 0 : lastError();
}

// The full path: the rename's target, the file an in-place open created.
bool fullPath(const std::wstring& name, std::wstring& full, FileError& error)
{
    const DWORD length = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (length == 0) {
        error = lastError();
        return false;
    }
    full.resize(length);
    const DWORD written = GetFullPathNameW(name.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length) {
        error = written == 0 ? lastError() : ERROR_BUFFER_OVERFLOW;
        return false;
    }
    full.resize(written);
    return true;
}

// Where a name's last component starts: after its last \, / or :.
size_t lastComponent(const std::wstring& name)
{
    const size_t separator = name.find_last_of(L"\\/:");
    return separator == std::wstring::npos ? 0 : separator + 1;
}

// The attributes of an old outfile that its replacement takes over.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The temporary that a run is writing, for the console control handler,
// which runs on a thread of its own: whenever the lock is free, the
// temporary either does not exist or is armed here (a handle other than
// null) and marked for deletion, so that closing its handle removes it. (A
// marked file goes when the process ends in any way, a hard kill too; only
// the creation and the rename itself are not covered.) All three are set
// before any code runs, since the handler may run before the C runtime has
// started.
constinit SRWLOCK pendingLock = SRWLOCK_INIT;
constinit HANDLE pendingHandle = nullptr;
constinit wchar_t pendingName[kTemporaryPathBytes] = {};

// Sets or clears the temporary's deletion on close; a file marked so
// cannot be renamed.
bool markForDeletion(HANDLE handle, bool remove)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// Holds the lock of the pending temporary for a scope.
class PendingLock {
public:
    PendingLock() { AcquireSRWLockExclusive(&pendingLock); }
    PendingLock(const PendingLock&) = delete;
    PendingLock& operator=(const PendingLock&) = delete;
    ~PendingLock() { ReleaseSRWLockExclusive(&pendingLock); }
};

// With the lock held: the temporary is no longer pending.
void disarm(HANDLE handle)
{
    if (pendingHandle == handle) {
        pendingHandle = nullptr;
    }
}

// Keeps the long name of outfile's open handle in its folder, as the
// rename gives it to the temporary: the last component of its final path.
void storedName(HANDLE handle, OutputFile& file)
{
    wchar_t path[kTemporaryPathBytes];
    const DWORD length = GetFinalPathNameByHandleW(handle, path, kTemporaryPathBytes,
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= kTemporaryPathBytes) {
        return;
    }
    const std::wstring full(path, length);
    if (!narrow(full.c_str() + lastComponent(full), file.replaced, sizeof file.replaced)) {
        file.replaced[0] = '\0';
    }
}

enum class Temporary { created, refused, failed };

// The longest name of a file: 255 UTF-16 units on Windows' file systems,
// 255 bytes of UTF-8 on the Linux ones that Wine shows.
constexpr size_t kLongestName = 255;

// The temporary's name without its six unique characters, in outfile's
// folder: ".<outfile's name>." where that leaves room for them within the
// longest name, else ".glypharo.". Where the temporary's full path would be
// longer than MAX_PATH allows, it is named by its full path after "\\?\",
// which lifts that limit.
std::wstring temporaryStem(const std::wstring& name, size_t start)
{
    const std::wstring base = name.substr(start);
    const int utf8 = WideCharToMultiByte(CP_UTF8, 0, base.c_str(), static_cast<int>(base.size()),
                                         nullptr, 0, nullptr, nullptr);
    const size_t longest = std::max(base.size(), utf8 > 0 ? static_cast<size_t>(utf8) : 0U);
    const std::wstring own =
        L"." + (longest + 8 <= kLongestName ? base : std::wstring(L"glypharo")) + L".";
    std::wstring folder;
    FileError ignored = 0;
    if (!fullPath(name, folder, ignored)) {
        return name.substr(0, start) + own;
    }
    folder.resize(lastComponent(folder));
    const std::wstring_view path(folder);
    if (folder.size() + own.size() + 6 < MAX_PATH || path.starts_with(L"\\\\?\\") ||
        path.starts_with(L"\\\\.\\")) {
        return name.substr(0, start) + own;
    }
    if (path.starts_with(L"\\\\")) {
        folder.replace(0, 2, L"\\\\?\\UNC\\");  // \\server\share\ as \\?\UNC\server\share\ .
    } else {
        folder.insert(0, L"\\\\?\\");
    }
    return folder + own;
}

// Creates the temporary (temporaryStem and six unique characters) in
// outfile's directory, marked for deletion and armed for the console
// control handler. refused: the directory takes no new file.
Temporary createTemporary(const std::wstring& name, OutputFile& file, FileError& error)
{
    const size_t start = lastComponent(name);
    if (start == name.size()) {
        return Temporary::refused;
    }
    const std::wstring stem = temporaryStem(name, start);
    static const wchar_t kDigits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
    uint64_t seed = GetTickCount64() * 0x9E3779B97F4A7C15ULL ^ GetCurrentProcessId();
    const PendingLock lock;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring candidate = stem;
        for (int i = 0; i < 6; ++i) {
            candidate += kDigits[seed % 36];
            seed /= 36;
        }
        seed =
            seed * 6364136223846793005ULL + 1442695040888963407ULL + static_cast<uint64_t>(attempt);
        // DELETE for the mark and the rename by handle; others may delete
        // it too, as the handler does by name where the mark was refused.
        const HANDLE handle =
            CreateFileW(candidate.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            error = lastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
                continue;
            }
            return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ? Temporary::refused
                                                                                : Temporary::failed;
        }
        if (candidate.size() >= kTemporaryPathBytes ||
            !narrow(candidate.c_str(), file.temporary, sizeof file.temporary)) {
            markForDeletion(handle, true);
            CloseHandle(handle);
            DeleteFileW(candidate.c_str());
            return Temporary::refused;
        }
        markForDeletion(handle, true);
        wcscpy(pendingName, candidate.c_str());
        pendingHandle = handle;
        file.handle = storedHandle(handle);
        file.replacing = true;
        return Temporary::created;
    }
    return Temporary::failed;
}

// Closes the temporary of a run that failed or was abandoned, which removes
// it, and removes it by name where the mark was refused.
void discardTemporary(OutputFile& file)
{
    const PendingLock lock;
    const HANDLE handle = handleOf(file.handle);
    if (handle != INVALID_HANDLE_VALUE) {
        disarm(handle);
        markForDeletion(handle, true);
        CloseHandle(handle);
        file.handle = storedHandle(INVALID_HANDLE_VALUE);
    }
    std::wstring wide;
    FileError ignored = 0;
    if (file.temporary[0] != '\0' && widen(file.temporary, wide, ignored)) {
        DeleteFileW(wide.c_str());
    }
    file.temporary[0] = '\0';
}

// Renames the open temporary to the full path name, replacing a file there:
// one step, in which the old file is either still there or replaced whole.
// (A bare name would be taken relative to the current folder by Wine, not to
// the file's own.)
FileError renameOver(HANDLE handle, const std::wstring& name)
{
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
    if (SetFileInformationByHandle(handle, FileRenameInfo, rename,
                                   static_cast<DWORD>(buffer.size())) != 0) {
        return 0;
    }
    return lastError();
}

// Why a rename over outfile was refused though it is no read-only file:
// another program holds it open (ERROR_SHARING_VIOLATION, as Windows says
// of a file in use), or may not delete it.
FileError whyNotReplaced(const std::wstring& name, FileError refused)
{
    if (refused != ERROR_ACCESS_DENIED) {
        return refused;
    }
    const HANDLE handle =
        CreateFileW(name.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    CloseHandle(handle);
    return ERROR_SHARING_VIOLATION;
}

// Gives the finished temporary outfile's name in one rename, which replaces
// an old file whole: the old file's kept attributes first, onto its long
// name as found when outfile was opened (so neither its case nor an 8.3
// name typed for it changes the name). Windows refuses to rename over a file
// that is open, so a program that holds outfile for a moment (a virus
// scanner, an indexer, another run looking at it) is waited for: a few
// tries, under a third of a second in all. A read-only outfile is refused
// at once.
FileError replaceWithTemporary(OutputFile& file, HANDLE handle)
{
    std::wstring name;
    std::wstring longName;
    std::wstring target;
    FileError error = 0;
    if (!widen(file.name, name, error) || !widen(file.replaced, longName, error) ||
        !fullPath(name, target, error)) {
        return error;
    }
    target.replace(lastComponent(target), std::wstring::npos, longName);
    const DWORD old = GetFileAttributesW(name.c_str());
    if (old != INVALID_FILE_ATTRIBUTES) {
        if ((old & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
            return ERROR_ACCESS_DENIED;
        }
        FILE_BASIC_INFO basic{};  // times of 0 stay as they are
        basic.FileAttributes =
            (old & kKeptAttributes) != 0 ? old & kKeptAttributes : FILE_ATTRIBUTE_NORMAL;
        if (SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) == 0) {
            return lastError();
        }
    }
    static constexpr DWORD kWaits[] = {20, 30, 40, 50, 50, 50, 50};
    for (size_t attempt = 0;; ++attempt) {
        {
            const PendingLock lock;
            if (!markForDeletion(handle, false)) {
                return lastError();
            }
            error = renameOver(handle, target);
            if (error == 0) {
                disarm(handle);
                return 0;
            }
            markForDeletion(handle, true);
        }
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
            attempt == std::size(kWaits)) {
            return whyNotReplaced(name, error);
        }
        Sleep(kWaits[attempt]);
    }
}

// Writes length bytes at offset.
FileError writeAt(HANDLE handle, uint64_t offset, const uint8_t* bytes, size_t length)
{
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) == 0) {
        return lastError();
    }
    return writeAll(handle, bytes, length);
}

// Cuts the file at length, or makes it that long.
FileError cutAt(HANDLE handle, uint64_t length)
{
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(length);
    if (SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) == 0 || SetEndOfFile(handle) == 0) {
        return lastError();
    }
    return 0;
}

// The errors of a file system, or of Wine (ERROR_CALL_NOT_IMPLEMENTED),
// that takes no reservation of room beyond a file's end.
bool cannotReserve(FileError error)
{
    return error == ERROR_CALL_NOT_IMPLEMENTED || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_INVALID_PARAMETER || error == ERROR_INVALID_FUNCTION;
}

// Writes the in-place output of a plain file: before the first old byte
// changes, the room for a longer new length is reserved, so that a full
// disk or a quota fails there and leaves every old byte; then the new bytes
// go over the old ones from the start, and the file is cut to the new
// length at the end (a shorter output loses the old tail).
//
// The room is reserved with FileAllocationInfo, which allocates the blocks
// beyond the end of the file without changing its length or bytes. Where
// that is refused as not supported (Wine has none), the bytes beyond the
// old end are written first instead, which takes the same room; a refusal
// there cuts the file back to its old length, and only then are the old
// bytes written over.
FileError writeInPlace(HANDLE handle, const uint8_t* bytes, size_t length)
{
    FILE_STANDARD_INFO standard{};
    if (GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) == 0) {
        return lastError();
    }
    const uint64_t old = static_cast<uint64_t>(standard.EndOfFile.QuadPart);
    size_t over = length;  // the bytes from the start still to write over the old ones
    if (length > old) {
        FILE_ALLOCATION_INFO allocation{};
        allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(length);
        if (SetFileInformationByHandle(handle, FileAllocationInfo, &allocation,
                                       sizeof allocation) == 0) {
            FileError error = lastError();
            if (!cannotReserve(error)) {
                return error;
            }
            over = static_cast<size_t>(old);
            error = writeAt(handle, old, bytes + over, length - over);
            if (error != 0) {
                cutAt(handle, old);
                return error;
            }
        }
    }
    FileError error = writeAt(handle, 0, bytes, over);
    if (error == 0) {
        error = cutAt(handle, length);
    }
    return error;
}

// Removes the file the in-place open created, if its name still leads to
// the open file; the handle is closed either way.
void closeAndRemoveCreated(OutputFile& file, HANDLE handle)
{
    bool remove = false;
    std::wstring created;
    FileError ignored = 0;
    if (file.created[0] != '\0' && widen(file.created, created, ignored)) {
        const HANDLE named = openToQuery(created);
        if (named != INVALID_HANDLE_VALUE) {
            remove = sameFile(factsOf(named).identity, factsOf(handle).identity);
            CloseHandle(named);
        }
    }
    CloseHandle(handle);
    if (remove) {
        DeleteFileW(created.c_str());
    }
    file.created[0] = '\0';
}

// Opens outfile to be written in place, unless it is the input itself.
OutputOpen inPlace(const std::wstring& name, const InputFile& in, OutputFile& file,
                   FileError& error)
{
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = lastError();
        return OutputOpen::failed;
    }
    const bool created = GetLastError() != ERROR_ALREADY_EXISTS;
    const HandleFacts facts = factsOf(handle);
    if (created && facts.identity.comparable) {
        // A file the run made itself, removed again if the run fails.
        std::wstring full;
        FileError ignored = 0;
        if (!fullPath(name, full, ignored) ||
            !narrow(full.c_str(), file.created, sizeof file.created)) {
            file.created[0] = '\0';
        }
    }
    if (sameFile(facts.identity, in.identity)) {
        CloseHandle(handle);
        file.created[0] = '\0';  // only the input could be the same file, and it is not new
        return OutputOpen::sameFile;
    }
    file.handle = storedHandle(handle);
    file.replacing = false;
    file.plainInPlace = facts.identity.comparable;
    return OutputOpen::opened;
}

// A name with the main stream's own suffix, "name::$DATA", is the file
// name itself.
std::string withoutMainStream(const char* name)
{
    std::string plain = name;
    constexpr std::string_view kMainStream = "::$DATA";
    if (plain.size() >= kMainStream.size()) {
        std::string suffix;
        for (const char c : std::string_view(plain).substr(plain.size() - kMainStream.size())) {
            suffix += upper(c);
        }
        if (suffix == kMainStream) {
            plain.resize(plain.size() - kMainStream.size());
        }
    }
    return plain;
}

}  // namespace

namespace windows_platform {

void removeTemporaryForGood()
{
    AcquireSRWLockExclusive(&pendingLock);  // not released: the process ends next
    if (pendingHandle != nullptr) {
        markForDeletion(pendingHandle, true);
        CloseHandle(pendingHandle);
        pendingHandle = nullptr;
        DeleteFileW(pendingName);  // where the mark was refused
    }
}

}  // namespace windows_platform

bool namesStream(const char* name)
{
    const NameParts parts = partsOf(name);
    return parts.last.find(':') != std::string_view::npos &&
           (parts.prefixed || deviceNamed(name).empty());
}

FileError openInput(const char* name, InputFile& file)
{
    std::wstring wide;
    FileError error = 0;
    if (!widen(name, wide, error)) {
        return error;
    }
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    const HandleFacts facts = factsOf(handle);
    if (facts.directory) {
        CloseHandle(handle);
        return kDirectoryError;
    }
    file.handle = storedHandle(handle);
    file.identity = facts.identity;
    return 0;
}

bool namesInputFile(const InputFile& in, const char* name)
{
    std::wstring wide;
    FileError error = 0;
    if (!widen(withoutMainStream(name).c_str(), wide, error)) {
        return false;
    }
    const HANDLE handle = openToQuery(wide);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool same = sameFile(factsOf(handle).identity, in.identity);
    CloseHandle(handle);
    return same;
}

FileError readInput(const InputFile& file, uint8_t* buffer, size_t capacity, size_t& length)
{
    length = 0;
    while (length < capacity) {
        DWORD n = 0;
        if (ReadFile(handleOf(file.handle), buffer + length, static_cast<DWORD>(capacity - length),
                     &n, nullptr) == 0) {
            const FileError error = lastError();
            // The writer of a pipe has closed it: the end of the file.
            if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
                break;
            }
            return error;
        }
        if (n == 0) {
            break;
        }
        length += n;
    }
    return 0;
}

void closeInput(InputFile& file)
{
    CloseHandle(handleOf(file.handle));
    file.handle = storedHandle(INVALID_HANDLE_VALUE);
}

OutputOpen openOutput(const char* name, const InputFile& in, OutputFile& file, FileError& error)
{
    file.handle = storedHandle(INVALID_HANDLE_VALUE);
    file.name = name;
    file.replacing = false;
    file.plainInPlace = false;
    file.directory = -1;  // the temporary is named beside outfile instead
    file.temporary[0] = '\0';
    file.replaced[0] = '\0';
    file.created[0] = '\0';

    std::wstring wide;
    if (!widen(name, wide, error)) {
        return OutputOpen::failed;
    }
    // The name itself, not what a link points to.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    bool replaceable = false;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = kDirectoryError;
        return OutputOpen::failed;
    }
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // A new file: nothing to keep.
        replaceable = GetLastError() == ERROR_FILE_NOT_FOUND;
    } else if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        // A plain file with one name, not the input, is replaced whole,
        // under its long name as it stands in its folder. It is not opened
        // for writing: a read-only file is refused when the run commits.
        const HANDLE handle = openToQuery(wide);
        if (handle != INVALID_HANDLE_VALUE) {
            const HandleFacts facts = factsOf(handle);
            storedName(handle, file);
            CloseHandle(handle);
            if (sameFile(facts.identity, in.identity)) {
                return OutputOpen::sameFile;
            }
            replaceable = facts.identity.comparable && facts.links == 1;
        }
    }
    if (file.replaced[0] == '\0' &&
        !narrow(wide.c_str() + lastComponent(wide), file.replaced, sizeof file.replaced)) {
        file.replaced[0] = '\0';
    }
    if (replaceable) {
        switch (createTemporary(wide, file, error)) {
        case Temporary::created:
            return OutputOpen::opened;
        case Temporary::failed:
            return OutputOpen::failed;
        case Temporary::refused:
            break;
        }
    }
    return inPlace(wide, in, file, error);
}

FileError commitOutput(OutputFile& file, const uint8_t* bytes, size_t length)
{
    const HANDLE handle = handleOf(file.handle);
    FileError error = 0;
    if (file.replacing) {
        // Renamed while open, so that it stays marked for deletion until
        // the rename; the handle then is outfile's.
        error = writeAll(handle, bytes, length);
        if (error == 0) {
            error = replaceWithTemporary(file, handle);
        }
        if (error != 0) {
            discardTemporary(file);
            return error;
        }
        file.handle = storedHandle(INVALID_HANDLE_VALUE);
        file.temporary[0] = '\0';
        return closeChecked(handle);
    }
    // In place: a plain file is locked against other runs, so that their
    // bytes do not mix, and written over; a device is written as it is.
    if (file.plainInPlace) {
        OVERLAPPED whole{};
        error = LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) != 0
                    ? writeInPlace(handle, bytes, length)
                    : lastError();
    } else {
        error = writeAll(handle, bytes, length);
    }
    file.handle = storedHandle(INVALID_HANDLE_VALUE);
    if (error != 0) {
        closeAndRemoveCreated(file, handle);
        return error;
    }
    file.created[0] = '\0';
    return closeChecked(handle);
}

void abandonOutput(OutputFile& file)
{
    if (file.replacing || file.temporary[0] != '\0') {
        discardTemporary(file);
    } else if (handleOf(file.handle) != INVALID_HANDLE_VALUE) {
        closeAndRemoveCreated(file, handleOf(file.handle));
        file.handle = storedHandle(INVALID_HANDLE_VALUE);
    }
}

// The Windows form of the files layer on real files: what replacing keeps,
// what it refuses, what is written in place, and how names and errors look.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/platform.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// The error numbers the tests expect, as the files layer returns them.
constexpr FileError kFileNotFound = ERROR_FILE_NOT_FOUND;
// These first two codes, kDiskFull and kUnableToMoveReplacement serve only as input to
// WindowsErrorText; the other two are also compared with what the files layer returns.
constexpr FileError kPathNotFound = ERROR_PATH_NOT_FOUND;
constexpr FileError kAccessDenied = ERROR_ACCESS_DENIED;
constexpr FileError kDiskFull = ERROR_DISK_FULL;
constexpr FileError kUnableToMoveReplacement = ERROR_UNABLE_TO_MOVE_REPLACEMENT;
constexpr FileError kNoUnicodeTranslation = ERROR_NO_UNICODE_TRANSLATION;

// Passing -1 as the length makes the system count the closing null too, so "ab" gives n = 3. The
// text is converted into three units and then cut to two. Left in, that null would sit in the
// middle of names built by appending, such as the full paths in TearDown.
std::wstring wide(const std::string& utf8)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring text(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, text.data(), n);
    text.resize(static_cast<size_t>(n - 1));
    return text;
}

// The reverse of wide(), with the same two calls and the same cut of the closing null. Without the
// cut, the names from entries() would be one byte longer than the literals they are compared with.
std::string utf8(const std::wstring& text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes.data(), n, nullptr, nullptr);
    bytes.resize(static_cast<size_t>(n - 1));
    return bytes;
}

// Creates the file or empties an existing one, then writes the bytes with no newline translation.
// A failed ASSERT here leaves this helper but not the test that called it.
void writeFile(const std::string& name, const Bytes& bytes)
{
    // The share mode is 0, so the call fails while another handle has the file open for reading or
    // writing.
    const HANDLE h = CreateFileW(wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    CloseHandle(h);
}

// The bytes of a file, or {0xEE} when it cannot be opened.
Bytes readFile(const std::string& name)
{
    // Sharing read, write and delete lets a test look at a file while the files layer may still
    // hold it open, as between openOutput and commitOutput.
    const HANDLE h = CreateFileW(wide(name).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return {0xEE};
    }
    // One read of up to 70000 bytes, well above the 6144 of the largest file read back through
    // here. The resize below cuts the buffer to what was read, so an empty file gives an empty
    // vector and not {0xEE}.
    Bytes bytes(70000);
    DWORD n = 0;
    ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(h);
    bytes.resize(n);
    return bytes;
}

// A missing file gives INVALID_FILE_ATTRIBUTES, which has all bits set. A test of a single bit
// would pass for it as well, so such a test also needs a check that the file is there, such as
// reading its bytes.
DWORD attributesOf(const std::string& name)
{
    return GetFileAttributesW(wide(name).c_str());
}

// Every byte value, 0x0A and 0x1A among them.
Bytes everyByte()
{
    // A stream in text mode would write 0x0A as 0x0D 0x0A and take 0x1A as the end of the input,
    // so these bytes show whether a path is raw.
    Bytes bytes(256);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i);
    }
    return bytes;
}

// Gives each test a folder of its own with in.pat in it, held open as in_ while the test runs.
// openOutput needs that open input to tell whether outfile is the same file, and in.pat therefore
// shows up in each expected folder listing.
class WindowsFiles : public testing::Test {
protected:
    void SetUp() override
    {
        wchar_t base[MAX_PATH + 1];
        ASSERT_NE(GetTempPathW(MAX_PATH + 1, base), 0U);
        // Process id and tick count keep runs apart; a folder that exists already makes
        // CreateDirectoryW fail and stops the test here.
        const std::wstring dir = std::wstring(base) + L"glypharo-files-" +
                                 std::to_wstring(GetCurrentProcessId()) + L"-" +
                                 std::to_wstring(GetTickCount64());
        ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
        dir_ = utf8(dir);
        writeFile(path("in.pat"), Bytes(6144, 0x11));
        ASSERT_EQ(openInput(path("in.pat").c_str(), in_), 0);
    }

    void TearDown() override
    {
        // The input has to be closed before the loop, because a file with an open handle can keep
        // its folder from being removed.
        closeInput(in_);
        WIN32_FIND_DATAW found{};
        const HANDLE find = FindFirstFileW(wide(dir_ + "\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name != L"." && name != L"..") {
                    const std::wstring full = wide(dir_) + L"\\" + name;
                    // DeleteFileW refuses a read-only file, and one test leaves locked.bin in that
                    // state, so the attributes are reset first.
                    SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                    DeleteFileW(full.c_str());
                }
            } while (FindNextFileW(find, &found) != 0);
            FindClose(find);
        }
        // Removing succeeds only on an empty folder, so this also fails a test that left a file
        // held open.
        EXPECT_TRUE(RemoveDirectoryW(wide(dir_).c_str()));
    }

    std::string path(const std::string& name) const { return dir_ + "\\" + name; }

    // The names in the folder, so that a test sees a temporary left behind.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAW found{};
        const HANDLE find = FindFirstFileW(wide(dir_ + "\\*").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE) {
            return names;
        }
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") {
                names.push_back(utf8(name));
            }
        } while (FindNextFileW(find, &found) != 0);
        FindClose(find);
        // The order is by byte value, not the order the file system lists in. Capitals come before
        // small letters, which is why "Report-Of-The-Day.Bin" stands before "in.pat" in an
        // expected list.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir_;
    InputFile in_{};
};

TEST_F(WindowsFiles, ReplacesAnOldFileWholeAndKeepsItsAttributes)
{
    const std::string out = path("out.bin");
    writeFile(out, {0xAA, 0xBB});
    // The hidden bit marks the old file. The new bytes come in through another file, so finding
    // the bit after the commit shows that it was carried over.
    ASSERT_TRUE(SetFileAttributesW(wide(out).c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_NE(attributesOf(out) & FILE_ATTRIBUTE_HIDDEN, 0U);

    OutputFile file{};
    FileError error = 0;
    ASSERT_EQ(openOutput(out.c_str(), in_, file, error), OutputOpen::opened);
    EXPECT_TRUE(file.replacing);
    // Nothing shows under outfile's name before the commit.
    EXPECT_EQ(readFile(out), (Bytes{0xAA, 0xBB}));
    // The three are in.pat, the old out.bin and the temporary that openOutput made; after the
    // commit the temporary must be gone.
    EXPECT_EQ(entries().size(), 3U);

    const Bytes bytes = everyByte();
    EXPECT_EQ(commitOutput(file, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(readFile(out), bytes);
    EXPECT_NE(attributesOf(out) & FILE_ATTRIBUTE_HIDDEN, 0U);
    EXPECT_EQ(entries(), (std::vector<std::string>{"in.pat", "out.bin"}));
}

TEST_F(WindowsFiles, ReplacesUnderTheNameTheFileHasByAnySpelling)
{
    const std::string out = path("Report-Of-The-Day.Bin");
    wchar_t shortened[MAX_PATH + 1];
    writeFile(out, {0x01});
    ASSERT_NE(GetShortPathNameW(wide(out).c_str(), shortened, MAX_PATH + 1), 0U);
    const std::string shortName = utf8(shortened);
    // Where the volume makes no short names, GetShortPathNameW hands back the long one. The short
    // spelling would then test nothing, so the test stops.
    ASSERT_NE(shortName, out);
    wchar_t previous[MAX_PATH + 1];
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH + 1, previous), 0U);
    // The spelling that starts with ".\\" resolves against the current folder, which belongs to
    // the whole process and is put back at the end.
    ASSERT_TRUE(SetCurrentDirectoryW(wide(dir_).c_str()));
    Bytes bytes{0x02};
    // The spellings differ in case, in short form, as a relative name, and as a path that steps
    // out of the folder and back in with a forward slash before the file name.
    for (const std::string& name :
         {path("report-of-the-day.bin"), path("REPORT-OF-THE-DAY.BIN"), shortName,
          std::string(".\\report-of-the-day.bin"),
          dir_ + "\\.\\..\\" + dir_.substr(dir_.rfind('\\') + 1) + "/Report-Of-The-Day.Bin"}) {
        OutputFile file{};
        FileError error = 0;
        ASSERT_EQ(openOutput(name.c_str(), in_, file, error), OutputOpen::opened) << name;
        EXPECT_TRUE(file.replacing) << name;
        // The byte runs from 0x03 to 0x07 over the five names, so what an earlier round wrote
        // cannot pass for this round's commit.
        ++bytes[0];
        EXPECT_EQ(commitOutput(file, bytes.data(), bytes.size()), 0) << name;
        // One rename onto the long name as it stands: its case kept, no
        // file of the typed name beside it, nothing of the replace left.
        EXPECT_EQ(entries(), (std::vector<std::string>{"Report-Of-The-Day.Bin", "in.pat"})) << name;
        EXPECT_EQ(readFile(out), bytes) << name;
    }
    // Windows does not remove a folder that is a process's current one, so this must come before
    // TearDown.
    SetCurrentDirectoryW(previous);
}

TEST_F(WindowsFiles, NewFileAppearsOnlyOnCommit)
{
    const std::string out = path("new.bin");
    OutputFile file{};
    FileError error = 0;
    ASSERT_EQ(openOutput(out.c_str(), in_, file, error), OutputOpen::opened);
    // replacing is set with no old file there as well: it says that the bytes arrive by a rename
    // at the commit, not that something is being overwritten.
    EXPECT_TRUE(file.replacing);
    EXPECT_EQ(attributesOf(out), INVALID_FILE_ATTRIBUTES);
    // Bare line feeds, a CR LF pair and 0x1A in the middle would all show a text mode conversion.
    const Bytes bytes{0x0A, 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_EQ(commitOutput(file, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(readFile(out), bytes);
    EXPECT_EQ(entries(), (std::vector<std::string>{"in.pat", "new.bin"}));

    // Abandoned, a new file never appears and the temporary goes.
    ASSERT_EQ(openOutput(path("never.bin").c_str(), in_, file, error), OutputOpen::opened);
    // Takes the place of commitOutput for an output that was opened but is not wanted.
    abandonOutput(file);
    EXPECT_EQ(entries(), (std::vector<std::string>{"in.pat", "new.bin"}));
}

TEST_F(WindowsFiles, ReadOnlyOutfileRefusesTheReplaceAndStaysWhole)
{
    const std::string out = path("locked.bin");
    writeFile(out, {0x01, 0x02, 0x03});
    ASSERT_TRUE(SetFileAttributesW(wide(out).c_str(), FILE_ATTRIBUTE_READONLY));
    OutputFile file{};
    FileError error = 0;
    // Not opened for writing: the replace refuses it when the run commits.
    ASSERT_EQ(openOutput(out.c_str(), in_, file, error), OutputOpen::opened);
    EXPECT_TRUE(file.replacing);
    const Bytes bytes(64, 0x0A);
    // The refusal comes back from the commit, since openOutput succeeded. The checks below then
    // require the old bytes, the read-only bit and a folder without the temporary.
    EXPECT_EQ(commitOutput(file, bytes.data(), bytes.size()), kAccessDenied);
    EXPECT_EQ(readFile(out), (Bytes{0x01, 0x02, 0x03}));
    EXPECT_NE(attributesOf(out) & FILE_ATTRIBUTE_READONLY, 0U);
    EXPECT_EQ(entries(), (std::vector<std::string>{"in.pat", "locked.bin"}));
}

TEST_F(WindowsFiles, RelativeNamesAreReplacedToo)
{
    // Wine's ReplaceFileW refused relative names (ERROR_DIRECTORY); the
    // rename is given a full path, as a bare name would be taken relative to
    // the current folder.
    wchar_t previous[MAX_PATH + 1];
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH + 1, previous), 0U);
    ASSERT_TRUE(SetCurrentDirectoryW(wide(dir_).c_str()));
    writeFile("rel.bin", {0x55});
    OutputFile file{};
    FileError error = 0;
    const Bytes bytes{0x66, 0x77};
    // The first name replaces the file written above, the second replaces it again by another
    // spelling, and the third has no old file.
    for (const char* name : {"rel.bin", ".\\rel.bin", "fresh.bin"}) {
        ASSERT_EQ(openOutput(name, in_, file, error), OutputOpen::opened) << name;
        EXPECT_TRUE(file.replacing) << name;
        EXPECT_EQ(commitOutput(file, bytes.data(), bytes.size()), 0) << name;
        // path() makes the name absolute, so this checks that the file landed in the test's folder
        // whatever the current folder is.
        EXPECT_EQ(readFile(path(name)), bytes) << name;
    }
    SetCurrentDirectoryW(previous);
    EXPECT_EQ(entries(), (std::vector<std::string>{"fresh.bin", "in.pat", "rel.bin"}));
}

TEST_F(WindowsFiles, HardLinkedFileIsWrittenInPlace)
{
    const std::string out = path("one.bin");
    writeFile(out, Bytes(100, 0x44));
    // A rename onto one of two linked names would leave the other with the old bytes. That is why
    // replacing is expected to be false below.
    ASSERT_TRUE(CreateHardLinkW(wide(path("two.bin")).c_str(), wide(out).c_str(), nullptr));
    // Written over the old bytes, then cut at the new length: both names
    // show exactly the new bytes, shorter, as long or longer than the old.
    Bytes longer(5000);
    // i * 7 alone repeats its low byte every 256 steps; adding i / 256 shifts each block by one.
    // Byte 0 is 0 and byte 256 is 1, so a block written at the wrong place would show.
    for (size_t i = 0; i < longer.size(); ++i)
        longer[i] = static_cast<uint8_t>(i * 7 + i / 256);
    // The length goes from 100 to 2, 2, 100, 5000, 99 and 0, so the file shrinks, keeps its
    // length, grows and ends empty. The empty case needs the cut alone, as there are no bytes to
    // write.
    for (const Bytes& bytes :
         {Bytes{0x0A, 0x0A}, Bytes(2, 0x55), Bytes(100, 0x66), longer, Bytes(99, 0x77), Bytes{}}) {
        OutputFile file{};
        FileError error = 0;
        ASSERT_EQ(openOutput(out.c_str(), in_, file, error), OutputOpen::opened);
        EXPECT_FALSE(file.replacing);
        EXPECT_TRUE(file.plainInPlace);
        EXPECT_EQ(commitOutput(file, bytes.data(), bytes.size()), 0);
        EXPECT_EQ(readFile(out), bytes) << bytes.size();
        EXPECT_EQ(readFile(path("two.bin")), bytes) << bytes.size();
    }
}

TEST_F(WindowsFiles, InPlaceWriteWaitsForAnotherRunsLock)
{
    const std::string out = path("shared.bin");
    writeFile(out, Bytes(10, 0x33));
    ASSERT_TRUE(CreateHardLinkW(wide(path("link.bin")).c_str(), wide(out).c_str(), nullptr));
    // All sharing is allowed on this handle, so what holds the other run back is the lock and not
    // a sharing error on opening.
    const HANDLE other = CreateFileW(wide(out).c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    OVERLAPPED whole{};
    // The zeroed OVERLAPPED starts the range at offset 0, and the two MAXDWORD halves stretch it
    // over any length the file may get.
    ASSERT_TRUE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole));

    OutputFile file{};
    FileError error = 0;
    // Opening succeeds while the lock is held, so the wait belongs to commitOutput.
    ASSERT_EQ(openOutput(out.c_str(), in_, file, error), OutputOpen::opened);
    ASSERT_FALSE(file.replacing);
    std::atomic<bool> done{false};
    // Starts at a value that is not success, so the final check cannot pass unless the thread
    // stored a result. It needs no atomic, because it is read after join(); done does, because it
    // is read while the thread runs.
    FileError committed = -1;
    const Bytes bytes{0x01};
    std::thread run([&] {
        committed = commitOutput(file, bytes.data(), bytes.size());
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const bool early = done.load();
    // An EXPECT and not an ASSERT: returning here would destroy a thread that is still joinable,
    // which ends the whole process.
    EXPECT_FALSE(early) << "wrote while another run held the lock";
    // An unlock has to name exactly the range that was locked, hence the same zero offset and the
    // same lengths.
    OVERLAPPED again{};
    UnlockFileEx(other, 0, MAXDWORD, MAXDWORD, &again);
    run.join();
    CloseHandle(other);
    EXPECT_EQ(committed, 0);
    EXPECT_EQ(readFile(out), bytes);
}

TEST_F(WindowsFiles, DevicesAreWrittenInPlaceAndAreNeverTheSameFile)
{
    OutputFile file{};
    FileError error = 0;
    ASSERT_EQ(openOutput("NUL", in_, file, error), OutputOpen::opened);
    EXPECT_FALSE(file.replacing);
    // Both flags are false for a device, while a hard-linked file has plainInPlace set; the pair
    // tells the two in-place cases apart.
    EXPECT_FALSE(file.plainInPlace);
    const Bytes bytes(64, 0x0A);
    EXPECT_EQ(commitOutput(file, bytes.data(), bytes.size()), 0);

    InputFile device{};
    ASSERT_EQ(openInput("NUL", device), 0);
    // With no comparable identity, namesInputFile says no even to the very same name, and
    // openOutput opens NUL for a run that also reads from it instead of reporting sameFile.
    EXPECT_FALSE(device.identity.comparable);
    EXPECT_FALSE(namesInputFile(device, "NUL"));
    ASSERT_EQ(openOutput("NUL", device, file, error), OutputOpen::opened);
    EXPECT_EQ(commitOutput(file, bytes.data(), bytes.size()), 0);
    uint8_t buffer[16];
    // Starts at 99 so that the 0 expected below must have been stored by readInput.
    size_t length = 99;
    EXPECT_EQ(readInput(device, buffer, sizeof buffer, length), 0);
    EXPECT_EQ(length, 0U);
    closeInput(device);
}

TEST_F(WindowsFiles, SameFileIsFoundByVolumeAndIndex)
{
    ASSERT_TRUE(
        CreateHardLinkW(wide(path("hard.pat")).c_str(), wide(path("in.pat")).c_str(), nullptr));
    // The same size and bytes as in.pat under another identity, so a comparison by content would
    // wrongly call them the same file.
    writeFile(path("other.pat"), Bytes(6144, 0x11));
    for (const std::string& name : {path("in.pat"), dir_ + "\\.\\in.pat", dir_ + "/in.pat",
                                    path("IN.PAT"), path("hard.pat")}) {
        EXPECT_TRUE(namesInputFile(in_, name.c_str())) << name;
        OutputFile file{};
        FileError error = 0;
        EXPECT_EQ(openOutput(name.c_str(), in_, file, error), OutputOpen::sameFile) << name;
    }
    EXPECT_FALSE(namesInputFile(in_, path("other.pat").c_str()));
    EXPECT_FALSE(namesInputFile(in_, path("missing.pat").c_str()));
    // The refused opens above must not have emptied or changed the input.
    EXPECT_EQ(readFile(path("in.pat")), Bytes(6144, 0x11));
}

TEST_F(WindowsFiles, DirectoryIsNeitherInfileNorOutfile)
{
    InputFile file{};
    EXPECT_EQ(openInput(dir_.c_str(), file), kAccessDenied);
    OutputFile out{};
    FileError error = 0;
    // openOutput returns an OutputOpen, so the system's error number comes back through its last
    // parameter, unlike openInput, which returns it.
    EXPECT_EQ(openOutput(dir_.c_str(), in_, out, error), OutputOpen::failed);
    EXPECT_EQ(error, kAccessDenied);
}

TEST_F(WindowsFiles, NamesInAnyLanguageAreOpenedByTheirUtf8Form)
{
    // The names are spelled as UTF-8 bytes, so they do not depend on the character set the
    // compiler assumes for the source.
    const std::string greek = path("\xce\xbc\xce\xbf\xcf\x84\xce\xaf\xce\xb2\xce\xbf.pat");
    const std::string japanese = path("\xe5\x87\xba\xe5\x8a\x9b.bin");
    writeFile(greek, {0x0D, 0x0A, 0x1A, 0x00, 0x0A});
    InputFile file{};
    ASSERT_EQ(openInput(greek.c_str(), file), 0);
    uint8_t buffer[16];
    size_t length = 0;
    EXPECT_EQ(readInput(file, buffer, sizeof buffer, length), 0);
    EXPECT_EQ(Bytes(buffer, buffer + length), (Bytes{0x0D, 0x0A, 0x1A, 0x00, 0x0A}));
    EXPECT_TRUE(namesInputFile(file, greek.c_str()));

    OutputFile out{};
    FileError error = 0;
    ASSERT_EQ(openOutput(japanese.c_str(), file, out, error), OutputOpen::opened);
    EXPECT_EQ(commitOutput(out, buffer, length), 0);
    closeInput(file);
    // The wide name of the new file is the one that was given.
    EXPECT_NE(attributesOf(japanese), INVALID_FILE_ATTRIBUTES);
    // "in.pat" sorts first because its first byte, 0x69, is below the 0xCE and 0xE5 that start the
    // other two.
    EXPECT_EQ(entries(), (std::vector<std::string>{
                             "in.pat", "\xce\xbc\xce\xbf\xcf\x84\xce\xaf\xce\xb2\xce\xbf.pat",
                             "\xe5\x87\xba\xe5\x8a\x9b.bin"}));

    // Bytes that are no UTF-8 name no file.
    EXPECT_EQ(openInput(path("\xff.pat").c_str(), file), kNoUnicodeTranslation);
}

TEST_F(WindowsFiles, ReadsAllBytesRawAndStopsAtCapacity)
{
    Bytes bytes;
    // 30 rounds of 256 make 7680 bytes, 1536 more than the buffer of 6144 takes. Filling the
    // buffer is no error: readInput returns 0 and the first 6144 bytes.
    for (int i = 0; i < 30; ++i) {
        const Bytes all = everyByte();
        bytes.insert(bytes.end(), all.begin(), all.end());
    }
    writeFile(path("raw.pat"), bytes);
    InputFile file{};
    ASSERT_EQ(openInput(path("raw.pat").c_str(), file), 0);
    Bytes buffer(6144);
    size_t length = 0;
    EXPECT_EQ(readInput(file, buffer.data(), buffer.size(), length), 0);
    EXPECT_EQ(length, 6144U);
    EXPECT_EQ(buffer, Bytes(bytes.begin(), bytes.begin() + 6144));
    closeInput(file);
}

TEST(WindowsErrorText, IsTheSystemsTextOnOneLine)
{
    for (const FileError error :
         {kFileNotFound, kPathNotFound, kAccessDenied, kDiskFull, kUnableToMoveReplacement}) {
        const std::string text = describeFileError(error);
        EXPECT_FALSE(text.empty()) << error;
        // The system's own messages usually end in a full stop and a line break; describeFileError
        // must drop both so that the text fits inside a line.
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << error;
        EXPECT_NE(text.back(), '.') << error;
        EXPECT_NE(text.back(), ' ') << error;
    }
    // A number the system has no text for is still named.
    EXPECT_STREQ(describeFileError(0x3BADF00D), "Error 1001254925");
}

TEST(WindowsProcess, StandardStreamsAreBinary)
{
    ASSERT_TRUE(prepareProcess());
    for (FILE* stream : {stdin, stdout, stderr}) {
        const int fd = _fileno(stream);
        ASSERT_GE(fd, 0);
        // _setmode returns the mode that was set before the call, so getting _O_BINARY back shows
        // that prepareProcess had already switched the stream.
        EXPECT_EQ(_setmode(fd, _O_BINARY), _O_BINARY) << fd;
    }
}

// Only a run with no operands, whose input is the console that Explorer
// made for it alone, waits for a key: the decision in every case here (a
// Windows console shared with cmd or a batch file cannot be made under
// Wine); WindowsConsole in windows_cli_test.cpp runs the wait itself on a
// terminal, which Wine makes a console of the program's own.
TEST(WindowsProcess, OnlyAConsoleOfItsOwnWithNoOperandsWaitsForAKey)
{
    struct Case {
        int operands;
        bool inputIsConsole;
        unsigned long processes;
        bool waits;
    };
    // The first row alone meets all three conditions: no operands, a console as input and exactly
    // one process on it. The other rows break at least one of them, and {0, false, 1} shows that
    // being the single process is not enough.
    for (const Case& c : {
             Case{0, true, 1, true},    // Explorer: a console made for this process
             Case{0, true, 2, false},   // cmd or PowerShell share their console
             Case{0, true, 3, false},   // started from a batch file through cmd
             Case{0, false, 1, false},  // input redirected from a file or a pipe
             Case{0, false, 0, false},  // no console at all
             Case{1, true, 1, false},   // operands: the run says what it did
             Case{5, true, 1, false},
         }) {
        EXPECT_EQ(closesItsOwnWindow(c.operands, c.inputIsConsole, c.processes), c.waits)
            << c.operands << " " << c.inputIsConsole << " " << c.processes;
    }
}

}  // namespace

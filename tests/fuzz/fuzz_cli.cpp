// libFuzzer target: the whole command line, runGlypharo, on real files in a
// private temporary folder.
//
// Input: one byte of flags, then the operand texts for size, patnum, offset
// and the sixth operand, each ended by a NUL byte, then the pattern file.
// The flags choose how many operands are given (4 to 7), what infile is (a
// file, missing, a folder), what outfile is (absent, an old file, infile
// by path or by a link, a link to another file, a file with two names, a
// folder) and the permission bits of the old file.
//
// Traps unless the run's exit status and standard error are exactly the
// expected ones, infile never changes, a failed run leaves outfile as it
// was, a successful one leaves the reference conversion's bytes in it, and
// no other file is left in the folder. A replaced file (a link's target,
// and a file with two names, whose other name keeps the old one) keeps the
// old one's permission bits (mode & 0777), owner and group; a new file gets
// 0666 less the umask.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fuzz_input.hpp"
#include "glypharo/run.hpp"
#include "platform/platform.hpp"
#include "support/reference_convert.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void require(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

fs::path folder;

Bytes readFile(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const Bytes& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> names()
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The umask of the runs: a new outfile's bits are 0666 less these.
constexpr mode_t kUmask = 027;

// The owner and group an old file is given when the fuzzer runs as root,
// so that a replaced file that does not keep them shows it.
constexpr uid_t kOldOwner = 65534;
constexpr gid_t kOldGroup = 65534;

struct Status {
    mode_t mode;  // permission and special bits
    uid_t owner;
    gid_t group;

    bool operator==(const Status&) const = default;
};

Status statusOf(const fs::path& path)
{
    struct stat st {};
    require(lstat(path.c_str(), &st) == 0);
    return Status{static_cast<mode_t>(st.st_mode & 07777), st.st_uid, st.st_gid};
}

// An old file: four bytes, the mode, and as root another owner and group.
void writeOld(const fs::path& path, const Bytes& bytes, mode_t mode)
{
    writeFile(path, bytes);
    require(chmod(path.c_str(), mode) == 0);
    if (geteuid() == 0) {
        require(chown(path.c_str(), kOldOwner, kOldGroup) == 0);
    }
}

enum InfileKind { inFile, inMissing, inFolder };
enum OutfileKind {
    outAbsent,
    outOld,
    outLinkToIn,
    outHardIn,
    outSamePath,
    outLinkOther,
    outTwoNames,
    outFolder
};

// Runs the program with standard error caught in a file.
int runCaught(std::vector<std::string>& operands, std::string& err)
{
    std::vector<char*> argv;
    for (std::string& operand : operands) {
        argv.push_back(operand.data());
    }
    const fs::path errPath = folder.parent_path() / "stderr";
    fflush(stderr);
    const int saved = dup(2);
    const int caught = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    require(saved >= 0 && caught >= 0);
    dup2(caught, 2);
    close(caught);
    require(prepareProcess());
    const int status = runGlypharo(static_cast<int>(argv.size()), argv.data());
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    const Bytes text = readFile(errPath);
    err.assign(text.begin(), text.end());
    return status;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/glypharo-fuzz-cli-XXXXXX";
    require(mkdtemp(pattern) != nullptr);
    folder = fs::path(pattern) / "run";
    umask(kUmask);
    // Gone when the fuzzer ends; a run that traps leaves it to be looked at.
    atexit([] {
        std::error_code error;
        fs::remove_all(folder.parent_path(), error);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const uint8_t flags = data[0];
    const FuzzOperands input = splitOperands(data + 1, size - 1);
    const std::string(&texts)[4] = input.texts;
    const Bytes file(input.file, input.file + input.fileBytes);

    const int counts[4] = {5, 6, 4, 7};
    const int count = counts[flags & 3];
    const auto inKind = static_cast<InfileKind>((flags >> 2 & 3) % 3);
    const auto outKind = static_cast<OutfileKind>(flags >> 4 & 7);
    // The sticky bit is no permission bit: a replaced file loses it.
    const mode_t oldMode = (flags & 0x80) != 0 ? 01751 : 0604;

    fs::remove_all(folder);
    fs::create_directory(folder);
    const fs::path in = folder / "in.pat";
    const fs::path out = folder / "out";
    const fs::path other = folder / "other";
    const Bytes old{'o', 'l', 'd', '\n'};
    if (inKind == inFile) {
        writeFile(in, file);
    } else if (inKind == inFolder) {
        fs::create_directory(in);
    }
    switch (outKind) {
    case outAbsent:
    case outSamePath:
        break;
    case outOld:
        writeOld(out, old, oldMode);
        break;
    case outLinkToIn:
        fs::create_symlink("in.pat", out);
        break;
    case outHardIn:
        if (inKind == inFile) {
            fs::create_hard_link(in, out);
        }
        break;
    case outLinkOther:
        writeOld(other, old, oldMode);
        fs::create_symlink("other", out);
        break;
    case outTwoNames:
        writeOld(other, old, oldMode);
        fs::create_hard_link(other, out);
        break;
    case outFolder:
        fs::create_directory(out);
        break;
    }
    const std::vector<std::string> before = names();
    const Status oldStatus{oldMode, geteuid() == 0 ? kOldOwner : geteuid(),
                           geteuid() == 0 ? kOldGroup : getegid()};
    const std::string inName = in.string();
    const std::string outName = outKind == outSamePath ? inName : out.string();

    std::vector<std::string> operands{inName,   outName,  texts[0], texts[1],
                                      texts[2], texts[3], "extra"};
    operands.resize(static_cast<size_t>(count));
    std::string err;
    const int status = runCaught(operands, err);

    // What the run must have said and done.
    const int32_t sizeCode = reference::parseNumber(texts[0]);
    const int32_t patnum = reference::parseNumber(texts[1]);
    const int32_t offset = count >= 5 ? reference::parseNumber(texts[2]) : 0;
    const reference::Shape shape = reference::shapeForSize(sizeCode);
    const bool sameFile = inKind == inFile && (outKind == outLinkToIn || outKind == outHardIn ||
                                               outKind == outSamePath);
    std::string expectedErr;
    bool converts = false;
    if (count != 5 && count != 6) {
        expectedErr = "Usage: glypharo infile outfile size patnum offset [-b]\n"
                      "size=0:8x8x1 size=1:8x8x3 size=2:16x8x3 size=3:16x16x3\n";
    } else if (inKind == inMissing) {
        expectedErr = inName + ": " + strerror(ENOENT) + "\n";
    } else if (inKind == inFolder) {
        expectedErr = inName + ": " + strerror(EISDIR) + "\n";
    } else if (sameFile) {
        expectedErr = "infile and outfile are the same file\n";
    } else if (!reference::withinLimits(shape, patnum, offset)) {
        const int64_t patterns = int64_t{patnum} * shape.across * shape.down;
        expectedErr = offset < 0 || offset + patterns > reference::kPatterns
                          ? "offset and patnum reach outside patterns 0..261\n"
                          : "patnum exceeds the 2048 rows of the sheet\n";
    } else if (outKind == outFolder) {
        expectedErr = outName + ": " + strerror(EISDIR) + "\n";
    } else {
        converts = true;
        if (count == 6 && texts[3] != "-b") {
            expectedErr = "Illigal option\n";
        }
    }
    require(err == expectedErr);
    require(status == (converts ? 0 : 1));

    // infile never changes; outfile changes only by a conversion.
    if (inKind == inFile) {
        require(readFile(in) == file);
    }
    require(names() == (converts && outKind == outAbsent ? [&] {
        std::vector<std::string> after = before;
        after.push_back("out");
        std::sort(after.begin(), after.end());
        return after;
    }()
                                                         : before));
    Bytes expected = old;
    if (converts) {
        Bytes patterns = file;
        patterns.resize(6144, 0xFF);
        const auto bytes = reference::convert(patterns.data(), sizeCode, patnum, offset,
                                              count == 6 && texts[3] == "-b");
        require(bytes.has_value());
        expected = *bytes;
    }
    switch (outKind) {
    case outOld:
        require(readFile(out) == expected);
        require(statusOf(out) ==
                (converts ? Status{oldMode & 0777, oldStatus.owner, oldStatus.group} : oldStatus));
        break;
    case outAbsent:
        require(!converts || readFile(out) == expected);
        require(!converts || statusOf(out) == Status{0666 & ~kUmask, geteuid(), getegid()});
        break;
    case outLinkOther:
        require(readFile(other) == expected && fs::is_symlink(out));
        require(statusOf(other) ==
                (converts ? Status{oldMode & 0777, oldStatus.owner, oldStatus.group} : oldStatus));
        break;
    case outTwoNames:
        require(readFile(other) == old && readFile(out) == expected && !fs::is_symlink(out));
        require(statusOf(other) == oldStatus);
        require(statusOf(out) ==
                (converts ? Status{oldMode & 0777, oldStatus.owner, oldStatus.group} : oldStatus));
        break;
    default:
        break;
    }
    return 0;
}

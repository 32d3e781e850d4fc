// The Windows form of the process: the entry point's arguments, messages,
// the console and the Explorer pause, and Ctrl-C.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/platform.hpp"
#include "platform/platform_windows.hpp"

namespace {

using windows_platform::narrow;
using windows_platform::toUtf16;

// Ctrl-C and Ctrl-Break remove the temporary, then end the process with
// the status Windows gives a console program they stop. Any other event
// goes on to the next handler (Windows' own ends the process, and the
// marked temporary goes with its handle). The handler runs on a thread of
// its own, while the run's thread may hold a lock of the C runtime or of
// the heap: ExitProcess would end that thread first and then run the
// libraries' detach code, which would wait for such a lock for ever.
// TerminateProcess runs none, and nothing is left for it to do: the
// temporary is gone, and the messages are not buffered.
BOOL WINAPI removeTemporaryAndEnd(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    windows_platform::removeTemporaryForGood();
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

// Installs the handler as the loader starts the program, before the C
// runtime's start-up and its static initializers, so that Ctrl-C ends a
// run with Windows' status whenever it comes: Wine's own handler ends a
// process with status 0, and it took a third of the Ctrl-Cs of runs whose
// handler was installed by a static initializer, which the loader's and
// the C runtime's start-up came before. A Ctrl-C thread that starts
// meanwhile waits for the loader, which this callback holds. A process
// started to ignore Ctrl-C (its parent called SetConsoleCtrlHandler(nullptr,
// TRUE)) goes on ignoring it.
void NTAPI catchConsoleControl(PVOID /*module*/, DWORD reason, PVOID /*reserved*/)
{
    if (reason == DLL_PROCESS_ATTACH) {
        SetConsoleCtrlHandler(removeTemporaryAndEnd, TRUE);
    }
}

// The loader calls the callbacks of the program's TLS directory, which the
// C runtime makes of the .CRT$XL* sections, before the program's entry
// point.
[[gnu::used, gnu::section(".CRT$XLF")]] const PIMAGE_TLS_CALLBACK consoleControlCallback =
    catchConsoleControl;

// Asks for a key on the console and waits for it: a window that Explorer
// opened for the run would close the moment the run ends. A key pressed
// already, before the question, counts too.
void waitForKey()
{
    writeMessage("Press a key to close this window.\n");
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    INPUT_RECORD record{};
    DWORD read = 0;
    while (ReadConsoleInputW(input, &record, 1, &read) != 0 && read == 1) {
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown != 0) {
            break;
        }
    }
}

}  // namespace

bool prepareProcess()
{
    // No dialog box for a drive without a medium: the call fails instead.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    for (FILE* stream : {stdin, stdout, stderr}) {
        const int fd = _fileno(stream);
        if (fd >= 0) {
            _setmode(fd, _O_BINARY);
        }
    }
    return true;
}

bool closesItsOwnWindow(int operandCount, bool inputIsConsole, unsigned long consoleProcesses)
{
    return operandCount == 0 && inputIsConsole && consoleProcesses == 1;
}

void writeMessage(const char* line)
{
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    std::wstring wide;
    FileError invalid = 0;
    if (GetConsoleMode(error, &mode) != 0 && toUtf16(line, wide, invalid)) {
        fflush(stderr);
        DWORD written = 0;
        if (WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) !=
            0) {
            return;
        }
    }
    fputs(line, stderr);
}

const char* describeFileError(FileError error)
{
    static char text[1024];
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    const bool described = length > 0 && narrow(message, text, sizeof text);
    LocalFree(message);
    if (!described) {
        snprintf(text, sizeof text, "Error %d", error);
        return text;
    }
    // One line: the message's own line break goes, and its closing full
    // stop, as in the other "name: reason" lines.
    size_t end = strlen(text);
    while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n' || text[end - 1] == ' ')) {
        --end;
    }
    if (end > 0 && text[end - 1] == '.') {
        --end;
    }
    text[end] = '\0';
    for (char* c = text; *c != '\0'; ++c) {
        if (*c == '\r' || *c == '\n') {
            *c = ' ';
        }
    }
    return text;
}

int runProgram(int argc, ArgumentChar** argv, ProgramRun run)
{
    if (!prepareProcess()) {
        return 1;
    }
    std::vector<std::string> operands;
    operands.reserve(static_cast<size_t>(argc));
    for (int i = 1; i < argc; ++i) {
        // The length with the terminator, which the string holds besides.
        const int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string operand(n > 1 ? static_cast<size_t>(n - 1) : 0U, '\0');
        if (n > 1) {
            WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, operand.data(), n, nullptr, nullptr);
        }
        operands.push_back(std::move(operand));
    }
    std::vector<char*> pointers;
    pointers.reserve(operands.size() + 1);
    for (std::string& operand : operands) {
        pointers.push_back(operand.data());
    }
    pointers.push_back(nullptr);
    const int status = run(static_cast<int>(operands.size()), pointers.data());
    DWORD mode = 0;
    const bool inputIsConsole = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
    DWORD processes[2] = {};
    if (closesItsOwnWindow(static_cast<int>(operands.size()), inputIsConsole,
                           GetConsoleProcessList(processes, 2))) {
        waitForKey();
    }
    return status;
}

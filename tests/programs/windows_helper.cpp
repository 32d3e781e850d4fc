// What the Windows program tests need from a Windows process of their own,
// under Wine beside glypharo.exe:
//
//   windows_helper short NAME            prints NAME's 8.3 short form
//   windows_helper hold NAME SHARE MS    opens NAME for reading and writing,
//                                        sharing it as SHARE (the
//                                        FILE_SHARE_* bits), prints "held",
//                                        and keeps it open for MS
//                                        milliseconds, or until standard
//                                        input ends where MS is 0
//   windows_helper status PROGRAM ARGS   runs PROGRAM with ARGS and prints
//                                        its exit code as eight hex digits
#include <cstdio>
#include <cwchar>
#include <string>

#include <windows.h>

namespace {

void printUtf8(const wchar_t* text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(n > 0 ? static_cast<size_t>(n) : 1U, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), n, nullptr, nullptr);
    fputs(bytes.c_str(), stdout);
}

int shortName(const wchar_t* name)
{
    wchar_t shortened[MAX_PATH + 1];
    const DWORD n = GetShortPathNameW(name, shortened, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) {
        return 1;
    }
    printUtf8(shortened);
    return 0;
}

int hold(const wchar_t* name, const wchar_t* share, const wchar_t* milliseconds)
{
    const HANDLE file =
        CreateFileW(name, GENERIC_READ | GENERIC_WRITE, static_cast<DWORD>(_wtoi(share)), nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    fputs("held\n", stdout);
    fflush(stdout);
    const int wait = _wtoi(milliseconds);
    if (wait > 0) {
        Sleep(static_cast<DWORD>(wait));
    } else {
        char buffer[64];
        DWORD n = 0;
        while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &n, nullptr) != 0 &&
               n > 0) {
        }
    }
    CloseHandle(file);
    return 0;
}

int status(int argc, wchar_t** argv)
{
    std::wstring command;
    for (int i = 0; i < argc; ++i) {
        command += (i > 0 ? L" \"" : L"\"") + std::wstring(argv[i]) + L"\"";
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process) == 0) {
        return 1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    printf("%08lx\n", static_cast<unsigned long>(code));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring what = argc > 1 ? argv[1] : L"";
    if (what == L"short" && argc == 3) {
        return shortName(argv[2]);
    }
    if (what == L"hold" && argc == 5) {
        return hold(argv[2], argv[3], argv[4]);
    }
    if (what == L"status" && argc > 2) {
        return status(argc - 2, argv + 2);
    }
    return 2;
}

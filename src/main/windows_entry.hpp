#pragma once

// The Windows entry point of both programs (main_windows.cpp of each):
// prepares the process, takes the wide command line of wmain as UTF-8 and
// runs run on the operands after the program name. The files layer opens
// the names with the wide-character calls again, and messages name them in
// UTF-8 exactly as typed.
int runWithWideArguments(int argc, wchar_t** argv, int (*run)(int, char* const*));

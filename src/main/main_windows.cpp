// The Windows entry point. wmain (linked with -municode) receives the
// command line in UTF-16, so a file name in any language arrives whole; the
// run takes the operands as UTF-8, in which its messages name them, and the
// files layer opens them with the wide-character calls again.
#include <string>
#include <vector>

#include <windows.h>

#include "main/run.hpp"

namespace {

std::string utf8(const wchar_t* wide)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) {
        return {};
    }
    std::string text(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
    text.resize(static_cast<size_t>(length - 1));
    return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (!prepareProcess()) {
        return 1;
    }
    std::vector<std::string> operands;
    operands.reserve(static_cast<size_t>(argc));
    for (int i = 1; i < argc; ++i) {
        operands.push_back(utf8(argv[i]));
    }
    std::vector<char*> pointers;
    pointers.reserve(operands.size() + 1);
    for (std::string& operand : operands) {
        pointers.push_back(operand.data());
    }
    pointers.push_back(nullptr);
    return runGlypharo(static_cast<int>(operands.size()), pointers.data());
}

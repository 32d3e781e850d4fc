#pragma once

// What the tests of the built programs share: whole files read and
// written as bytes, and the command GLYPHARO_WRAPPER names (split at
// spaces; valgrind or wine, say) to run the program under.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_support.hpp"

inline std::string readText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline Bytes readBytes(const std::string& path)
{
    const std::string text = readText(path);
    return Bytes(text.begin(), text.end());
}

inline void writeBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// The words of GLYPHARO_WRAPPER, none when it is not set.
inline std::vector<std::string> wrapperWords()
{
    std::vector<std::string> words;
    const char* wrapper = getenv("GLYPHARO_WRAPPER");
    std::string word;
    for (const char* s = wrapper != nullptr ? wrapper : "";; ++s) {
        if (*s == ' ' || *s == '\0') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
            if (*s == '\0')
                break;
        } else {
            word += *s;
        }
    }
    return words;
}

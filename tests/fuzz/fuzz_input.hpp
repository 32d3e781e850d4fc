#pragma once

// The input both conversion fuzz targets share: the operand texts for size,
// patnum, offset and the sixth operand, each ended by a NUL byte, then the
// pattern file.

#include <cstdint>
#include <cstring>
#include <string>

struct FuzzOperands {
    std::string texts[4];
    int ended = 0;        // how many texts had their NUL: 4 means a sixth operand was given
    const uint8_t* file;  // the pattern file's bytes, after the fourth NUL
    size_t fileBytes;     // 0 when the input ends before the fourth NUL
};

inline FuzzOperands splitOperands(const uint8_t* data, size_t size)
{
    FuzzOperands operands{};
    size_t pos = 0;
    while (operands.ended < 4 && pos < size) {
        const auto* end = static_cast<const uint8_t*>(memchr(data + pos, 0, size - pos));
        if (end == nullptr) {
            break;
        }
        operands.texts[operands.ended++].assign(reinterpret_cast<const char*>(data + pos),
                                                static_cast<size_t>(end - (data + pos)));
        pos = static_cast<size_t>(end - data) + 1;
    }
    operands.file = data + (operands.ended == 4 ? pos : size);
    operands.fileBytes = operands.ended == 4 ? size - pos : 0;
    return operands;
}

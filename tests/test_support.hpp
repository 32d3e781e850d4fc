#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A pattern file under construction: 6144 bytes, all colour 0.
struct PatternFile {
    Bytes bytes = Bytes(6144, 0);

    // Gives pixel (x, y) of pattern p (0..255) the colour 0..7.
    void setPixel(int p, int x, int y, int colour)
    {
        for (int plane = 0; plane < 3; ++plane) {
            const int index = plane * 2048 + 8 * p + y;
            uint8_t& row = bytes[static_cast<size_t>(index)];
            const auto mask = static_cast<uint8_t>(0x80 >> x);
            row = static_cast<uint8_t>((colour >> plane & 1) != 0 ? row | mask : row & ~mask);
        }
    }

    void fillPattern(int p, int colour)
    {
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                setPixel(p, x, y, colour);
            }
        }
    }
};

// A read stream over a copy of bytes (a real temporary file, so that an
// empty input works too).
inline FILE* streamOf(const Bytes& bytes)
{
    FILE* f = tmpfile();
    if (f != nullptr) {
        if (!bytes.empty()) {
            fwrite(bytes.data(), 1, bytes.size(), f);
        }
        rewind(f);
    }
    return f;
}

// Collects what a writer puts on a stream.
class CapturedStream {
public:
    CapturedStream() : stream_(open_memstream(&data_, &size_)) {}
    ~CapturedStream()
    {
        if (stream_ != nullptr) {
            fclose(stream_);
        }
        free(data_);
    }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

    FILE* stream() { return stream_; }

    Bytes bytes()
    {
        fflush(stream_);
        return Bytes(data_, data_ + size_);
    }

private:
    char* data_ = nullptr;
    size_t size_ = 0;
    FILE* stream_;
};

inline Bytes hexBytes(const std::string& hex)
{
    Bytes out;
    unsigned value = 0;
    int digits = 0;
    for (char ch : hex) {
        int d = -1;
        if (ch >= '0' && ch <= '9')
            d = ch - '0';
        if (ch >= 'a' && ch <= 'f')
            d = ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F')
            d = ch - 'A' + 10;
        if (d < 0)
            continue;
        value = value * 16 + static_cast<unsigned>(d);
        if (++digits == 2) {
            out.push_back(static_cast<uint8_t>(value));
            value = 0;
            digits = 0;
        }
    }
    return out;
}

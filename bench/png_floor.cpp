// The floor of a glypharo-png run: what any program that makes or reads the
// same PNG with the same libpng must do, and nothing else. Export reads the
// pattern file with one read, makes the rows of 4-bit indices and has
// libpng write them with the calls and settings glypharo-png uses, into
// memory; import reads the picture with one read, has libpng's progressive
// reader give it the rows as they stand, and splits them into the three
// planes. Each then writes its bytes with one write to a temporary file
// beside the file named and renames it over that. Linked like glypharo-png
// (libpng dynamically), so that both pay the same start-up.
//   glypharo_png_floor export infile picture.png
//   glypharo_png_floor import picture.png outfile
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

namespace {

unsigned char patterns[6144];
unsigned char file[1 << 20];
size_t fileLength = 0;
unsigned char rows[128][64];
char temporary[4200];

// spread[v]: plane byte v as four bytes of 4-bit pixels, each pixel's bit
// in bit 0 of its nibble; pairs[b]: the two pixels of a byte of indices as
// two bits of each plane, plane n in byte lane n. The cheapest way known to
// turn planes into rows and back.
unsigned spread[256];
unsigned pairs[256];

void makeTables()
{
    for (unsigned v = 0; v < 256; ++v) {
        unsigned char out[4] = {};
        for (unsigned x = 0; x < 8; ++x) {
            out[x / 2] =
                static_cast<unsigned char>(out[x / 2] | (v >> (7 - x) & 1) << (x % 2 == 0 ? 4 : 0));
        }
        memcpy(&spread[v], out, 4);
        unsigned lanes = 0;
        for (unsigned plane = 0; plane < 3; ++plane) {
            lanes |= ((v >> (4 + plane) & 1) << 1 | (v >> plane & 1)) << (8 * plane);
        }
        pairs[v] = lanes;
    }
}

bool writeFile(const char* name, const unsigned char* bytes, size_t length)
{
    const char* slash = strrchr(name, '/');
    const char* base = slash != nullptr ? slash + 1 : name;
    const size_t directory = static_cast<size_t>(base - name);
    const size_t baseLength = strlen(base);
    if (directory + baseLength + 9 > sizeof temporary) {
        return false;
    }
    memcpy(temporary, name, directory);
    temporary[directory] = '.';
    memcpy(temporary + directory + 1, base, baseLength);
    memcpy(temporary + directory + 1 + baseLength, ".XXXXXX", 8);
    const int out = mkostemp(temporary, O_CLOEXEC);
    if (out < 0) {
        return false;
    }
    if (write(out, bytes, length) != static_cast<ssize_t>(length) || close(out) != 0 ||
        rename(temporary, name) != 0) {
        unlink(temporary);
        return false;
    }
    return true;
}

// Reads up to size bytes of the file with one read; -1 when it cannot.
ssize_t readFile(const char* name, unsigned char* buffer, size_t size)
{
    const int in = open(name, O_RDONLY | O_CLOEXEC);
    const ssize_t got = in < 0 ? -1 : read(in, buffer, size);
    if (in >= 0) {
        close(in);
    }
    return got;
}

void append(png_structp png, png_bytep data, size_t length)
{
    if (length > sizeof file - fileLength) {
        png_error(png, "full");
    }
    memcpy(file + fileLength, data, length);
    fileLength += length;
}

void flush(png_structp) {}

int exportFloor(const char* infile, const char* picture)
{
    const ssize_t got = readFile(infile, patterns, sizeof patterns);
    if (got < 0) {
        return 1;
    }
    memset(patterns + got, 0xFF, sizeof patterns - static_cast<size_t>(got));
    makeTables();
    for (int y = 0; y < 128; ++y) {
        for (int p = 0; p < 16; ++p) {
            const int at = 8 * (16 * (y / 8) + p) + y % 8;
            const unsigned row = spread[patterns[at]] | spread[patterns[2048 + at]] << 1 |
                                 spread[patterns[4096 + at]] << 2;
            memcpy(&rows[y][4 * p], &row, 4);
        }
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) != 0) {
        return 1;
    }
    png_set_write_fn(png, nullptr, append, flush);
    png_set_IHDR(png, info, 128, 128, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[8];
    for (int n = 0; n < 8; ++n) {
        palette[n] = png_color{static_cast<png_byte>((n & 2) != 0 ? 255 : 0),
                               static_cast<png_byte>((n & 4) != 0 ? 255 : 0),
                               static_cast<png_byte>((n & 1) != 0 ? 255 : 0)};
    }
    png_set_PLTE(png, info, palette, 8);
    png_write_info(png, info);
    for (auto& row : rows) {
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return writeFile(picture, file, fileLength) ? 0 : 1;
}

void rowDone(png_structp png, png_bytep row, png_uint_32 number, int)
{
    if (row != nullptr && number < 128) {
        png_progressive_combine_row(png, rows[number], row);
    }
}

void infoDone(png_structp png, png_infop info)
{
    png_read_update_info(png, info);
}

int importFloor(const char* picture, const char* outfile)
{
    const ssize_t got = readFile(picture, file, sizeof file);
    if (got < 0) {
        return 1;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) != 0) {
        return 1;
    }
    png_set_progressive_read_fn(png, nullptr, infoDone, rowDone, nullptr);
    png_process_data(png, info, file, static_cast<size_t>(got));
    png_destroy_read_struct(&png, &info, nullptr);
    makeTables();
    for (int y = 0; y < 128; ++y) {
        for (int p = 0; p < 16; ++p) {
            const unsigned char* b = &rows[y][4 * p];
            const unsigned lanes =
                pairs[b[0]] << 6 | pairs[b[1]] << 4 | pairs[b[2]] << 2 | pairs[b[3]];
            const int at = 8 * (16 * (y / 8) + p) + y % 8;
            patterns[at] = static_cast<unsigned char>(lanes);
            patterns[2048 + at] = static_cast<unsigned char>(lanes >> 8);
            patterns[4096 + at] = static_cast<unsigned char>(lanes >> 16);
        }
    }
    return writeFile(outfile, patterns, sizeof patterns) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && strcmp(argv[1], "export") == 0) {
        return exportFloor(argv[2], argv[3]);
    }
    if (argc == 4 && strcmp(argv[1], "import") == 0) {
        return importFloor(argv[2], argv[3]);
    }
    return 2;
}

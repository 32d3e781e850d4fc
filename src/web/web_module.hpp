#pragma once

// The conversion and the picture code behind a C interface of plain
// integers and fixed buffers, for a WebAssembly module: the caller (the
// page, or the package for Node) copies bytes into the buffers that these
// functions name, calls, and copies the result out. Every text is the one
// the command lines print, without a line break. One caller at a time:
// each call may overwrite every buffer but the ones it reads.

#include <cstdint>

extern "C" {

// The pattern file being worked on: 6144 bytes.
uint8_t* glypharo_patterns();
// Fills the pattern file from length on with 0xFF, as a file of length
// bytes is read.
void glypharo_pad_patterns(uint32_t length);

// A file handed in to be imported, and how many bytes it may hold: one
// more than the largest picture an import decodes, so that a longer file
// can be handed in cut and still be refused as too large.
uint8_t* glypharo_file();
uint32_t glypharo_file_capacity();

// Room for a text of length bytes, of any length, and its reading as a
// run's number: the caller copies the text in, without a NUL, and calls
// glypharo_parse_decimal. Null when the module's memory has no room for
// it (the text is then read as no text at all).
char* glypharo_text(uint32_t length);
int32_t glypharo_parse_decimal();

// The size code's row of the table: patterns across and down in a
// character, and 1 or 2 planes.
int32_t glypharo_tiles_across(int32_t size);
int32_t glypharo_tiles_down(int32_t size);
int32_t glypharo_planes(int32_t size);

// The message for operands that break a limit, or null.
const char* glypharo_limit_message(int32_t size, int32_t patnum, int32_t offset);
// The largest patnum within the limits from offset; 0 when none fits.
int32_t glypharo_largest_patnum(int32_t size, int32_t offset);

// The result of the last conversion or export; also the bytes that
// glypharo_read_output reads, of up to glypharo_output_capacity().
uint8_t* glypharo_output();
uint32_t glypharo_output_capacity();

// Converts the pattern file; the output's length, or -1 when the limits
// refuse the operands (glypharo_limit_message tells why).
int32_t glypharo_convert(int32_t size, int32_t patnum, int32_t offset, int32_t bmp);

// The 262 bank patterns of the pattern file, 64 cells each (pattern,
// row, column): colour 0..7, or with pens the pen 0..3 of the converted
// output.
const uint8_t* glypharo_cells(int32_t pens);

// Sets one pixel of file pattern 0..255 in the pattern file; nothing
// outside the file's patterns, columns, rows and colours.
void glypharo_set_pixel(int32_t pattern, int32_t x, int32_t y, int32_t colour);

// Entry 0..15 of the 16-colour palette as 0xRRGGBB: pens 0..3, the blank
// pen 7, and pattern colour n at 8 + n.
uint32_t glypharo_palette(int32_t index);

// The PNG of the pattern file as glypharo-png export writes it: its
// length; -1 for a scale outside 1..8, or 0 when libpng fails, with the
// reason in glypharo_reason().
int32_t glypharo_export_png(int32_t scale);

// Imports the length bytes of glypharo_file() (length may exceed the
// capacity: only the capacity is read) into the pattern file, which
// changes only when the import succeeds. Returns the failure, 0 for none;
// glypharo_reason() tells why, glypharo_import_detail() the picture and
// the first refused pixel, and glypharo_import_refused() every refused
// pixel.
int32_t glypharo_import_png(uint32_t length, int32_t by_index);
// The import's name for a failure code: "tooLarge", "notDecoded"...
const char* glypharo_failure_name(int32_t failure);
const char* glypharo_reason();
// 0 width, 1 height, 2 scale, 3 pattern, 4 x, 5 y, 6 pictureX, 7 pictureY,
// 8 value, 9 count.
uint32_t glypharo_import_detail(int32_t field);
// 128 rows of 16 bytes: pattern pixel (px, py) is bit 0x80 >> px % 8 of
// byte 16 * py + px / 8.
const uint8_t* glypharo_import_refused();

// The sizes of the formats, by field: 0 the pattern file's bytes, 1 the
// bytes of one of its three planes, 2 the file's patterns, 3 the bank's
// patterns (the file's and the built-ins), 4 the pattern colours, 5 the
// bytes of a BMP output before its pixels, 6 the side of the pattern
// picture in pixels, 7 the largest PNG an import decodes, 8 the largest
// output of a conversion. 0 for another field.
uint32_t glypharo_format_size(int32_t field);

// The colour 0..7 of pixel (x, y) of file pattern 0..255 in the pattern
// file; -1 outside the file's patterns, columns and rows.
int32_t glypharo_colour_at(int32_t pattern, int32_t x, int32_t y);

// The name of pattern colour 0..7 ("black"...), or null.
const char* glypharo_colour_name(int32_t colour);

// The eight bytes a PNG file starts with.
const uint8_t* glypharo_png_signature();

// Reads the length bytes of glypharo_output() back as a picture, for a
// preview drawn from the output itself: planar bytes as the size code
// lays them out, characters one below the other, every pixel its pen
// 0..3 (one plane keeps only pen bit 1: pens 0 and 2); with bmp, a 4-bit
// uncompressed BMP as its palette index per pixel, top row first. Returns
// the pixels in glypharo_picture_values(), row by row; 0 when the bytes
// hold no such picture or no row. glypharo_picture_width() tells its width,
// glypharo_picture_palette() a BMP's palette entries as 0xRRGGBB.
int32_t glypharo_read_output(int32_t size, int32_t bmp, uint32_t length);
const uint8_t* glypharo_picture_values();
int32_t glypharo_picture_width();
uint32_t glypharo_picture_palette(int32_t index);
}

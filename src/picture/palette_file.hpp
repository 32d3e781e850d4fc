#pragma once

// The eight pattern colours as a palette file that pixel editors load, in
// colour order, in the form its name's extension names:
//   .gpl  GIMP palette (also read by Aseprite, LibreSprite, Piskel)
//   .pal  JASC-PAL text palette (Aseprite, LibreSprite, Piskel); not the
//         binary RIFF palette that shares the extension
//   .hex  one colour a line as six lower-case hex digits
//   .png  an 8x1 indexed picture of the colours
//   .act  Adobe colour table: 256 RGB triples, the colours and then black,
//         768 bytes

#include <cstddef>
#include <cstdint>
#include <span>

#include "picture/pattern_picture.hpp"

enum class PaletteForm { none, gpl, pal, hex, png, act };

// The form a file name's extension names, in any case; none for another.
PaletteForm paletteFormOf(const char* name);

// The forms' extensions as a message lists them.
inline constexpr const char* kPaletteForms = ".gpl .pal .hex .png .act";

// The .act form's size: 256 RGB triples.
constexpr size_t kColourTableBytes = 768;

// Room for any palette file: .act has the most bytes.
constexpr size_t kPaletteFileBytes = 1024;
using PaletteBuffer = std::span<uint8_t, kPaletteFileBytes>;

// Writes the eight colours in order as an 8x1 indexed PNG, as the palette
// of exported pictures has them, into out; its length, or 0 with libpng's
// text in reason.
size_t exportPaletteStrip(std::span<uint8_t> out, char (&reason)[kReasonBytes]);

// Writes the palette file of the form into out and returns its length; 0
// only when libpng fails to write the .png, with its text in reason.
size_t writePaletteFile(PaletteForm form, PaletteBuffer out, char (&reason)[kReasonBytes]);

/*
 * Builds a palette file of the eight pattern colours in memory, in a form chosen from a file
 * name's extension. The caller first maps the name to a form, then passes that form with a
 * fixed-size buffer and gets back the number of bytes used. Text forms are appended line by line,
 * the colour table is filled directly, and the picture form goes through the PNG writer, the one
 * branch that can put a text in reason.
 */
#include "picture/palette_file.hpp"

#include <cstdio>
#include <cstring>

#include "core/palette.hpp"
#include "picture/png_codec.hpp"

namespace {

// The eight colours in order, two pixels a byte.
constexpr uint8_t kPaletteStrip[kPatternColours / 2] = {0x01, 0x23, 0x45, 0x67};

// The picture is one row high, so the same strip serves whatever y is asked for.
const uint8_t* stripRow(void* /*context*/, uint32_t /*y*/)
{
    return kPaletteStrip;
}

// The shift binds tighter than the mask: shift 16 gives red, 8 green and 0 blue.
uint32_t channel(int32_t colour, int shift)
{
    return patternColourRgb(colour) >> shift & 0xFF;
}

// Appends the text to out at length; the forms' texts fit kPaletteFileBytes.
void append(PaletteBuffer out, size_t& length, const char* text)
{
    // The terminating NUL is not counted, so the next piece overwrites nothing and no NUL ends up
    // in the file.
    const size_t n = strlen(text);
    memcpy(out.data() + length, text, n);
    length += n;
}

size_t writeText(PaletteForm form, PaletteBuffer out)
{
    size_t length = 0;
    char line[64];
    if (form == PaletteForm::gpl) {
        append(out, length, "GIMP Palette\nName: glypharo\nColumns: 8\n");
    } else if (form == PaletteForm::pal) {
        append(out, length, "JASC-PAL\r\n0100\r\n8\r\n");
    }
    for (int32_t colour = 0; colour < kPatternColours; ++colour) {
        const auto red = static_cast<unsigned>(channel(colour, 16));
        const auto green = static_cast<unsigned>(channel(colour, 8));
        const auto blue = static_cast<unsigned>(channel(colour, 0));
        if (form == PaletteForm::gpl) {
            snprintf(line, sizeof line, "%3u %3u %3u\t%s\n", red, green, blue,
                     PatternColourNames[colour]);
        } else if (form == PaletteForm::pal) {
            snprintf(line, sizeof line, "%u %u %u\r\n", red, green, blue);
        } else {
            // This form has no header; the zero padding keeps six digits when red is small, so
            // 0x0000FF becomes 0000ff.
            snprintf(line, sizeof line, "%06x\n", static_cast<unsigned>(patternColourRgb(colour)));
        }
        append(out, length, line);
    }
    return length;
}

// 256 RGB triples, the 248 after the colours black, and nothing after them:
// the 768-byte form. The longer form, with the number of colours and the
// transparent index after the triples, is refused by readers that know a
// colour table by its size alone, GIMP's among them.
size_t writeColourTable(PaletteBuffer out)
{
    // Clearing first makes every triple after the eighth black, as the loop writes only the first
    // 24 bytes.
    memset(out.data(), 0, kColourTableBytes);
    uint8_t* triple = out.data();
    for (int32_t colour = 0; colour < kPatternColours; ++colour) {
        for (int shift = 16; shift >= 0; shift -= 8) {
            *triple++ = static_cast<uint8_t>(channel(colour, shift));
        }
    }
    return kColourTableBytes;
}

bool endsWith(const char* name, const char* extension)
{
    const size_t n = strlen(name);
    const size_t e = strlen(extension);
    // Both lengths are unsigned, so without this test n - e would wrap for a short name and index
    // far outside it.
    if (n < e) {
        return false;
    }
    for (size_t i = 0; i < e; ++i) {
        char c = name[n - e + i];
        if (c >= 'A' && c <= 'Z') {
            // Only the name's letters are folded, so the extensions passed in must be lower case.
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != extension[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

PaletteForm paletteFormOf(const char* name)
{
    const struct {
        const char* extension;
        PaletteForm form;
    } forms[] = {{".gpl", PaletteForm::gpl},
                 {".pal", PaletteForm::pal},
                 {".hex", PaletteForm::hex},
                 {".png", PaletteForm::png},
                 {".act", PaletteForm::act}};
    for (const auto& f : forms) {
        if (endsWith(name, f.extension)) {
            return f.form;
        }
    }
    return PaletteForm::none;
}

size_t exportPaletteStrip(std::span<uint8_t> out, char (&reason)[kReasonBytes])
{
    return writeIndexedPng(IndexedPicture{kPatternColours, 1, stripRow, nullptr}, out, reason);
}

size_t writePaletteFile(PaletteForm form, PaletteBuffer out, char (&reason)[kReasonBytes])
{
    // Emptied up front so that forms which never touch reason leave no stale text there.
    reason[0] = '\0';
    switch (form) {
    case PaletteForm::gpl:
    case PaletteForm::pal:
    case PaletteForm::hex:
        return writeText(form, out);
    case PaletteForm::act:
        return writeColourTable(out);
    case PaletteForm::png:
        return exportPaletteStrip(out, reason);
    case PaletteForm::none:
        break;
    }
    return 0;
}

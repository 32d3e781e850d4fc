// The picture layer in memory: a pattern file exported as a PNG and
// imported again, pictures made here by libpng's simplified writer, and the
// reason each refused picture is given, which glypharo-png prints after the
// picture's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <png.h>

#include "picture/pattern_picture.hpp"
#include "picture/pattern_picture_forms.hpp"
#include "support/test_support.hpp"

#if defined(GLYPHARO_PNG_BINARY)
#include <unistd.h>

#include "support/program_support.hpp"
#endif

namespace {

// The eight pattern colours as 0xRRGGBB: black, blue, red, magenta, green,
// cyan, yellow, white.
constexpr uint32_t kColourRgb[8] = {0x000000, 0x0000FF, 0xFF0000, 0xFF00FF,
                                    0x00FF00, 0x00FFFF, 0xFFFF00, 0xFFFFFF};

constexpr size_t kPixels = size_t{kPictureSide} * kPictureSide;

// Pixel (x, y) of the picture of a pattern file is pattern
// 16 * (y / 8) + x / 8, its row y % 8: in each plane this byte, and the bit
// pixelBit(x) of it.
size_t pixelByte(int plane, uint32_t x, uint32_t y)
{
    return size_t{2048} * static_cast<size_t>(plane) + 8 * (16 * size_t{y / 8} + x / 8) + y % 8;
}

uint8_t pixelBit(uint32_t x)
{
    return static_cast<uint8_t>(0x80U >> (x % 8));
}

int colourAt(const Bytes& patterns, uint32_t x, uint32_t y)
{
    int colour = 0;
    for (int plane = 0; plane < 3; ++plane)
        if ((patterns[pixelByte(plane, x, y)] & pixelBit(x)) != 0)
            colour |= 1 << plane;
    return colour;
}

// A PNG of width x height pixels in a format of libpng's simplified API
// (PNG_FORMAT_RGB and the like), the samples row by row; a colour-mapped
// format takes the map's entries, three bytes each.
Bytes makePng(uint32_t width, uint32_t height, uint32_t format, const Bytes& samples,
              const Bytes& colourMap = {})
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    image.colormap_entries = static_cast<uint32_t>(colourMap.size() / 3);
    const void* map = colourMap.empty() ? nullptr : colourMap.data();
    png_alloc_size_t size = 0;
    if (png_image_write_get_memory_size(image, size, 0, samples.data(), 0, map) == 0) {
        ADD_FAILURE() << image.message;
        return {};
    }
    Bytes png(size);
    EXPECT_NE(png_image_write_to_memory(&image, png.data(), &size, 0, samples.data(), 0, map), 0)
        << image.message;
    png.resize(size);
    return png;
}

// An 8-bit RGB picture of 128x128 pixels, every pixel the colour pick(x, y)
// gives.
template <typename Pick> Bytes rgbPicture(Pick pick)
{
    Bytes samples;
    for (uint32_t y = 0; y < kPictureSide; ++y)
        for (uint32_t x = 0; x < kPictureSide; ++x) {
            const uint32_t rgb = pick(x, y);
            samples.insert(samples.end(),
                           {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                            static_cast<uint8_t>(rgb)});
        }
    return makePng(kPictureSide, kPictureSide, PNG_FORMAT_RGB, samples);
}

Bytes exported(const Bytes& patterns)
{
    Bytes png(kExportBytes);
    char reason[kReasonBytes] = "";
    const size_t length = exportPicture(PatternFileBytes(patterns.data(), kPatternFileBytes), 1,
                                        ExportBuffer(png.data(), kExportBytes), reason);
    EXPECT_GT(length, 0U) << reason;
    png.resize(length);
    return png;
}

// The import into patterns, which start as 0x5A bytes.
ImportResult imported(const Bytes& png, Bytes& patterns, ImportRule rule = ImportRule::byColour)
{
    patterns.assign(kPatternFileBytes, 0x5A);
    return importPicture(png, rule,
                         std::span<uint8_t, kPatternFileBytes>(patterns.data(), kPatternFileBytes));
}

// Pattern files that show every colour at every position, and the short
// file a run pads.
std::vector<Bytes> patternFiles()
{
    std::vector<Bytes> files{Bytes(6144, 0x00), Bytes(6144, 0xFF), randomBytes(6144, 1),
                             randomBytes(6144, 2)};
    Bytes stripes(6144);
    for (size_t i = 0; i < stripes.size(); ++i)
        stripes[i] = static_cast<uint8_t>(i / 2048 == 0 ? 0xAA : i / 2048 == 1 ? 0xCC : 0xF0);
    files.push_back(stripes);
    Bytes shortFile = randomBytes(6144, 3);
    padPatternFile(std::span<uint8_t, kPatternFileBytes>(shortFile.data(), kPatternFileBytes),
                   1000);
    files.push_back(shortFile);
    return files;
}

TEST(PatternPicture, ExportThenImportGivesThePatternFileBack)
{
    for (const Bytes& patterns : patternFiles()) {
        const Bytes png = exported(patterns);
        Bytes back;
        const ImportResult result = imported(png, back);
        ASSERT_EQ(result.failure, ImportFailure::none) << result.reason;
        EXPECT_EQ(back, patterns);
    }
}

TEST(PatternPicture, ExportIsAnIndexedPictureOfEveryPixelsColour)
{
    const Bytes patterns = randomBytes(6144, 4);
    const Bytes png = exported(patterns);
    // Signature, then IHDR: 128 x 128, bit depth 4, colour type 3 (palette).
    ASSERT_GT(png.size(), 33U);
    EXPECT_EQ(Bytes(png.begin(), png.begin() + 29),
              hexBytes("89 50 4E 47 0D 0A 1A 0A  00 00 00 0D 49 48 44 52"
                       "00 00 00 80 00 00 00 80 04 03 00 00 00"));

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_memory(&image, png.data(), png.size()), 0) << image.message;
    EXPECT_EQ(image.colormap_entries, 8U);
    image.format = PNG_FORMAT_RGB;
    Bytes rgb(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0) << image.message;
    for (uint32_t y = 0; y < kPictureSide; ++y)
        for (uint32_t x = 0; x < kPictureSide; ++x) {
            const size_t at = 3 * (y * size_t{kPictureSide} + x);
            const uint32_t pixel =
                uint32_t{rgb[at]} << 16 | uint32_t{rgb[at + 1]} << 8 | rgb[at + 2];
            ASSERT_EQ(pixel, kColourRgb[colourAt(patterns, x, y)]) << x << ',' << y;
        }
}

TEST(PatternPicture, ImportTakesColoursIndicesAndTransparency)
{
    const Bytes patterns = randomBytes(6144, 5);
    const auto colour = [&patterns](uint32_t x, uint32_t y) { return colourAt(patterns, x, y); };
    Bytes indices;
    Bytes grey;
    Bytes transparent;
    for (uint32_t y = 0; y < kPictureSide; ++y)
        for (uint32_t x = 0; x < kPictureSide; ++x) {
            indices.push_back(static_cast<uint8_t>(colour(x, y)));
            grey.push_back(colour(x, y) == 7 ? 0xFF : 0x00);
            // A fully transparent pixel of any colour is colour 0.
            const bool hidden = colour(x, y) == 0;
            const uint32_t rgb =
                hidden ? (x * 0x10203U + y * 0x30201U) & 0xFFFFFF : kColourRgb[colour(x, y)];
            transparent.insert(transparent.end(),
                               {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                static_cast<uint8_t>(rgb), static_cast<uint8_t>(hidden ? 0 : 255)});
        }
    // By index, an indexed picture's index is the colour, whatever its
    // palette says; by colour, its entry's colour is, wherever it stands.
    Bytes otherPalette;
    for (int n = 0; n < 8; ++n)
        otherPalette.insert(otherPalette.end(), {static_cast<uint8_t>(30 * n), 7, 9});
    Bytes reversedPalette;
    for (int n = 7; n >= 0; --n)
        reversedPalette.insert(reversedPalette.end(), {static_cast<uint8_t>(kColourRgb[n] >> 16),
                                                       static_cast<uint8_t>(kColourRgb[n] >> 8),
                                                       static_cast<uint8_t>(kColourRgb[n])});
    Bytes reversedIndices;
    for (const uint8_t i : indices)
        reversedIndices.push_back(static_cast<uint8_t>(7 - i));
    Bytes blackAndWhite(6144, 0);
    for (uint32_t y = 0; y < kPictureSide; ++y)
        for (uint32_t x = 0; x < kPictureSide; ++x)
            if (colour(x, y) == 7)
                for (int plane = 0; plane < 3; ++plane)
                    blackAndWhite[pixelByte(plane, x, y)] |= pixelBit(x);
    struct Case {
        const char* name;
        Bytes png;
        const Bytes& expected;
        ImportRule rule;
    };
    const Case cases[] = {
        {"RGB", rgbPicture([&](uint32_t x, uint32_t y) { return kColourRgb[colour(x, y)]; }),
         patterns, ImportRule::byColour},
        {"indexed by index",
         makePng(kPictureSide, kPictureSide, PNG_FORMAT_RGB_COLORMAP, indices, otherPalette),
         patterns, ImportRule::byIndex},
        {"indexed by colour",
         makePng(kPictureSide, kPictureSide, PNG_FORMAT_RGB_COLORMAP, reversedIndices,
                 reversedPalette),
         patterns, ImportRule::byColour},
        {"RGBA", makePng(kPictureSide, kPictureSide, PNG_FORMAT_RGBA, transparent), patterns,
         ImportRule::byColour},
        {"grey", makePng(kPictureSide, kPictureSide, PNG_FORMAT_GRAY, grey), blackAndWhite,
         ImportRule::byColour},
    };
    for (const Case& c : cases) {
        Bytes back;
        const ImportResult result = imported(c.png, back, c.rule);
        ASSERT_EQ(result.failure, ImportFailure::none) << c.name << ": " << result.reason;
        EXPECT_EQ(result.width, kPictureSide) << c.name;
        EXPECT_EQ(result.height, kPictureSide) << c.name;
        EXPECT_EQ(back, c.expected) << c.name;
    }
}

// The export's form (128x128 indices of 4 bits) is read as it stands, two
// pixels a byte: it must give what the general path gives, bytes and
// refusals alike, whatever the palette and the rule.
TEST(PatternPicture, TheExportsFormReadsAsTheGeneralPathReadsIt)
{
    std::vector<Bytes> pngs;
    for (const Bytes& patterns : patternFiles())
        pngs.push_back(exported(patterns));
    // 16 entries (so 4 bits a pixel): the colours reversed, then eight that
    // are no pattern colour, one of them half transparent.
    Bytes map;
    for (int n = 7; n >= 0; --n)
        map.insert(map.end(),
                   {static_cast<uint8_t>(kColourRgb[n] >> 16),
                    static_cast<uint8_t>(kColourRgb[n] >> 8), static_cast<uint8_t>(kColourRgb[n])});
    for (int n = 0; n < 8; ++n)
        map.insert(map.end(), {static_cast<uint8_t>(9 * n + 1), 2, 3});
    for (unsigned seed = 0; seed < 6; ++seed) {
        Bytes indices = randomBytes(kPixels, 10 + seed);
        for (uint8_t& i : indices)
            i = static_cast<uint8_t>(seed < 3 ? i % 8 : i % 16);
        pngs.push_back(makePng(kPictureSide, kPictureSide, PNG_FORMAT_RGB_COLORMAP, indices, map));
    }
    for (size_t i = 0; i < pngs.size(); ++i) {
        ASSERT_EQ(Bytes(pngs[i].begin() + 24, pngs[i].begin() + 26), hexBytes("04 03")) << i;
        for (const ImportRule rule : {ImportRule::byColour, ImportRule::byIndex}) {
            Bytes fast(kPatternFileBytes, 0x5A);
            Bytes general(kPatternFileBytes, 0x5A);
            const ImportResult a = importPicture(
                pngs[i], rule,
                std::span<uint8_t, kPatternFileBytes>(fast.data(), kPatternFileBytes));
            const ImportResult b = importPictureUnpacked(
                pngs[i], rule,
                std::span<uint8_t, kPatternFileBytes>(general.data(), kPatternFileBytes));
            EXPECT_EQ(fast, general) << i;
            EXPECT_EQ(a.failure, b.failure) << i;
            EXPECT_EQ(std::string(a.reason), std::string(b.reason)) << i;
            EXPECT_EQ(a.count, b.count) << i;
            EXPECT_EQ(memcmp(a.refused, b.refused, sizeof a.refused), 0) << i;
        }
    }
}

// One refused pixel in a picture of the export's form is refused on the
// fast path too, whichever of a pattern row's four bytes holds it, and
// named as the general path names it: an index 8 by index, an entry that
// shows no pattern colour by colour.
TEST(PatternPicture, TheExportsFormRefusesOnePixelAnywhereInARow)
{
    Bytes map;
    for (const uint32_t rgb : kColourRgb)
        map.insert(map.end(), {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                               static_cast<uint8_t>(rgb)});
    map.resize(size_t{3} * 16, 9);
    const Bytes patterns = randomBytes(6144, 20);
    for (uint32_t x = 0; x < 8; ++x) {
        Bytes indices;
        for (uint32_t py = 0; py < kPictureSide; ++py)
            for (uint32_t px = 0; px < kPictureSide; ++px)
                indices.push_back(static_cast<uint8_t>(colourAt(patterns, px, py)));
        // Pixel (x, 5) of pattern 17, the only one refused.
        indices[size_t{13} * kPictureSide + 8 + x] = 8;
        const Bytes png =
            makePng(kPictureSide, kPictureSide, PNG_FORMAT_RGB_COLORMAP, indices, map);
        ASSERT_EQ(Bytes(png.begin() + 24, png.begin() + 26), hexBytes("04 03"));
        const std::string at = "pattern 17, pixel (" + std::to_string(x) + ", 5) at (" +
                               std::to_string(8 + x) + ", 13), is ";
        for (const ImportRule rule : {ImportRule::byColour, ImportRule::byIndex}) {
            Bytes back;
            const ImportResult result = imported(png, back, rule);
            EXPECT_EQ(std::string(result.reason),
                      at + (rule == ImportRule::byIndex
                                ? "palette index 8, not 0..7 (1 such pixel)"
                                : "#090909, not one of the 8 pattern colours (1 such pixel)"))
                << "pixel " << x;
            EXPECT_EQ(back, Bytes(kPatternFileBytes, 0x5A)) << "pixel " << x;
        }
    }
}

// A file cut inside its header is refused as cut, and its size is never
// read from beyond its end: not from the bytes that follow it in memory
// (here a header of 200x200 pixels, which would be refused for its size),
// nor from past an allocation of its own length (which the sanitizers and
// memcheck catch).
TEST(PatternPicture, AHeaderCutShortIsReadNoFurtherThanItsEnd)
{
    const Bytes whole = makePng(200, 200, PNG_FORMAT_GRAY, Bytes(size_t{200} * 200, 0));
    for (size_t length = 8; length < 33; ++length) {
        Bytes cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length));
        Bytes patterns(kPatternFileBytes, 0x5A);
        const std::span<uint8_t, kPatternFileBytes> out(patterns.data(), kPatternFileBytes);
        const ImportResult within = importPicture(std::span<const uint8_t>(whole.data(), length),
                                                  ImportRule::byColour, out);
        const ImportResult alone = importPicture(cut, ImportRule::byColour, out);
        // From 24 bytes on, the header tells the size.
        const std::string reason =
            length < 24
                ? "read beyond end of data"
                : "the picture is 200x200 pixels, not 128x128 or a multiple up to 1024x1024";
        EXPECT_EQ(std::string(within.reason), reason) << length << " bytes";
        EXPECT_EQ(std::string(alone.reason), reason) << length << " bytes";
        EXPECT_EQ(patterns, Bytes(kPatternFileBytes, 0x5A)) << length << " bytes";
    }
}

// A refused picture, what the import says of it (the refused pixel where
// the picture is, and the value), and its reason.
struct Refusal {
    std::string name;
    Bytes png;
    ImportFailure failure;
    uint32_t x;
    uint32_t y;
    uint32_t value;
    std::string reason;
    ImportRule rule = ImportRule::byColour;
};

std::vector<Refusal> refusals()
{
    const Bytes black = rgbPicture([](uint32_t, uint32_t) { return 0U; });
    // The checksum of the first IDAT chunk, after its type and data.
    Bytes corrupt = black;
    const std::string tag = "IDAT";
    const auto idat = std::search(corrupt.begin(), corrupt.end(), tag.begin(), tag.end());
    if (idat - corrupt.begin() >= 4 && corrupt.end() - idat > 4) {
        const size_t length =
            size_t{idat[-4]} << 24 | size_t{idat[-3]} << 16 | size_t{idat[-2]} << 8 | idat[-1];
        if (length + 8 <= static_cast<size_t>(corrupt.end() - idat))
            idat[static_cast<ptrdiff_t>(4 + length)] ^= 0xFF;
    }
    Bytes notPng(1000, 'x');
    Bytes index(kPixels, 3);
    index[4] = 8;
    Bytes index255(kPixels, 0);
    index255[size_t{100} * kPictureSide] = 255;
    const Bytes map16(size_t{3} * 16, 0);
    const Bytes map256(size_t{3} * 256, 0);
    Bytes alpha(4 * kPixels, 0xFF);
    alpha[4 * (size_t{kPictureSide} + 64) + 3] = 0x80;
    Bytes grey(kPixels, 0xFF);
    grey.back() = 0x80;
    // A sheet scaled twice, black but for blue pixels inside the first
    // block of one pattern pixel, and then of two.
    constexpr uint32_t kScaled = 2 * kPictureSide;
    Bytes oneBlock(size_t{3} * kScaled * kScaled, 0);
    oneBlock[3 * size_t{1} + 2] = 0xFF;
    Bytes twoBlocks = oneBlock;
    twoBlocks[3 * (size_t{kScaled} * 3 + 2) + 2] = 0xFF;
    const auto size = [](const char* wxh) {
        return std::string("the picture is ") + wxh +
               " pixels, not 128x128 or a multiple up to 1024x1024";
    };
    return {
        {"wide.png", makePng(200, 200, PNG_FORMAT_RGB, Bytes(size_t{3} * 200 * 200, 0)),
         ImportFailure::wrongSize, 0, 0, 0, size("200x200")},
        {"narrow.png",
         makePng(127, 128, PNG_FORMAT_RGB_COLORMAP, Bytes(size_t{127} * 128, 0), map16),
         ImportFailure::wrongSize, 0, 0, 0, size("127x128")},
        {"colour.png",
         rgbPicture([](uint32_t x, uint32_t y) { return x == 10 && y == 2 ? 0xFEFFFFU : 0U; }),
         ImportFailure::notPatternColour, 10, 2, 0xFEFFFF,
         "pattern 1, pixel (2, 2) at (10, 2), is #FEFFFF, not one of the 8 pattern colours "
         "(1 such pixel)"},
        {"grey.png", makePng(kPictureSide, kPictureSide, PNG_FORMAT_GRAY, grey),
         ImportFailure::notPatternColour, 127, 127, 0x808080,
         "pattern 255, pixel (7, 7) at (127, 127), is #808080, not one of the 8 pattern colours "
         "(1 such pixel)"},
        {"index.png", makePng(kPictureSide, kPictureSide, PNG_FORMAT_RGB_COLORMAP, index, map16),
         ImportFailure::paletteIndex, 4, 0, 8,
         "pattern 0, pixel (4, 0) at (4, 0), is palette index 8, not 0..7 (1 such pixel)",
         ImportRule::byIndex},
        {"index255.png",
         makePng(kPictureSide, kPictureSide, PNG_FORMAT_RGB_COLORMAP, index255, map256),
         ImportFailure::paletteIndex, 0, 100, 255,
         "pattern 192, pixel (0, 4) at (0, 100), is palette index 255, not 0..7 (1 such pixel)",
         ImportRule::byIndex},
        {"colours.png",
         rgbPicture([](uint32_t x, uint32_t y) { return x == y && x < 2 ? 0xFEFFFFU : 0U; }),
         ImportFailure::notPatternColour, 0, 0, 0xFEFFFF,
         "pattern 0, pixel (0, 0) at (0, 0), is #FEFFFF, not one of the 8 pattern colours "
         "(2 such pixels)"},
        {"block.png", makePng(kScaled, kScaled, PNG_FORMAT_RGB, oneBlock),
         ImportFailure::notOneColour, 0, 0, 0,
         "pattern 0, pixel (0, 0) at (1, 0), is not one colour in its 2\u00d72 block "
         "(1 such block)"},
        {"blocks.png", makePng(kScaled, kScaled, PNG_FORMAT_RGB, twoBlocks),
         ImportFailure::notOneColour, 0, 0, 0,
         "pattern 0, pixel (0, 0) at (1, 0), is not one colour in its 2\u00d72 block "
         "(2 such blocks)"},
        {"alpha.png", makePng(kPictureSide, kPictureSide, PNG_FORMAT_RGBA, alpha),
         ImportFailure::partlyTransparent, 64, 1, 0,
         "pattern 8, pixel (0, 1) at (64, 1), is partly transparent (1 such pixel)"},
        {"large.png", Bytes(kMaxPictureFileBytes + 1, 0), ImportFailure::tooLarge, 0, 0, 0,
         "larger than 4 MiB, not a 128x128 pattern picture"},
        {"text.png", notPng, ImportFailure::notDecoded, 0, 0, 0, "Not a PNG file"},
        {"corrupt.png", corrupt, ImportFailure::notDecoded, 0, 0, 0, "IDAT: CRC error"},
        {"short.png", Bytes(black.begin(), black.begin() + 60), ImportFailure::notDecoded, 0, 0, 0,
         "read beyond end of data"},
    };
}

TEST(PatternPicture, RefusalsSayWhyAndWriteNothing)
{
    for (const Refusal& r : refusals()) {
        Bytes patterns;
        const ImportResult result = imported(r.png, patterns, r.rule);
        EXPECT_EQ(result.failure, r.failure) << r.name;
        EXPECT_EQ(std::string(result.reason), r.reason) << r.name;
        if (r.failure == ImportFailure::notPatternColour ||
            r.failure == ImportFailure::paletteIndex ||
            r.failure == ImportFailure::partlyTransparent) {
            EXPECT_EQ(result.pictureX, r.x) << r.name;
            EXPECT_EQ(result.pictureY, r.y) << r.name;
            EXPECT_EQ(result.pattern, 16 * (r.y / 8) + r.x / 8) << r.name;
            EXPECT_EQ(result.x, r.x % 8) << r.name;
            EXPECT_EQ(result.y, r.y % 8) << r.name;
        }
        if (r.failure == ImportFailure::notPatternColour ||
            r.failure == ImportFailure::paletteIndex) {
            EXPECT_EQ(result.value, r.value) << r.name;
        }
        EXPECT_EQ(patterns, Bytes(kPatternFileBytes, 0x5A)) << r.name;
    }
}

// The refused pixels themselves are marked, each one bit, and only those
// of the first failure: here a diagonal of a colour no pattern has, and a
// half-transparent pixel after it that is not counted with them.
TEST(PatternPicture, MarksEachRefusedPixelOfTheFirstFailure)
{
    const auto refusedAt = [](uint32_t x, uint32_t y) { return x == y && x % 5 == 1; };
    Bytes rgba(4 * kPixels, 0xFF);
    for (uint32_t y = 0; y < kPictureSide; ++y) {
        for (uint32_t x = 0; x < kPictureSide; ++x) {
            if (refusedAt(x, y)) {
                rgba[size_t{4} * (y * kPictureSide + x)] = 0xFE;
            }
        }
    }
    rgba[4 * (size_t{127} * kPictureSide + 3) + 3] = 0x80;
    Bytes patterns;
    const ImportResult result =
        imported(makePng(kPictureSide, kPictureSide, PNG_FORMAT_RGBA, rgba), patterns);
    ASSERT_EQ(result.failure, ImportFailure::notPatternColour) << result.reason;
    uint32_t marked = 0;
    for (uint32_t y = 0; y < kPictureSide; ++y) {
        for (uint32_t x = 0; x < kPictureSide; ++x) {
            const bool bit = (result.refused[y][x / 8] & (0x80U >> (x % 8))) != 0;
            EXPECT_EQ(bit, refusedAt(x, y)) << "(" << x << ", " << y << ")";
            marked += bit ? 1 : 0;
        }
    }
    EXPECT_EQ(marked, result.count);
    EXPECT_EQ(marked, 26U);
}

#if defined(GLYPHARO_PNG_BINARY)

class PngProgram : public ScratchFolderTest {
protected:
    PngProgram() : ScratchFolderTest("glypharo-picture") {}

    // glypharo-png with these operands, standard input /dev/null.
    Result run(const std::vector<std::string>& operands) const
    {
        std::vector<std::string> words{GLYPHARO_PNG_BINARY};
        words.insert(words.end(), operands.begin(), operands.end());
        return runInFolder(words, dir_);
    }
};

TEST_F(PngProgram, PrintsTheReasonAfterThePicturesName)
{
    for (const Refusal& r : refusals()) {
        const std::string picture = path(r.name);
        writeBytes(picture, r.png);
        Bytes patterns;
        const ImportResult result = imported(r.png, patterns, r.rule);
        std::vector<std::string> operands{"import", picture, path("out.pat")};
        if (r.rule == ImportRule::byIndex)
            operands.insert(operands.begin() + 1, "--by-index");
        EXPECT_RUN(run(operands), 1, picture + ": " + result.reason + "\n");
        unlink(picture.c_str());
    }
    EXPECT_TRUE(entries().empty());
}

const char* const kPngUsage = "Usage: glypharo-png export [--scale N] infile picture.png\n"
                              "       glypharo-png import [--by-index] picture.png outfile\n"
                              "       glypharo-png palette palette.gpl|.pal|.hex|.png|.act\n"
                              "       glypharo-png --help | --version\n";

// The width of the PNG file's picture, from its header; 0 for no PNG.
uint32_t pngWidth(const Bytes& png)
{
    return png.size() < 24 ? 0
                           : uint32_t{png[16]} << 24 | uint32_t{png[17]} << 16 |
                                 uint32_t{png[18]} << 8 | png[19];
}

// Options stand before, between or after the operands, as GNU tools take
// them; the last --scale counts; "--" ends the options, so that files named
// "-x" and "--scale" can be read; "-" alone is a file name.
TEST_F(PngProgram, TakesOptionsAnywhereAndDashDashEndsThem)
{
    const Bytes patterns = randomBytes(kPatternFileBytes, 41);
    for (const char* name : {"in.pat", "-x", "--scale", "-"})
        writeBytes(path(name), patterns);
    const struct {
        std::vector<std::string> operands;
        uint32_t width;
    } cases[] = {
        {{"export", "in.pat", "out.png", "--scale", "4"}, 512},
        {{"export", "in.pat", "--scale", "3", "out.png"}, 384},
        {{"--scale", "2", "export", "in.pat", "out.png"}, 256},
        {{"export", "--scale=5", "in.pat", "out.png"}, 640},
        {{"export", "in.pat", "out.png", "--scale", "2", "--scale=6"}, 768},
        {{"export", "--", "-x", "out.png"}, 128},
        {{"export", "--scale", "2", "--", "-x", "out.png"}, 256},
        {{"export", "--", "--scale", "out.png"}, 128},
        {{"export", "-", "out.png"}, 128},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words{GLYPHARO_PNG_BINARY};
        words.insert(words.end(), c.operands.begin(), c.operands.end());
        SCOPED_TRACE(testing::PrintToString(c.operands));
        EXPECT_RUN(runInFolder(words, dir_), 0, "");
        EXPECT_EQ(pngWidth(readBytes(path("out.png"))), c.width);
        unlink(path("out.png").c_str());
    }
    // Import, its option after the operands, and a picture named "-y.png".
    ASSERT_EQ(run({"export", "in.pat", path("-y.png")}).status, 0);
    EXPECT_RUN(run({"import", path("-y.png"), path("a.pat"), "--by-index"}), 0, "");
    EXPECT_EQ(readBytes(path("a.pat")), patterns);
    EXPECT_RUN(run({"import", "--", "-y.png", "b.pat"}), 0, "");
    EXPECT_EQ(readBytes(path("b.pat")), patterns);
}

// Whatever the options' places, a wrong command line gives the usage, and
// a scale outside 1..8 its refusal, before any file is touched.
TEST_F(PngProgram, RefusesAWrongCommandLineWhereverTheOptionsStand)
{
    writeBytes(path("in.pat"), Bytes(kPatternFileBytes, 0));
    const char* const scale = "--scale takes a whole number from 1 to 8\n";
    const struct {
        std::vector<std::string> operands;
        std::string err;
    } cases[] = {
        {{"export", "-x", "out.png"}, kPngUsage},
        {{"export", "in.pat", "out.png", "-"}, kPngUsage},
        {{"export", "in.pat", "out.png", "--scale"}, kPngUsage},
        {{"export", "in.pat", "out.png", "--by-index"}, kPngUsage},
        {{"export", "in.pat", "--", "out.png", "x"}, kPngUsage},
        {{"import", "in.pat", "out.png", "--scale", "2"}, kPngUsage},
        {{"palette", "out.gpl", "--by-index"}, kPngUsage},
        {{"palette", "--scale=2", "out.gpl"}, kPngUsage},
        {{"export", "in.pat", "--help", "out.png"}, kPngUsage},
        {{"export", "in.pat", "out.png", "--scale", "9"}, scale},
        {{"export", "in.pat", "out.png", "--scale="}, scale},
        {{"--scale", "0", "export", "in.pat", "out.png"}, scale},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words{GLYPHARO_PNG_BINARY};
        words.insert(words.end(), c.operands.begin(), c.operands.end());
        SCOPED_TRACE(testing::PrintToString(c.operands));
        EXPECT_RUN(runInFolder(words, dir_), 1, c.err);
        EXPECT_EQ(entries(), std::vector<std::string>{"in.pat"});
    }
}

#endif

}  // namespace

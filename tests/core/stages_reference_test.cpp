// The program's stages against the plain reference conversion, over every
// input that matters: every row byte in every plane, every value a cell can
// hold at every position, every row of four pens, and whole conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/conversion.hpp"
#include "core/pattern_bank/pattern_bank_forms.hpp"
#include "core/writers/bmp_writer.hpp"
#include "core/writers/planar_writer.hpp"
#include "core/writers/planar_writer_forms.hpp"
#include "support/reference_convert.hpp"
#include "support/test_support.hpp"

namespace {

Bytes sampleFile()
{
    std::ifstream f(GLYPHARO_SAMPLE, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Every value the program's cell type can hold: it is one byte wide.
std::vector<Cell> cellValues()
{
    static_assert(sizeof(Cell) == 1, "a cell is one byte, so every value is tried");
    std::vector<Cell> values;
    using Limits = std::numeric_limits<Cell>;
    for (int v = Limits::min(); v <= Limits::max(); ++v)
        values.push_back(static_cast<Cell>(v));
    return values;
}

struct Operands {
    int32_t size;
    int32_t patnum;
    int32_t offset;
};

// Runs the program's whole conversion, or nothing when it refuses the
// operands.
std::optional<Bytes> programConvert(const Bytes& patterns, const Operands& c, bool bmp)
{
    const Conversion conversion = conversionFor(c.size, c.patnum, c.offset, bmp);
    if (checkLimits(conversion.layout, c.patnum, c.offset) != LimitFailure::none)
        return std::nullopt;
    const auto bank = fresh<PatternBank>();
    const auto sheet = fresh<TileSheet>();
    const auto out = std::make_unique<uint8_t[]>(kMaxOutputBytes);
    const size_t length = convertPatterns(conversion, *bank, *sheet,
                                          PatternFileBytes(patterns.data(), kPatternFileBytes),
                                          OutputBuffer(out.get(), kMaxOutputBytes));
    return Bytes(out.get(), out.get() + length);
}

TEST(StagesAgainstReference, WholeConversionsAreTheReferenceBytes)
{
    const Bytes sample = patternBytes(sampleFile());
    ASSERT_EQ(sampleFile().size(), 6144U);
    const Bytes inputs[] = {sample, randomBytes(6144, 1), patternBytes(randomBytes(3001, 2)),
                            patternBytes({})};
    const Operands conversions[] = {
        {0, 256, 0}, {0, 262, 0}, {0, 6, 256}, {1, 256, 0},       {1, 1, 261}, {2, 131, 0},
        {2, 3, 255}, {3, 65, 0},  {3, 65, 2},  {3, 1, 258},       {-1, 40, 7}, {99, 2, 100},
        {0, 0, 0},   {3, -5, -9}, {0, 1, -1},  {0, 7, 256},       {2, 132, 0}, {3, 66, 0},
        {0, 257, 0}, {1, 1, 262}, {3, 0, 300}, {2, INT32_MIN, 0},
    };
    for (const Bytes& patterns : inputs) {
        for (const Operands& c : conversions) {
            for (const bool bmp : {false, true}) {
                const auto expected =
                    reference::convert(patterns.data(), c.size, c.patnum, c.offset, bmp);
                const auto actual = programConvert(patterns, c, bmp);
                ASSERT_EQ(actual.has_value(), expected.has_value())
                    << c.size << ' ' << c.patnum << ' ' << c.offset;
                if (expected) {
                    ASSERT_EQ(*actual, *expected)
                        << c.size << ' ' << c.patnum << ' ' << c.offset << (bmp ? " -b" : "");
                }
            }
        }
    }
}

// Every form of loading and of the reduction, the stage itself first; a
// form the processor lacks says so by returning false.
const struct {
    const char* name;
    bool (*run)(PatternBank&, PatternFileBytes);
} kLoadForms[] = {
    {"loadPatterns", [](PatternBank& b, PatternFileBytes p) { return loadPatterns(b, p), true; }},
    {"loadPatternRows",
     [](PatternBank& b, PatternFileBytes p) { return loadPatternRows(b, p), true; }},
    {"loadPatternVectors", loadPatternVectors},
};

const struct {
    const char* name;
    bool (*run)(PatternBank&);
} kReduceForms[] = {
    {"reduceColours", [](PatternBank& b) { return reduceColours(b), true; }},
    {"reduceColourBits", [](PatternBank& b) { return reduceColourBits(b), true; }},
    {"reduceColourShuffles", reduceColourShuffles},
};

TEST(StagesAgainstReference, EveryRowByteLoadsInEveryPlane)
{
    // Each plane holds all 256 row bytes at eight different rows, the planes
    // shifted against each other so that every byte meets many others.
    int formsRun = 0;
    for (const auto& form : kLoadForms) {
        for (const int shift : {0, 1, 77}) {
            Bytes patterns(6144);
            for (size_t i = 0; i < patterns.size(); ++i)
                patterns[i] = static_cast<uint8_t>(i * 7 + (i / 2048) * static_cast<size_t>(shift));
            const auto expected = std::make_unique<reference::Bank>();
            reference::loadBank(*expected, patterns.data());
            const auto bank = fresh<PatternBank>();
            resetBank(*bank);
            if (!form.run(*bank, PatternFileBytes(patterns.data(), kPatternFileBytes)))
                break;
            ++formsRun;
            for (int p = 0; p < kBankPatterns; ++p)
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        ASSERT_EQ(bank->cells[p][y][x], expected->cells[p][y][x])
                            << form.name << ": pattern " << p << " row " << y << " column " << x;
        }
    }
    EXPECT_GE(formsRun, 6);
#if defined(__SSE2__) || defined(__wasm_simd128__)
    EXPECT_EQ(formsRun, 9) << "the vector form did not run";
#endif
}

TEST(StagesAgainstReference, EveryCellValueGetsItsPenAtEveryPosition)
{
    const std::vector<Cell> values = cellValues();
    for (const Cell value : values)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(penForCell(value, x, y), reference::penFor(value, x, y))
                    << value << " at " << x << ',' << y;

    // The whole stage: every value at every position of some pattern.
    for (const auto& form : kReduceForms) {
        const auto bank = fresh<PatternBank>();
        const auto expected = std::make_unique<reference::Bank>();
        for (const size_t step : {size_t{101}, size_t{37}}) {
            size_t n = 0;
            for (int p = 0; p < kBankPatterns; ++p)
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x) {
                        const Cell value = values[(n++ * step) % values.size()];
                        bank->cells[p][y][x] = value;
                        expected->cells[p][y][x] = value;
                    }
            if (!form.run(*bank)) {
#if defined(__wasm_simd128__)
                FAIL() << form.name << " did not run in a build with WebAssembly's SIMD";
#endif
                std::cout << form.name << " is not on this processor\n";
                break;
            }
            reference::reduceBank(*expected);
            for (int p = 0; p < kBankPatterns; ++p)
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        ASSERT_EQ(bank->cells[p][y][x], expected->cells[p][y][x])
                            << form.name << ": pattern " << p << " row " << y << " column " << x;
        }
    }
}

// Fills the program's sheet and the reference sheet with the same cells.
template <typename Fill> void fillSheets(TileSheet& sheet, reference::Sheet& expected, Fill fill)
{
    for (int row = 0; row < kSheetRows; ++row)
        for (int column = 0; column < kSheetColumns; ++column) {
            const Cell value = fill(row, column);
            sheet.cells[row][column] = value;
            expected.cells[row][column] = value;
        }
}

// Every form of the planar writer, the stage itself first, as a length;
// a form the processor lacks gives nothing, and says why.
struct PlanarForm {
    const char* name;
    std::optional<size_t> (*run)(const TileSheet&, const SheetLayout&, int32_t, std::span<uint8_t>);
    const char* missing;
};

const PlanarForm kPlanarForms[] = {
    {"writePlanarPatterns",
     [](const TileSheet& s, const SheetLayout& l, int32_t n, std::span<uint8_t> o) {
         return std::optional<size_t>(writePlanarPatterns(s, l, n, o));
     },
     nullptr},
    {"writePlanarWords",
     [](const TileSheet& s, const SheetLayout& l, int32_t n, std::span<uint8_t> o) {
         return std::optional<size_t>(writePlanarWords(s, l, n, o));
     },
     nullptr},
    {"writePlanarVectors",
     [](const TileSheet& s, const SheetLayout& l, int32_t n, std::span<uint8_t> o) {
         size_t length = 0;
         return writePlanarVectors(s, l, n, o, length) ? std::optional<size_t>(length)
                                                       : std::nullopt;
     },
     "this build has no SSE2"},
};

// A failure names the form.
void PrintTo(const PlanarForm& form, std::ostream* os)
{
    *os << form.name;
}

class PlanarFormAgainstReference : public testing::TestWithParam<PlanarForm> {
protected:
    void SetUp() override
    {
        if (!write(layoutForSize(0), 0)) {
            ASSERT_NE(GetParam().missing, nullptr) << GetParam().name << " wrote nothing";
#if defined(__SSE2__) || defined(__wasm_simd128__)
            FAIL() << GetParam().name << " did not run in a build with SSE2 or WebAssembly's SIMD";
#endif
            GTEST_SKIP() << GetParam().name << ": " << GetParam().missing;
        }
    }

    // The form's bytes for patnum characters of the sheet.
    std::optional<Bytes> write(const SheetLayout& layout, int32_t patnum) const
    {
        const auto length = GetParam().run(*sheet, layout, patnum, {out.get(), kMaxOutputBytes});
        if (!length)
            return std::nullopt;
        return Bytes(out.get(), out.get() + *length);
    }

    const std::unique_ptr<TileSheet> sheet = fresh<TileSheet>();
    const std::unique_ptr<reference::Sheet> expected = std::make_unique<reference::Sheet>();
    const std::unique_ptr<uint8_t[]> out = std::make_unique<uint8_t[]>(kMaxOutputBytes);
};

// Where the writer reads a row of eight cells: the number of the row in the
// order it writes them, for a sheet filled with characters of the layout.
// Columns of a tile the layout does not have give -1.
int writtenRow(const SheetLayout& layout, int row, int column)
{
    const int tile = column / 8;
    if (tile >= layout.tilesAcross)
        return -1;
    const int character = row / (8 * layout.tilesDown);
    const int tileRow = row / 8 % layout.tilesDown;
    return ((character * layout.tilesDown + tileRow) * layout.tilesAcross + tile) * 8 + row % 8;
}

// Marks the rows of pens that the sheet's characters hold, read back from
// the sheet, as seen.
void markRows(const TileSheet& sheet, const SheetLayout& layout, std::vector<bool>& seen)
{
    for (const auto& row : sheet.cells)
        for (int tile = 0; tile < layout.tilesAcross; ++tile) {
            size_t pens = 0;
            for (int x = 0; x < 8; ++x)
                pens |= size_t{row[8 * tile + x]} << (2 * x);
            seen.at(pens) = true;
        }
}

TEST_P(PlanarFormAgainstReference, EveryRowOfFourPensGivesItsPlanarBytes)
{
    // The 4^8 rows of eight pens 0..3, row n holding pen n >> 2x & 3 in
    // column x, fill whole sheets of characters: 2048 rows a sheet in one
    // tile across, 4096 in two. One plane and two, every tile order.
    for (const int32_t size : {0, 1, 2, 3}) {
        const SheetLayout layout = layoutForSize(size);
        const int32_t patnum = kSheetRows / (8 * layout.tilesDown);
        const int rowsPerSheet = kSheetRows * layout.tilesAcross;
        std::vector<bool> seen(65536);
        for (int first = 0; first < 65536; first += rowsPerSheet) {
            fillSheets(*sheet, *expected, [&](int row, int column) {
                const int n = writtenRow(layout, row, column);
                return static_cast<Cell>(n < 0 ? kBlankPen : (first + n) >> (2 * (column % 8)) & 3);
            });
            markRows(*sheet, layout, seen);
            ASSERT_EQ(write(layout, patnum),
                      reference::planarBytes(*expected, reference::shapeForSize(size), patnum))
                << GetParam().name << ", size " << size << ", rows from " << first;
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 65536) << "size " << size;
    }
}

TEST_P(PlanarFormAgainstReference, EveryCellValueGivesItsTwoLowBits)
{
    // Each column holds every value a cell can hold, 17 being odd: within
    // any 256 rows, row * 17 meets every remainder.
    const std::vector<Cell> values = cellValues();
    fillSheets(*sheet, *expected, [&values](int row, int column) {
        return values[static_cast<size_t>(row * 17 + column * 5) % values.size()];
    });
    for (const int32_t size : {0, 1, 2, 3}) {
        const SheetLayout layout = layoutForSize(size);
        const int32_t patnum = kSheetRows / (8 * layout.tilesDown);
        ASSERT_EQ(write(layout, patnum),
                  reference::planarBytes(*expected, reference::shapeForSize(size), patnum))
            << GetParam().name << ", size " << size;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryForm, PlanarFormAgainstReference, testing::ValuesIn(kPlanarForms),
                         [](const testing::TestParamInfo<PlanarForm>& form) {
                             return std::string(form.param.name);
                         });

TEST(StagesAgainstReference, EveryCellValueGivesItsBmpPixels)
{
    const auto sheet = fresh<TileSheet>();
    const auto expected = std::make_unique<reference::Sheet>();
    const auto out = std::make_unique<uint8_t[]>(kMaxOutputBytes);
    const std::vector<Cell> values = cellValues();
    fillSheets(*sheet, *expected, [&values](int row, int column) {
        return values[static_cast<size_t>(row * 16 + column * 3) % values.size()];
    });
    // The largest pictures of both widths, and a few short ones.
    for (const Operands c : {Operands{0, 256, 0}, Operands{2, 131, 0}, Operands{3, 64, 0},
                             Operands{1, 1, 0}, Operands{3, 1, 0}}) {
        const SheetLayout layout = layoutForSize(c.size);
        const size_t length = writeBmpSheet(*sheet, layout, c.patnum, {out.get(), kMaxOutputBytes});
        ASSERT_EQ(Bytes(out.get(), out.get() + length),
                  reference::bmpBytes(*expected, reference::shapeForSize(c.size), c.patnum))
            << c.size << ' ' << c.patnum;
    }
}

TEST(StagesAgainstReference, SizesAreReadAlike)
{
    for (const int32_t size : {INT32_MIN, -1, 0, 1, 2, 3, 4, INT32_MAX}) {
        const SheetLayout layout = layoutForSize(size);
        const reference::Shape shape = reference::shapeForSize(size);
        EXPECT_EQ(layout.tilesAcross, shape.across) << size;
        EXPECT_EQ(layout.tilesDown, shape.down) << size;
        EXPECT_EQ(planesOf(layout), shape.planes) << size;
    }
}

}  // namespace

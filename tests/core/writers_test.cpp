/*
 * Checks the exact bytes that the planar and BMP writers make from a tile sheet. The tests set
 * cells by hand on a blank sheet and call planar() or bmp(), which run a writer into a marked
 * buffer, check that the bytes after the returned length are untouched, and return the written
 * part. Planar output is expected tile by tile as packed pen bits, and a BMP as a 118-byte head
 * followed by four-bit pixels, doubled both ways, bottom row first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "core/conversion.hpp"
#include "core/writers/bmp_writer.hpp"
#include "core/writers/planar_writer.hpp"
#include "support/test_support.hpp"

namespace {

// A reset sheet for one test. Each call gives a new one.
TileSheet& blankSheet()
{
    // The static vector owns the sheets until the program ends, so a returned reference stays
    // valid after later calls: growth moves the pointers, not the sheets.
    static std::vector<std::unique_ptr<TileSheet>> sheets;
    sheets.push_back(fresh<TileSheet>());
    resetSheet(*sheets.back());
    return *sheets.back();
}

// Columns are not checked, so firstColumn plus the number of pens must stay within the sheet's
// width.
void setRow(TileSheet& sheet, int Y, int firstColumn, std::initializer_list<int> pens)
{
    int X = firstColumn;
    for (int pen : pens)
        sheet.cells[Y][X++] = static_cast<Cell>(pen);
}

// The writers' output, from a buffer of the largest output's size whose
// bytes past the returned length must stay untouched.
Bytes planar(const TileSheet& sheet, int32_t size, int32_t patnum)
{
    Bytes out(kMaxOutputBytes, 0xA5);
    const size_t length = writePlanarPatterns(sheet, layoutForSize(size), patnum, out);
    EXPECT_LE(length, out.size());
    // Every byte of the tail must still be 0xA5, so the count has to equal the tail's length.
    EXPECT_EQ(std::count(out.begin() + static_cast<ptrdiff_t>(length), out.end(), 0xA5),
              std::ssize(out) - static_cast<ptrdiff_t>(length));
    out.resize(length);
    return out;
}

Bytes bmp(const TileSheet& sheet, int32_t size, int32_t patnum)
{
    Bytes out(kMaxOutputBytes, 0xA5);
    const size_t length = writeBmpSheet(sheet, layoutForSize(size), patnum, out);
    EXPECT_LE(length, out.size());
    EXPECT_EQ(std::count(out.begin() + static_cast<ptrdiff_t>(length), out.end(), 0xA5),
              std::ssize(out) - static_cast<ptrdiff_t>(length));
    out.resize(length);
    return out;
}

TEST(PlanarWriter, PacksPenBitsOneAndZero)
{
    TileSheet& sheet = blankSheet();
    setRow(sheet, 0, 0, {0, 1, 2, 3, 3, 2, 1, 0});
    setRow(sheet, 1, 0, {1, 1, 1, 1, 1, 1, 1, 1});
    setRow(sheet, 2, 0, {2, 2, 2, 2, 2, 2, 2, 2});
    setRow(sheet, 3, 0, {3, 3, 3, 3, 3, 3, 3, 3});
    setRow(sheet, 4, 0, {0, 0, 0, 0, 0, 0, 0, 0});
    setRow(sheet, 5, 0, {2, 0, 0, 0, 0, 0, 0, 1});
    setRow(sheet, 6, 0, {1, 0, 0, 0, 0, 0, 0, 2});
    setRow(sheet, 7, 0, {3, 0, 3, 0, 0, 0, 0, 0});
    // Each row gives a byte of the pens' bit 1, then one of bit 0, with column 0 in the top bit.
    // For row 0 bit 1 reads 00111100, 3C, and bit 0 reads 01011010, 5A.
    EXPECT_EQ(planar(sheet, 1, 1),
              hexBytes("3C 5A  00 FF  FF 00  FF FF  00 00  80 01  01 80  A0 A0"));
    // Size 0 has one plane and keeps only the bit 1 bytes, the first of each pair above.
    EXPECT_EQ(planar(sheet, 0, 1), hexBytes("3C 00 FF FF 00 80 01 A0"));
}

TEST(PlanarWriter, AnyCellValueGivesItsTwoLowBits)
{
    // The blank pen 7 and values outside 0..3 are not mapped first.
    TileSheet& sheet = blankSheet();
    // The low two bits are 2, 1, 3, 2, 3, 0, 2, 3: bit 1 reads 10111011, BB, and bit 0 reads
    // 01101001, 69. The other rows hold the blank pen 7, whose low bits are both set, hence FF.
    setRow(sheet, 1, 0, {254, 5, 7, 130, 255, 4, 6, 3});
    EXPECT_EQ(planar(sheet, 1, 1), hexBytes("FF FF  BB 69  FF FF FF FF FF FF FF FF FF FF FF FF"));
}

TEST(PlanarWriter, PensZeroAndOneVanishInOnePlane)
{
    TileSheet& sheet = blankSheet();
    // Pens 0 and 1 both have bit 1 clear, and that is the only bit a one-plane layout writes.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            sheet.cells[y][x] = static_cast<Cell>((x * 3 + y) % 2);
    EXPECT_EQ(planar(sheet, 0, 1), Bytes(8, 0x00));
}

TEST(PlanarWriter, NoCharactersGiveNoBytes)
{
    TileSheet& sheet = blankSheet();
    // Negative counts must act like zero, down to INT32_MIN, where a 32-bit product with the
    // character size would overflow.
    for (int32_t size : {0, 1, 2, 3}) {
        EXPECT_TRUE(planar(sheet, size, 0).empty());
        EXPECT_TRUE(planar(sheet, size, -1).empty());
        EXPECT_TRUE(planar(sheet, size, INT32_MIN).empty());
    }
}

// Sheet row Y of tile column k holds pens whose bit 1 spells the byte Y & 255
// and whose bit 0 spells 0x0F for the left tile and 0xF0 for the right one.
TileSheet& rowNumberedSheet()
{
    TileSheet& sheet = blankSheet();
    for (int Y = 0; Y < kSheetRows; ++Y)
        for (int X = 0; X < 16; ++X) {
            // The shift binds before the mask, so this takes bit 7 - X % 8. At Y 5, X 7 both bits
            // are 1 and the cell is 3; at Y 5, X 6 only low is, and the cell is 1.
            const int high = (Y & 0xFF) >> (7 - X % 8) & 1;
            const int low = (X < 8 ? 0x0F : 0xF0) >> (7 - X % 8) & 1;
            sheet.cells[Y][X] = static_cast<Cell>(2 * high + low);
        }
    return sheet;
}

TEST(PlanarWriter, TwoByTwoCharactersGoTileByTileInReadingOrder)
{
    const Bytes out = planar(rowNumberedSheet(), 3, 2);
    // 2 characters of 4 tiles, each 8 rows of 2 bytes.
    ASSERT_EQ(out.size(), 128U);
    // Per character: top left (rows 16c..16c+7, left), top right, bottom
    // left (rows 16c+8.., left), bottom right; two bytes per pixel row.
    size_t i = 0;
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 2; ++k)
                for (int y = 0; y < 8; ++y) {
                    // The first byte names the sheet row it was read from: c 1, r 1, y 3 must give
                    // 27. The second tells the left tile from the right.
                    EXPECT_EQ(out[i++], 16 * c + 8 * r + y)
                        << "c " << c << " r " << r << " k " << k;
                    EXPECT_EQ(out[i++], k == 0 ? 0x0F : 0xF0);
                }
}

TEST(PlanarWriter, TwoByOneCharactersTakeEightRowsEach)
{
    const Bytes out = planar(rowNumberedSheet(), 2, 3);
    // 3 characters of 2 tiles, each 8 rows of 2 bytes. Character c starts at sheet row 8 * c.
    ASSERT_EQ(out.size(), 96U);
    size_t i = 0;
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 2; ++k)
            for (int y = 0; y < 8; ++y) {
                EXPECT_EQ(out[i++], 8 * c + y);
                EXPECT_EQ(out[i++], k == 0 ? 0x0F : 0xF0);
            }
}

TEST(PlanarWriter, FullOnePlaneSheet)
{
    const Bytes out = planar(rowNumberedSheet(), 0, 256);
    ASSERT_EQ(out.size(), 2048U);
    // One byte per sheet row, so the row number repeats after every 256 bytes.
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], i & 0xFF);
}

// Negative values are stored in two's complement, which is why INT32_MIN ends in 80.
TEST(WriteLe32, StoresLeastSignificantByteFirst)
{
    Bytes out(12, 0);
    writeLe32(0x12345678, out.data());
    writeLe32(-1, out.data() + 4);
    writeLe32(INT32_MIN, out.data() + 8);
    EXPECT_EQ(out, hexBytes("78 56 34 12 FF FF FF FF 00 00 00 80"));
}

// The arguments are the three fields that vary, each four bytes with the least significant first.
// The 14-byte file header, the 40-byte info header and 16 palette entries of 4 bytes make 118, the
// 76 given as the pixel offset.
Bytes header(const std::string& sizeHex, const std::string& widthHex, const std::string& heightHex)
{
    return hexBytes("42 4D" + sizeHex + "00 00 00 00  76 00 00 00  28 00 00 00" + widthHex +
                    heightHex + "01 00 04 00  00 00 00 00  00 00 00 00  00 00 00 00" +
                    "00 00 00 00  10 00 00 00  00 00 00 00" + kBmpPaletteHex);
}

Bytes head(const Bytes& file)
{
    // A file shorter than the head is returned whole, so that a failed size check does not lead to
    // a read past its end.
    return Bytes(file.begin(), file.begin() + std::min<ptrdiff_t>(118, std::ssize(file)));
}

TEST(BmpWriter, TwoByTwoPictureIsDoubledBottomUp)
{
    TileSheet& sheet = blankSheet();
    for (int Y = 0; Y < 32; ++Y)
        for (int X = 0; X < 16; ++X)
            sheet.cells[Y][X] = static_cast<Cell>((X + Y) % 4);
    const Bytes out = bmp(sheet, 3, 2);
    // Two characters are 16 by 32 cells, doubled to 32 by 64 pixels. At four bits a pixel that is
    // 64 rows of 16 bytes, and 118 + 1024 = 1142, 0x476 in the size field.
    ASSERT_EQ(out.size(), 1142U);
    EXPECT_EQ(head(out), header("76 04 00 00", "20 00 00 00", "40 00 00 00"));
    // 64 stored rows of 16 bytes: sheet row 31 twice first, row 0 twice last.
    for (int stored = 0; stored < 64; ++stored) {
        const int Y = 31 - stored / 2;
        // A cell doubled across fills both halves of one byte, so pen 2 becomes 0x22 and byte X of
        // a row comes from sheet column X.
        for (int X = 0; X < 16; ++X)
            ASSERT_EQ(out[static_cast<size_t>(118 + 16 * stored + X)], ((X + Y) % 4) * 0x11)
                << "stored row " << stored << " column " << X;
    }
}

TEST(BmpWriter, OnePatternWideShowsAllFourPens)
{
    TileSheet& sheet = blankSheet();
    for (int Y = 0; Y < 8; ++Y)
        setRow(sheet, Y, 0, {0, 1, 2, 3, 3, 2, 1, 0});
    // The number of planes matters only to the planar writer, so sizes 0 and 1 give the same
    // picture.
    for (int32_t size : {0, 1}) {
        const Bytes out = bmp(sheet, size, 1);
        // 16 pixels take 8 bytes, and 16 rows of them after the head make 118 + 128.
        ASSERT_EQ(out.size(), 246U);
        EXPECT_EQ(head(out), header("F6 00 00 00", "10 00 00 00", "10 00 00 00"));
        for (ptrdiff_t row = 118; row < 246; row += 8)
            EXPECT_EQ(Bytes(out.begin() + row, out.begin() + row + 8),
                      hexBytes("00 11 22 33 33 22 11 00"));
    }
}

TEST(BmpWriter, TwoByOneRowsAreSixteenBytes)
{
    TileSheet& sheet = blankSheet();
    for (int Y = 0; Y < 8; ++Y)
        for (int X = 0; X < 16; ++X)
            sheet.cells[Y][X] = static_cast<Cell>(X / 4);
    const Bytes out = bmp(sheet, 2, 1);
    ASSERT_EQ(out.size(), 118U + 256U);
    EXPECT_EQ(head(out), header("76 01 00 00", "20 00 00 00", "10 00 00 00"));
    // The last stored row is the top of the picture, sheet row 0.
    EXPECT_EQ(Bytes(out.end() - 16, out.end()),
              hexBytes("00 00 00 00 11 11 11 11 22 22 22 22 33 33 33 33"));
}

TEST(BmpWriter, NoCharactersGiveHeadersAlone)
{
    TileSheet& sheet = blankSheet();
    EXPECT_EQ(bmp(sheet, 0, 0), header("76 00 00 00", "10 00 00 00", "00 00 00 00"));
    // The size field counts the head alone, but the height still follows the count: -1 character
    // of 16 rows, doubled, is -32, stored as E0 FF FF FF. In the next case -3 * 8 * 2 is -48, D0.
    EXPECT_EQ(bmp(sheet, 3, -1), header("76 00 00 00", "20 00 00 00", "E0 FF FF FF"));
    EXPECT_EQ(bmp(sheet, 2, -3), header("76 00 00 00", "20 00 00 00", "D0 FF FF FF"));
    // -134217728 characters of 16 rows are exactly -2^31 picture rows; one
    // more would wrap to a positive height, so the field stops at -2^31.
    EXPECT_EQ(bmp(sheet, 0, -134217728), header("76 00 00 00", "10 00 00 00", "00 00 00 80"));
    EXPECT_EQ(bmp(sheet, 0, -134217729), header("76 00 00 00", "10 00 00 00", "00 00 00 80"));
    EXPECT_EQ(bmp(sheet, 3, INT32_MIN), header("76 00 00 00", "20 00 00 00", "00 00 00 80"));
}

}  // namespace

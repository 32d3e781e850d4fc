/*
 * Runs the stages in a fixed order over memory the caller owns: pattern bytes fill the bank, the
 * bank's characters go onto the sheet, and the writer encodes from the sheet alone.
 */
#include "core/conversion.hpp"

#include "core/writers/bmp_writer.hpp"
#include "core/writers/planar_writer.hpp"

Conversion conversionFor(int32_t size, int32_t patnum, int32_t offset, bool bmp)
{
    return Conversion{layoutForSize(size), patnum, offset,
                      bmp ? OutputFormat::bmp : OutputFormat::planar};
}

size_t convertPatterns(const Conversion& conversion, PatternBank& bank, TileSheet& sheet,
                       PatternFileBytes patterns, OutputBuffer out)
{
    // Lets the caller reuse one sheet and bank for many conversions.
    resetSheet(sheet);
    resetBank(bank);
    loadPatterns(bank, patterns);
    reduceColours(bank);
    layoutCharacters(sheet, bank, conversion.layout, conversion.patnum, conversion.offset);
    if (conversion.format == OutputFormat::bmp) {
        return writeBmpSheet(sheet, conversion.layout, conversion.patnum, out);
    }
    return writePlanarPatterns(sheet, conversion.layout, conversion.patnum, out);
}

#include "core/conversion.hpp"

#include "core/writers/bmp_writer.hpp"
#include "core/writers/planar_writer.hpp"

size_t convertPatterns(const Conversion& conversion, PatternBank& bank, TileSheet& sheet,
                       PatternFileBytes patterns, OutputBuffer out)
{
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

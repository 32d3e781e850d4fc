/*
 * Builds a Conversion from parsed operands; patnum and offset pass through unchecked.
 */
#include "glypharo/options.hpp"

Conversion conversionFor(const RunOptions& options)
{
    return Conversion{layoutForSize(options.size), options.patnum, options.offset,
                      options.bmp ? OutputFormat::bmp : OutputFormat::planar};
}

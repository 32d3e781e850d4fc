#pragma once

// The forms the planar writer takes on different processors, each the whole
// writer on its own, so that the tests can hold every one of them to the
// plain reference wherever they run. writePlanarPatterns uses the fastest.

#include "core/writers/planar_writer.hpp"

// A row at a time, its bits gathered by one multiplication: any processor.
size_t writePlanarWords(const TileSheet& sheet, const SheetLayout& layout, int32_t patnum,
                        std::span<uint8_t> out);

// Two rows at a time with SSE2 or WebAssembly's SIMD; false, writing
// nothing, where the build has neither. length is the number of bytes
// written.
bool writePlanarVectors(const TileSheet& sheet, const SheetLayout& layout, int32_t patnum,
                        std::span<uint8_t> out, size_t& length);

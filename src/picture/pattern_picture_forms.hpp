#pragma once

// The forms the import takes, each the whole import on its own, so that the
// tests can hold the fast one to the general one. importPicture reads a
// picture in the export's form (128x128 indices of 4 bits, not interlaced)
// as it stands, two pixels a byte, and every other picture through
// libpng's unpacking to a byte a pixel or RGBA.

#include "picture/pattern_picture.hpp"

// importPicture by the general path alone, whatever the picture's form.
ImportResult importPictureUnpacked(std::span<const uint8_t> file, ImportRule rule,
                                   std::span<uint8_t, kPatternFileBytes> patterns);

#pragma once

// libpng as the picture's export, import and palette strip use it: its
// handlers, and an indexed picture of the colours written into memory.
//
// libpng reports an error by calling the error handler, which must not
// return: it long-jumps back to the setjmp of the function that called
// libpng. Those functions therefore hold no object with a destructor, and
// everything they change after setjmp lives in a state object of their
// caller. The states are of fixed size and exist once, so nothing here
// allocates but libpng.

#include <cstddef>
#include <cstdint>
#include <span>

#include <png.h>

#include "picture/pattern_picture.hpp"

// libpng's error handler: keeps libpng's text in the error pointer, a
// char[kReasonBytes], and long-jumps back to the caller's setjmp.
void keepReason(png_structp png, png_const_charp message);

// libpng's warning handler: a warning is dropped.
void dropWarning(png_structp png, png_const_charp message);

// An indexed picture of bit depth 4 whose 8-entry palette shows the
// colours (index = colour): width x height pixels, two a byte, the high
// nibble first; rowOf(context, y) gives row y.
struct IndexedPicture {
    uint32_t width;
    uint32_t height;
    const uint8_t* (*rowOf)(void* context, uint32_t y);
    void* context;
};

// Writes the picture as a PNG into out and returns its length; 0 only when
// libpng fails, with its text in reason.
size_t writeIndexedPng(const IndexedPicture& picture, std::span<uint8_t> out,
                       char (&reason)[kReasonBytes]);

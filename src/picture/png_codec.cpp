/*
 * Encodes rows of packed 4-bit pixels as a PNG in the caller's buffer and supplies the message
 * handlers for libpng. writeIndexedPng fills the one shared writeState and creates libpng's
 * structs; encode then drives libpng, which hands its output to appendBytes. An error inside
 * encode goes through keepReason and makes encode return false, so the structs are destroyed on
 * either path. Because the state is shared, two calls must not overlap.
 */
#include "picture/png_codec.hpp"

#include <cstdio>
#include <cstring>

#include "core/palette.hpp"

namespace {

// Where libpng's output goes: out, capacity bytes, length of them written.
struct WriteState {
    png_structp png;
    png_infop info;
    uint8_t* out;
    size_t capacity;
    size_t length;
    const IndexedPicture* picture;
};

WriteState writeState;

void appendBytes(png_structp png, png_bytep data, size_t length)
{
    auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
    // length never exceeds capacity, so this subtraction cannot wrap, whereas adding the two
    // lengths could.
    if (length > state->capacity - state->length) {
        png_error(png, "the picture does not fit its buffer");
    }
    memcpy(state->out + state->length, data, length);
    state->length += length;
}

void flushNothing(png_structp /*png*/) {}

// False when libpng failed; the reason is in its error pointer.
bool encode(WriteState& state)
{
    // Set before the libpng calls below, since an error in them jumps back here.
    if (setjmp(png_jmpbuf(state.png)) != 0) {
        return false;
    }
    const IndexedPicture& picture = *state.picture;
    png_set_write_fn(state.png, &state, appendBytes, flushNothing);
    png_set_IHDR(state.png, state.info, picture.width, picture.height, 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[kPatternColours];
    for (int32_t n = 0; n < kPatternColours; ++n) {
        const uint32_t rgb = patternColourRgb(n);
        // Each cast keeps the low 8 bits: 0x12AB34 gives 0x12, 0xAB and 0x34.
        palette[n] = png_color{static_cast<png_byte>(rgb >> 16), static_cast<png_byte>(rgb >> 8),
                               static_cast<png_byte>(rgb)};
    }
    png_set_PLTE(state.png, state.info, palette, kPatternColours);
    png_write_info(state.png, state.info);
    for (uint32_t y = 0; y < picture.height; ++y) {
        // libpng reads (width * 4 + 7) / 8 bytes from the row, 512 for a width of 1024.
        png_write_row(state.png, picture.rowOf(picture.context, y));
    }
    png_write_end(state.png, nullptr);
    return true;
}

}  // namespace

void keepReason(png_structp png, png_const_charp message)
{
    auto* reason = static_cast<char*>(png_get_error_ptr(png));
    // A longer text is cut to kReasonBytes - 1 characters; "%s" keeps a percent sign in it
    // literal.
    snprintf(reason, kReasonBytes, "%s", message);
    png_longjmp(png, 1);
}

void dropWarning(png_structp /*png*/, png_const_charp /*message*/) {}

size_t writeIndexedPng(const IndexedPicture& picture, std::span<uint8_t> out,
                       char (&reason)[kReasonBytes])
{
    WriteState& state = writeState;
    // Cleared so that a reason still empty after a failure shows that libpng gave none.
    reason[0] = '\0';
    state.out = out.data();
    state.capacity = out.size();
    state.length = 0;
    state.picture = &picture;
    state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, reason, keepReason, dropWarning);
    state.info = state.png != nullptr ? png_create_info_struct(state.png) : nullptr;
    const bool encoded = state.info != nullptr && encode(state);
    // Also reached when either struct is null, which libpng accepts here.
    png_destroy_write_struct(&state.png, &state.info);
    if (!encoded && reason[0] == '\0') {
        snprintf(reason, kReasonBytes, "libpng could not start");
    }
    return encoded ? state.length : 0;
}

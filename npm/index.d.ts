// glypharo for Node: the conversion and the PNG bridge of the command lines.
// These are the types of `require('glypharo')`; index.d.mts gives the same
// names, and the default export, to `import`.

/// <reference lib="es2015.iterable" />

/** What a refused call failed at. */
export type GlypharoFailure =
  /** convert's operands break a limit of the bank or the sheet. */
  | 'limits'
  /** exportPng's scale is outside 1..8. */
  | 'scale'
  /** exportPng could not write the PNG. */
  | 'export'
  /** importPng's reasons, named as glypharo-png import's messages say them. */
  | 'tooLarge'
  | 'notDecoded'
  | 'wrongSize'
  | 'notPatternColour'
  | 'partlyTransparent'
  | 'paletteIndex'
  | 'missingEntry'
  | 'notOneColour';

/**
 * The fields of a GlypharoError besides its message: what its constructor
 * takes, and what the error then holds.
 */
export interface GlypharoErrorDetails {
  failure: GlypharoFailure;
  // The fields below are set by importPng's failures alone, all of them;
  // those that a failure has nothing to say about are 0.
  /** The picture's width and height in pixels, as its header says. */
  width?: number;
  height?: number;
  /** The picture's scale, 1..8, once its size is taken. */
  scale?: number;
  /** The first refused pixel: its pattern 0..255 and its place x, y 0..7 in it. */
  pattern?: number;
  x?: number;
  y?: number;
  /** The same pixel's place in the picture as saved. */
  pictureX?: number;
  pictureY?: number;
  /** Its colour as 0xRRGGBB, or its palette index. */
  value?: number;
  /** How many pixels are refused alike. */
  count?: number;
  /** 128 x 128 pattern pixels, row by row, 1 where the picture is refused. */
  refused?: Uint8Array;
}

/** A refused run: the message is the command line's text. */
export class GlypharoError extends Error {
  /** Throws a TypeError unless details.failure is a GlypharoFailure. */
  constructor(message: string, details: GlypharoErrorDetails);
  name: 'GlypharoError';
}
/** The error holds the details it was made with. */
export interface GlypharoError extends GlypharoErrorDetails {}

export interface Operands {
  /** 0: 8x8, 1 plane; 1: 8x8, 2 planes; 2: 16x8; 3 or any other: 16x16. */
  size: number;
  /** Characters to write; 0 or fewer write none. */
  patnum: number;
  /** The pattern of the first character: 0..255 from the file, 256..261 built in. */
  offset: number;
  /** A 16-colour BMP picture instead of planar pattern bytes. */
  bmp?: boolean;
}

/** Bytes in: a Uint8Array (a Buffer is one), an ArrayBuffer or any other view. */
export type Bytes = Uint8Array | ArrayBuffer | ArrayBufferView;

export const version: string;
/** The bytes glypharo writes to outfile for this pattern file and these operands. */
export function convert(patternFile: Bytes, operands: Operands): Uint8Array;
/** The PNG glypharo-png export writes, scaled 1..8; another scale throws a GlypharoError. */
export function exportPng(patternFile: Bytes, scale?: number): Uint8Array;
/** The 6144-byte pattern file glypharo-png import makes of a PNG. */
export function importPng(png: Bytes, byIndex?: boolean): Uint8Array;
/** The 6144 bytes a run reads of a file: the rest of a short one is 0xFF. */
export function patternFile(bytes: Bytes): Uint8Array;
/** An operand's number as the command line reads its text, of any length; a RangeError only for a text past the module's memory. */
export function parseDecimal(text: string): number;
export function layout(size: number): {tilesAcross: number; tilesDown: number; planes: number};
/** The message for operands that break a limit, or null. */
export function limitMessage(size: number, patnum: number, offset: number): string | null;
/** The largest patnum within the limits for this size and offset. */
export function largestPatnum(size: number, offset: number): number;
/** 262 patterns of 64 cells: colour 0..7, or with pens the output's pen 0..3. */
export function cells(patternFile: Bytes, pens?: boolean): Uint8Array;
/** Sets pixel x, y (0..7) of pattern 0..255 to colour 0..7 in a 6144-byte pattern file, in place. */
export function setPixel(patterns: Uint8Array, pattern: number, x: number, y: number, colour: number): void;
export interface Pixel {
  /** A file pattern 0..255. */
  pattern: number;
  /** Column and row 0..7. */
  x: number;
  y: number;
  /** Colour 0..7. */
  colour: number;
}
/** Sets the pixels in order, in place, in a 6144-byte pattern file, each as setPixel takes it; throws, setting none, for one outside. */
export function setPixels(patterns: Uint8Array, pixels: Iterable<Pixel>): void;
/** The colour 0..7 of pixel x, y (0..7) of pattern 0..255 as the programs read it. */
export function colourAt(patternFile: Bytes, pattern: number, x: number, y: number): number;
/** Whether the bytes start with PNG_SIGNATURE, as every PNG file does. */
export function isPng(bytes: Bytes): boolean;
/** An output read back from its own bytes. */
export interface OutputPicture {
  width: number;
  height: number;
  /** width x height values, row by row: the pens 0..3 of planar bytes, or a BMP's palette indices. */
  values: Uint8Array;
  /** A BMP's 16 palette entries as '#rrggbb'. */
  palette?: string[];
}
/** Planar output of this size, or with bmp a BMP, read back as a picture; null for bytes that hold none. */
export function readOutput(output: Bytes, size: number, bmp?: boolean): OutputPicture | null;
/** The bytes of a pattern file: three planes of PLANE_BYTES. */
export const PATTERN_FILE_BYTES: number;
export const PLANE_BYTES: number;
/** Patterns 0..FILE_PATTERNS-1 come from the file, the rest of the bank's BANK_PATTERNS are built in. */
export const FILE_PATTERNS: number;
export const BANK_PATTERNS: number;
export const PATTERN_COLOURS: number;
/** The bytes of a BMP output before its pixels. */
export const BMP_HEADER_BYTES: number;
/** The side of the pattern picture of exportPng at scale 1. */
export const PICTURE_SIDE: number;
/** The largest PNG importPng decodes. */
export const PICTURE_FILE_BYTES: number;
/** The largest output of convert. */
export const MAX_OUTPUT_BYTES: number;
export const PNG_SIGNATURE: readonly number[];
/** The pattern colours' names, 'black' to 'white'. */
export const colourNames: readonly string[];
/** The eight pattern colours as '#rrggbb', colour 0 first. */
export const patternColours: readonly string[];
/** The four pens as the BMP output shows them, '#rrggbb', pen 0 first. */
export const penColours: readonly string[];

// GIF87a writer: a logical screen, grey or colour tables and LZW-coded images.
#pragma once

#include <cstdio>

extern unsigned char StoreGIF_Gray[256];  // entry i holds i: the grey ramp

// Header, logical screen descriptor and, when all three tables are given, the global table.
void InitStoreGIF(std::FILE* file, int width, int height, const unsigned char* red,
                  const unsigned char* green, const unsigned char* blue);
// One image of colour-index rows; a local table when all three tables are given.
void StoreGIF(std::FILE* file, int left, int top, int width, int height,
              const unsigned char* red, const unsigned char* green, const unsigned char* blue,
              unsigned char** rows);
// One image from red, green and blue planes with a reduced local colour table.
void StoreGIF_RGB(std::FILE* file, int left, int top, int width, int height,
                  unsigned char** red, unsigned char** green, unsigned char** blue);
// Frees the RGB work area and writes the trailer; the caller closes the stream.
void TermStoreGIF(std::FILE* file);

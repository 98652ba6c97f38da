// GIF87a writer: a logical screen, grey or colour tables and LZW-coded images.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

extern unsigned char StoreGIF_Gray[256];  // entry i holds i: the grey ramp

// Writes GIF87a streams: Header once, then any number of images, each whole in one call, then
// Trailer; the caller opens and closes the stream. The writer owns the LZW coder and the RGB
// work area of 117,444,608 bytes, which the first ImageRGB allocates and which lives until
// Trailer, or until the writer itself goes (a failure before the trailer included).
class GifWriter {
 public:
  GifWriter() = default;
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // Header, logical screen descriptor and, when all three tables are given, the global table.
  void Header(std::FILE* file, int width, int height, const unsigned char* red,
              const unsigned char* green, const unsigned char* blue);
  // One image of colour-index rows; a local table when all three tables are given.
  void Image(std::FILE* file, int left, int top, int width, int height, const unsigned char* red,
             const unsigned char* green, const unsigned char* blue, unsigned char** rows);
  // One image from red, green and blue planes with a reduced local colour table.
  void ImageRGB(std::FILE* file, int left, int top, int width, int height, unsigned char** red,
                unsigned char** green, unsigned char** blue);
  // Frees the RGB work area and writes the trailer.
  void Trailer(std::FILE* file);

 private:
  static constexpr int kCells = 9001;  // prime, above the 3838 strings a table can hold

  // The LZW coder of one image: string table, code width and the sub-block being filled.
  // Begin sets everything up afresh, so nothing of an earlier image is ever read.
  struct Coder {
    std::uint32_t str[kCells];  // 0 = empty; else key (prefix, byte) in bits 31..12, code in 11..0
    int head;                   // code of the current prefix string, 4096 before the first pixel
    int ent;                    // next code to assign
    int roof;                   // the code whose assignment widens the codes
    int len;                    // current code width in bits, 9 to 12
    std::uint32_t buf;          // pending bits at the low end
    int num;                    // number of pending bits
    unsigned char block[256];   // block[0] = data byte count, then the data
    std::FILE* file;

    void Put(int code);
    void Reset();
    void Begin(std::FILE* out);
    void Add(unsigned c);
    void End();
  };

  struct FreeArea {
    void operator()(unsigned char* p) const noexcept { std::free(p); }
  };

  Coder coder_{};
  std::unique_ptr<unsigned char, FreeArea> lut_;  // the RGB work area, null until ImageRGB
};

// The calls the programs make, over the module's one writer; the same order as above.
void InitStoreGIF(std::FILE* file, int width, int height, const unsigned char* red,
                  const unsigned char* green, const unsigned char* blue);
void StoreGIF(std::FILE* file, int left, int top, int width, int height,
              const unsigned char* red, const unsigned char* green, const unsigned char* blue,
              unsigned char** rows);
void StoreGIF_RGB(std::FILE* file, int left, int top, int width, int height,
                  unsigned char** red, unsigned char** green, unsigned char** blue);
// Frees the RGB work area and writes the trailer; the caller closes the stream.
void TermStoreGIF(std::FILE* file);

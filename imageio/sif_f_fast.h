// Float TIFF writer (float32 or float64 build): one little-endian grey image in one strip.
//
// Used by the float32 and float64 forms: camtrans_f32, camtrans_f64, frameunpack, gradforge_f64,
// gradsum_f32, gradsum_f64, gridtiff, phasecast_f64, phasediff_f32, phasediff_f64, sinocast_f32,
// sinoforge_f32, sinoforge_f64, tomocast_f64 and tomoforge.
#pragma once

#include <cstddef>

// Writes the float TIFF files of this build, one image per call, and keeps what the last call
// found: the range scan of the values written and, when asked for, the description made of it.
struct FloatTiffWriter {
  static constexpr std::size_t kTextSize = 2048;

  // Writes the image with the description `text`, or with none when text is null. Path
  // exactly "-" means standard output (left open). A failed write or close, and a file that
  // would pass 32-bit offsets, end with Error.
  void Store(const char* path, int width, int height, double** rows, const char* text);
  // Writes the image as Store does, its description being `form` applied to the minimum and
  // maximum of the values written, kept in `desc`.
  void StoreWithRange(const char* path, int width, int height, double** rows);

  double min = 0.0;                  // minimum of the values of the last stored image
  double max = 0.0;                  // maximum of the values of the last stored image
  char desc[kTextSize] = {};         // the description StoreWithRange made last
  char form[kTextSize] = "%lf\t%lf"; // format of that description, given the minimum and maximum

 private:
  void Write(const char* path, int width, int height, double** rows, const char* text, bool fill);
};

// The names the programs use: the members of the module's one writer.
extern double& SIF_F_min;                               // min of the last stored image
extern double& SIF_F_max;                               // max of the last stored image
extern char (&SIF_F_desc)[FloatTiffWriter::kTextSize];  // pass this address as desc to have it filled
extern char (&SIF_F_form)[FloatTiffWriter::kTextSize];  // format of the filled-in description

// The module's writer: StoreWithRange when desc is the address of SIF_F_desc, else Store.
void StoreImageFile_Float(const char* path, int width, int height, double** rows,
                          const char* desc);

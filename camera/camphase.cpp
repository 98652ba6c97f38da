// Camera programs camphase (XP) and camtrans (XT): the I images of a camera directory, less the
// dark image and against an I0 reference interpolated by first log value, as TIFF images.
#include "camera/camphase.h"

#include <sys/types.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "camera/srf.h"
#include "imageio/error.h"
#include "imageio/outname.h"
#include "imageio/rangescan.h"
#include "imageio/sif_r.h"

#if defined(CAM_XT)
constexpr bool kTransmission = true;
constexpr const char* kUsage = "usage : camtrans HiPic/ {y1 y2}|{x1 y1 x2 y2} XT_format";
#elif defined(CAM_XP)
constexpr bool kTransmission = false;
constexpr const char* kUsage = "usage : camphase HiPic/ {y1 y2}|{x1 y1 x2 y2} XP_format";
#else
#error "build with CAM_XP (camphase) or CAM_XT (camtrans)"
#endif

namespace camphase {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Owned = std::unique_ptr<T[], FreeDeleter>;

// malloc'd array of count elements; null when it cannot be had (the size product included).
template <class T>
T* Allocate(std::size_t count) {
  if (count > SIZE_MAX / sizeof(T)) return nullptr;
  return static_cast<T*>(std::malloc(count * sizeof(T)));
}

// Reads a 16-bit value as low byte + 256 x high byte; false at the end of the file.
bool Get2(std::FILE* f, unsigned* value) {
  int low = std::getc(f);
  if (low == EOF) return false;
  int high = std::getc(f);
  if (high == EOF) return false;
  *value = static_cast<unsigned>(low) + 256u * static_cast<unsigned>(high);
  return true;
}

// Relative seek with a 64-bit offset.
bool Skip(std::FILE* f, std::int64_t bytes) {
  return fseeko(f, static_cast<off_t>(bytes), SEEK_CUR) == 0;
}

// A command-line integer: the standard conversion, no syntax test, kept to the int range.
int Number(const char* text) {
  long v = std::strtol(text, nullptr, 10);
  return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

// The value of one pixel from its I0 reference r and its dark-corrected I value s.
inline double Pixel(bool transmission, double r, double s) {
  if (r > 0 && s > 0) return transmission ? s / r : std::log(r / s);
  return 0;
}

}  // namespace

void Abort(const char* subject, const char* message) {
  Error(std::string(subject) + " : " + message);
}

std::FILE* Open(const char* path, int* width, int* height) {
  File file(std::fopen(path, "rb"));
  if (!file) Abort(path, "file not found.");
  std::FILE* f = file.get();
  if (std::getc(f) != 'I' || std::getc(f) != 'M') Abort(path, "bad magic number.");
  unsigned comment, w, h, type;
  if (!Get2(f, &comment)) Abort(path, "bad comment length.");
  if (!Get2(f, &w) || !Get2(f, &h)) Abort(path, "bad image size.");
  Skip(f, 4);  // bytes 8 to 11
  if (!Get2(f, &type) || type != 2) Abort(path, "bad image type.");
  // The rest of the header and the comment are passed over unread: a file that ends there
  // fails when its pixels are read.
  Skip(f, static_cast<std::int64_t>(comment) + 50);
  *width = static_cast<int>(w);
  if (height) *height = static_cast<int>(h);
  return file.release();
}

void Read(const char* path, int x1, int y1, int x2, int y2, std::uint16_t* buffer) {
  std::size_t n = static_cast<std::size_t>(x2 - x1 + 1);
  int width;
  File file(Open(path, &width, nullptr));
  std::FILE* f = file.get();
  // Only the area is read: the rows above it and the columns beside it are passed by seeking
  // (a seek that fails, on a stream that cannot seek, would misplace the pixels).
  bool ok = Skip(f, 2 * static_cast<std::int64_t>(width) * y1);
  for (int y = y1; ok && y <= y2; ++y, buffer += n) {
    ok = Skip(f, 2 * static_cast<std::int64_t>(x1)) && std::fread(buffer, 2, n, f) == n &&
         Skip(f, 2 * (static_cast<std::int64_t>(width) - 1 - x2));
    if constexpr (std::endian::native != std::endian::little) {
      const unsigned char* bytes = reinterpret_cast<const unsigned char*>(buffer);
      for (std::size_t k = 0; k < n; ++k)
        buffer[k] = static_cast<std::uint16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8);
    }
  }
  if (!ok) Abort(path, "data read error.");
}

int Compare(const LogRecord& a, const LogRecord& b) {
  if (a.kind != b.kind) return a.kind - b.kind;
  if (a.kind == 0) return 0;
  double u = a.kind < 0 ? a.first : a.second;
  double v = b.kind < 0 ? b.first : b.second;
  return u > v ? 1 : u < v ? -1 : 0;
}

int BracketIndex(const double* a, int m, double x) {
  for (int k = m - 2; k >= 1; --k)
    if (a[k] <= x) return k;
  return 0;
}

void ConvertImage(bool transmission, const std::uint16_t* const* R, const double* a, int m,
                  double x, const std::uint16_t* dark, const std::uint16_t* image,
                  std::size_t count, double* out) {
  if (m == 1) {
    // One I0 image is the reference of every I image.
    const std::uint16_t* A = R[0];
    for (std::size_t p = 0; p < count; ++p) {
      double D = dark[p];
      out[p] = Pixel(transmission, A[p] - D, image[p] - D);
    }
    return;
  }
  // Linear in the first log value through the bracketing pair, extrapolated beyond the ends;
  // equal first log values give t = NaN (or infinite), so r is not positive and the pixel 0.
  int i = BracketIndex(a, m, x);
  double t = (x - a[i]) / (a[i + 1] - a[i]);
  const std::uint16_t* A = R[i];
  const std::uint16_t* B = R[i + 1];
  for (std::size_t p = 0; p < count; ++p) {
    double D = dark[p];
    double r = (t * B[p] + (1 - t) * A[p]) - D;
    out[p] = Pixel(transmission, r, image[p] - D);
  }
}

}  // namespace camphase

int run(int argc, char** argv) {
  using namespace camphase;
  if (argc != 3 && argc != 5 && argc != 7) Error(kUsage);
  const char* dir = argv[1];
  const char* format = argv[argc - 1];
  CheckNameFormat(format);

  const RawFiles raw = SearchRawFiles(dir);
  char path[kNameSize];
  JoinName(path, dir, raw.darkName.c_str());
  int W, H;
  std::fclose(Open(path, &W, &H));

  // One record per accepted log line, in log order; `used` marks the image numbers met, so
  // that the memory follows the log rather than the largest sequence number.
  std::vector<LogRecord> records;
  std::unordered_set<int> used;

  // The log: every line that scans to four values names an I0 (flag 0) or I (flag 1) image.
  JoinName(path, dir, raw.logName.c_str());
  File log(std::fopen(path, "r"));
  if (!log) Abort(path, "file not found.");
  int m = 0, n = 0;
  char line[kNameSize];
  while (std::fgets(line, sizeof line, log.get())) {
    // The integers are scanned as long, so that a number beyond the int range is refused
    // rather than wrapped onto some image number or flag.
    long number, flag;
    int end = -1;
    double first, second;
    if (std::sscanf(line, "%ld %lf %lf %ld%n", &number, &first, &second, &flag, &end) != 4)
      continue;
    if (end >= 0) line[end] = '\0';  // the subject: the text up to the flag
    if (number < 0 || number >= raw.count || (flag != 0 && flag != 1))
      Abort(line, "bad log data.");
    if (used.count(static_cast<int>(number))) Abort(line, "duplicated image number.");
    const char* name = raw.Find(number);
    if (!name) Abort(line, "missing image file.");
    JoinName(path, dir, name);
    int w, h;
    std::fclose(Open(path, &w, &h));
    if (w != W || h != H) Abort(path, "image size not match.");
    try {
      used.insert(static_cast<int>(number));
      records.push_back({static_cast<int>(number), first, second, static_cast<int>(2 * flag - 1)});
    } catch (const std::bad_alloc&) {
      Error("no memory for log data.");
    }
    if (flag == 0)
      ++m;
    else
      ++n;
  }
  log.reset();
  if (m == 0 || n == 0) Error("no I0- and/or I-image file.");

  int x1 = 0, y1 = 0, x2 = W - 1, y2 = H - 1;
  if (argc == 5) {
    y1 = Number(argv[2]);
    y2 = Number(argv[3]);
  } else if (argc == 7) {
    x1 = Number(argv[2]);
    y1 = Number(argv[3]);
    x2 = Number(argv[4]);
    y2 = Number(argv[5]);
  }
  if (!(x1 >= 0 && x2 <= W - 1 && x1 <= x2 && y1 >= 0 && y2 <= H - 1 && y1 <= y2))
    Error("bad image area.");
  std::size_t nx = static_cast<std::size_t>(x2 - x1 + 1);
  std::size_t ny = static_cast<std::size_t>(y2 - y1 + 1);
  std::size_t area = nx * ny;  // at most 65536 x 65536

  Owned<std::uint16_t> dark(Allocate<std::uint16_t>(area));
  Owned<const std::uint16_t*> R(Allocate<const std::uint16_t*>(static_cast<std::size_t>(m)));
  Owned<double> a(Allocate<double>(static_cast<std::size_t>(m)));
  Owned<std::uint16_t> references(
      area <= SIZE_MAX / static_cast<std::size_t>(m) ? Allocate<std::uint16_t>(area * m) : nullptr);
  Owned<std::uint16_t> image(Allocate<std::uint16_t>(area));
  Owned<double*> rows(Allocate<double*>(ny));
  Owned<double> block(Allocate<double>(area));
  if (!dark || !R || !a || !references || !image || !rows || !block)
    Error("no memory for image data.");
  for (std::size_t y = 0; y < ny; ++y) rows[y] = block.get() + y * nx;

  JoinName(path, dir, raw.darkName.c_str());
  Read(path, x1, y1, x2, y2, dark.get());

  // The records in number order, then I0 records by first log value and I records by second
  // log value. A stable sort also stays in bounds when NaN log values make the order
  // inconsistent.
  std::sort(records.begin(), records.end(),
            [](const LogRecord& u, const LogRecord& v) { return u.number < v.number; });
  std::stable_sort(records.begin(), records.end(),
                   [](const LogRecord& u, const LogRecord& v) { return Compare(u, v) < 0; });

  for (int k = 0; k < m; ++k) {
    std::uint16_t* area_k = references.get() + area * static_cast<std::size_t>(k);
    JoinName(path, dir, raw.Find(records[k].number));
    Read(path, x1, y1, x2, y2, area_k);
    R[k] = area_k;
    a[k] = records[k].first;
  }

  char name[kNameSize];
  for (int j = 0; j < n; ++j) {
    const LogRecord& record = records[m + j];
    JoinName(path, dir, raw.Find(record.number));
    Read(path, x1, y1, x2, y2, image.get());
    ConvertImage(kTransmission, R.get(), a.get(), m, record.first, dark.get(), image.get(), area,
                 block.get());
    RangeScan scan = ScanRows(rows.get(), static_cast<int>(nx), static_cast<int>(ny));
    std::printf("%d\t%lg\t%lf\t%lf\n", j, record.second, scan.min, scan.max);
    FormatName(name, format, j);
    StoreImageFile_Raw(name, static_cast<int>(nx), static_cast<int>(ny), scan.min, scan.max,
                       rows.get());
  }
  return 0;
}

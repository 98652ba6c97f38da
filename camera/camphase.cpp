// Camera programs camphase (XP) and camtrans (XT): the I images of a camera directory, less the
// dark image and against an I0 reference interpolated by first log value, as TIFF images.
#include "camera/camphase.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "imageio/args.h"
#include "imageio/error.h"
#include "imageio/samefile.h"
#include "imageio/outname.h"
#include "imageio/rangescan.h"
#include "imageio/sif_r.h"

#if defined(CONVERTER_XP) + defined(CONVERTER_XT) != 1 || defined(CONVERTER_RR)
#error "build with exactly one of CONVERTER_XP (camphase) and CONVERTER_XT (camtrans)"
#elif defined(CONVERTER_XT)
constexpr bool kTransmission = true;
constexpr const char* kUsage = "usage : camtrans HiPic/ {y1 y2}|{x1 y1 x2 y2} XT_format";
#elif defined(CONVERTER_XP)
constexpr bool kTransmission = false;
constexpr const char* kUsage = "usage : camphase HiPic/ {y1 y2}|{x1 y1 x2 y2} XP_format";
#endif

namespace camphase {
namespace {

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

// Reads a 16-bit value as low byte + 256 x high byte; false at the end of the input.
bool Get2(ByteSource& in, unsigned* value) {
  int low = in.Get();
  if (low == ByteSource::kEnd) return false;
  int high = in.Get();
  if (high == ByteSource::kEnd) return false;
  *value = static_cast<unsigned>(low) + 256u * static_cast<unsigned>(high);
  return true;
}

// The value of one pixel from its I0 reference r and its dark-corrected I value s.
inline double Pixel(bool transmission, double r, double s) {
  if (r > 0 && s > 0) return transmission ? s / r : std::log(r / s);
  return 0;
}

}  // namespace

void CheckHeader(ByteSource& in, const char* path, int* width, int* height) {
  if (in.Get() != 'I' || in.Get() != 'M') ErrorAbout(path, "bad magic number.");
  unsigned comment, w, h, type;
  if (!Get2(in, &comment)) ErrorAbout(path, "bad comment length.");
  if (!Get2(in, &w) || !Get2(in, &h)) ErrorAbout(path, "bad image size.");
  in.Skip(4);  // bytes 8 to 11
  if (!Get2(in, &type) || type != 2) ErrorAbout(path, "bad image type.");
  // The rest of the header and the comment are passed over unread: a file that ends there
  // fails when its pixels are read.
  in.Skip(static_cast<std::uint64_t>(comment) + 50);
  *width = static_cast<int>(w);
  if (height) *height = static_cast<int>(h);
}

ByteSource Open(const char* path, int* width, int* height) {
  ByteSource in = ByteSource::OpenFile(path);
  if (!in.IsOpen()) ErrorAbout(path, "file not found.");
  CheckHeader(in, path, width, height);
  return in;
}

void ReadArea(ByteSource& in, const char* path, int width, int x1, int y1, int x2, int y2,
              std::uint16_t* buffer) {
  std::size_t n = static_cast<std::size_t>(x2 - x1 + 1);
  // Only the area is read: the rows above it and the columns beside it are passed by seeking
  // (a seek that fails, on a source that cannot seek, would misplace the pixels).
  bool ok = in.Skip(2 * static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(y1));
  for (int y = y1; ok && y <= y2; ++y, buffer += n) {
    ok = in.Skip(2 * static_cast<std::uint64_t>(x1)) && in.Read(buffer, 2 * n) == 2 * n &&
         in.Skip(2 * (static_cast<std::uint64_t>(width) - 1 - static_cast<std::uint64_t>(x2)));
    if constexpr (std::endian::native != std::endian::little) {
      const unsigned char* bytes = reinterpret_cast<const unsigned char*>(buffer);
      for (std::size_t k = 0; k < n; ++k)
        buffer[k] = static_cast<std::uint16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8);
    }
  }
  if (!ok) ErrorAbout(path, "data read error.");
}

void Read(const char* path, int x1, int y1, int x2, int y2, std::uint16_t* buffer) {
  int width;
  ByteSource in = Open(path, &width, nullptr);
  ReadArea(in, path, width, x1, y1, x2, y2, buffer);
}

LogTable ReadLog(ByteSource& log, const RawFiles& raw,
                 const std::function<void(const char* name)>& check) {
  LogTable table;
  // The numbers met, so that memory follows the log rather than the largest sequence number.
  std::unordered_set<int> used;
  char line[kNameSize];
  while (log.GetLine(line, sizeof line)) {
    // The integers are scanned as long, so that a number beyond the int range is refused
    // rather than wrapped onto some image number or flag.
    long number, flag;
    int end = -1;
    double first, second;
    if (std::sscanf(line, "%ld %lf %lf %ld%n", &number, &first, &second, &flag, &end) != 4)
      continue;
    if (end >= 0) line[end] = '\0';  // the subject: the text up to the flag
    if (number < 0 || number >= raw.count || (flag != 0 && flag != 1))
      ErrorAbout(line, "bad log data.");
    if (used.count(static_cast<int>(number))) ErrorAbout(line, "duplicated image number.");
    const char* name = raw.Find(number);
    if (!name) ErrorAbout(line, "missing image file.");
    check(name);
    try {
      used.insert(static_cast<int>(number));
      table.records.push_back(
          {static_cast<int>(number), first, second, static_cast<int>(2 * flag - 1)});
    } catch (const std::bad_alloc&) {
      Error("no memory for log data.");
    }
    if (flag == 0)
      ++table.m;
    else
      ++table.n;
  }
  return table;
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
  Open(path, &W, &H);

  LogTable log;
  {
    JoinName(path, dir, raw.logName.c_str());
    ByteSource logFile = ByteSource::OpenFile(path);
    if (!logFile.IsOpen()) ErrorAbout(path, "file not found.");
    log = ReadLog(logFile, raw, [&](const char* name) {
      JoinName(path, dir, name);
      int w, h;
      Open(path, &w, &h);
      if (w != W || h != H) ErrorAbout(path, "image size not match.");
    });
  }
  std::vector<LogRecord>& records = log.records;
  const int m = log.m, n = log.n;
  if (m == 0 || n == 0) Error("no I0- and/or I-image file.");

  int x1 = 0, y1 = 0, x2 = W - 1, y2 = H - 1;
  if (argc == 5) {
    y1 = AtoiClamped(argv[2]);
    y2 = AtoiClamped(argv[3]);
  } else if (argc == 7) {
    x1 = AtoiClamped(argv[2]);
    y1 = AtoiClamped(argv[3]);
    x2 = AtoiClamped(argv[4]);
    y2 = AtoiClamped(argv[5]);
  }
  if (!(x1 >= 0 && x2 <= W - 1 && x1 <= x2 && y1 >= 0 && y2 <= H - 1 && y1 <= y2))
    Error("bad image area.");
  InputFiles inputs;
  inputs.Add(dir, raw.logName.c_str()).Add(dir, raw.darkName.c_str());
  for (const auto& image : raw.images) inputs.Add(dir, image.second.c_str());
  inputs.CheckOutputs(format, 0, n - 1);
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

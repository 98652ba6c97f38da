// Slice image list: name files, inline lists, sorted directory listings and their messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imageio/csi_f.h"
#include "imageio/error.h"
#include "tests/support/run.h"
#include "tools/tiff_build.h"

namespace {

// Each sample is 1: the list tests look at size and depth, not at pixel values.
Bytes Image(int width, int height) {
  TiffImage image;
  image.width = width;
  image.height = height;
  image.bits = 8;
  image.values.assign(static_cast<std::size_t>(width) * height, 1);
  return MakeTiff(image);
}

// Outcome of one call: on success the error is empty; on a failure the paths stay empty and the
// error holds the message.
struct List {
  std::string error;
  std::vector<std::string> paths;
  int width = -1, height = -1, count = -1, bits = -1;
};

// Runs the list check on real files and turns its result into plain values. The path array and
// each string in it come from malloc and belong to the caller, so both are freed here once copied.
// A Failure leaves no array to free, since the pointer is not assigned when the call throws.
List Check(const std::string& directory, const std::string& nameFile) {
  List list;
  try {
    char** paths = CheckSliceImages_Float(directory.c_str(), nameFile.c_str(), &list.width,
                                          &list.height, &list.count, &list.bits);
    for (int i = 0; i < list.count; ++i) {
      list.paths.push_back(paths[i]);
      std::free(paths[i]);
    }
    std::free(paths);
  } catch (const Failure& f) {
    list.error = f.line;
  }
  return list;
}

// Cuts the first `skip` characters, the directory and its slash, off each path. A path shorter
// than that would make substr throw.
std::vector<std::string> Names(const List& list, std::size_t skip) {
  std::vector<std::string> names;
  for (const std::string& p : list.paths) names.push_back(p.substr(skip));
  return names;
}

TEST(SliceImageList, NameFileLinesAndLimits) {
  TempDir dir;
  dir.MakeDir("RR");
  dir.MakeDir("RR/sub");
  dir.Write("RR/a.tif", Image(3, 2));
  dir.Write("RR/b.tif", Image(2, 5));
  dir.Write("RR/sub/c.tif", Image(1, 1));
  const std::string rr = dir / "RR";
  // Blank lines skipped, text after the first word ignored, last line without newline,
  // an image listed twice, a name with a subdirectory part.
  dir.Write("names.txt", "\n  a.tif  trailing words\n\n\tb.tif\r\nsub/c.tif\na.tif");
  // The slash between directory and name is added even when the directory already ends in one,
  // hence the "//" in the expected paths; the call without a trailing slash gives a single one.
  List list = Check(rr + "/", dir / "names.txt");
  EXPECT_EQ(list.error, "");
  EXPECT_EQ(list.count, 4);
  // Width and height are separate maxima over the list: 3 is the largest of 3, 2, 1, 3 and 5 the
  // largest of 2, 5, 1, 2, so no listed image has to be 3 x 5.
  EXPECT_EQ(list.width, 3);   // from a.tif
  EXPECT_EQ(list.height, 5);  // from b.tif
  EXPECT_EQ(list.bits, 8);
  EXPECT_EQ(list.paths, (std::vector<std::string>{rr + "//a.tif", rr + "//b.tif", rr + "//sub/c.tif",
                                                   rr + "//a.tif"}));
  EXPECT_EQ(Check(rr, dir / "names.txt").paths[0], rr + "/a.tif");

  dir.Write("long.txt", std::string(2046, 'x') + "\n");  // 2046 characters: accepted (then not found)
  EXPECT_EQ(Check(rr, dir / "long.txt").error, rr + "/" + std::string(2046, 'x') + " : file not found.");
  // One character more than the accepted 2046 is refused, with or without a closing newline. The
  // second text shows that a good first line does not save the list: the whole call fails, and the
  // message names the name file, not the line.
  for (const std::string& text : {std::string(2047, 'x') + "\n", "a.tif\n" + std::string(2047, 'y')}) {
    dir.Write("long.txt", text);
    EXPECT_EQ(Check(rr, dir / "long.txt").error, dir / "long.txt" + " : too long line.");
  }
  dir.Write("blank.txt", "\n  \n\t\n");
  // The start of the name argument picks the source: no dash means a name file, "-" alone a
  // directory listing, "--" a listing with sorting options, and "-" with other text an inline
  // list. So "- " is an inline list holding one blank, and its message repeats that blank before "
  // : ", which gives the two leading spaces.
  const struct {
    std::string directory, nameFile, error;
  } cases[] = {
      {rr, dir / "none.txt", dir / "none.txt" + " : name file not open."},
      {rr, dir / "blank.txt", dir / "blank.txt" + " : no image file name."},
      {rr, "-", rr + "/sub : unexpected end of file."},  // a subdirectory is listed and read as a file
      {dir / "nothere", "--n", dir / "nothere" + " : directory not open."},
      {rr, "- ", "  : no image file name."},
      {rr, "-a.tif missing.tif", rr + "/missing.tif : file not found."},
      {std::string(2047, 'd'), "-a.tif", std::string(2047, 'd') + " : too long directory name."},
      {rr, "-" + std::string(2048, 'n'), std::string(2048, 'n') + " : too long image file name."},
  };
  for (const auto& c : cases) EXPECT_EQ(Check(c.directory, c.nameFile).error, c.error) << c.nameFile;
}

TEST(SliceImageList, InlineList) {
  TempDir dir;
  dir.Write("a.tif", Image(1, 1));
  dir.Write("b.tif", Image(4, 1));
  List list = Check(dir.path(), "-b.tif  a.tif\tb.tif");
  EXPECT_EQ(list.error, "");
  // Runs of spaces or tabs separate inline names; their order is kept and a repeated name stays in
  // the list twice.
  EXPECT_EQ(Names(list, dir.path().size() + 1), (std::vector<std::string>{"b.tif", "a.tif", "b.tif"}));
  EXPECT_EQ(list.width, 4);
}

TEST(SliceImageList, DirectoryListingOrders) {
  TempDir dir;
  dir.MakeDir("RI");
  for (const char* name : {"b.tif", "a.tif", "s10.tif", "s9.tif", "s-1.tif"})
    dir.Write(std::string("RI/") + name, Image(1, 1));
  const std::string ri = dir / "RI";
  const std::size_t skip = ri.size() + 1;
  // Names without a number come first, in name order, then the others by value: -1, 9, 10. By
  // name, "s10" precedes "s9" because '1' sorts before '9', and "s-1" precedes both because '-'
  // sorts before the digits.
  const std::vector<std::string> byNumber = {"a.tif", "b.tif", "s-1.tif", "s9.tif", "s10.tif"};
  const std::vector<std::string> byName = {"a.tif", "b.tif", "s-1.tif", "s10.tif", "s9.tif"};
  auto reversed = [](std::vector<std::string> v) { return std::vector<std::string>(v.rbegin(), v.rend()); };
  EXPECT_EQ(Names(Check(ri, "-"), skip), byName);
  EXPECT_EQ(Names(Check(ri, "--r"), skip), reversed(byName));
  EXPECT_EQ(Names(Check(ri, "--n"), skip), byNumber);
  // Reversal turns the whole order round, so the names without a number end up last, "b.tif"
  // before "a.tif". The letters n and r may come in either order, and text after the two is
  // ignored.
  EXPECT_EQ(Names(Check(ri, "--nr"), skip), reversed(byNumber));
  EXPECT_EQ(Names(Check(ri, "--rn"), skip), reversed(byNumber));
  EXPECT_EQ(Names(Check(ri, "--nrX"), skip), reversed(byNumber));
  // The message repeats the argument without its first dash: "--rr" is reported as "-rr". A letter
  // given twice is as unknown as a wrong one.
  for (const char* bad : {"--", "--x", "--rr", "--nx"})
    EXPECT_EQ(Check(ri, bad).error, std::string(bad + 1) + " : unknown sorting option.") << bad;

  // A name whose first sign starts no number has none: a-b3.tif sorts with the unnumbered names.
  dir.MakeDir("N");
  for (const char* name : {"img10.tif", "a-b3.tif", "img2.tif", "z.tif"}) dir.Write(std::string("N/") + name, Image(1, 1));
  // The 3 extra characters skipped are "/N/".
  EXPECT_EQ(Names(Check(dir / "N", "--n"), dir.path().size() + 3),
            (std::vector<std::string>{"a-b3.tif", "z.tif", "img2.tif", "img10.tif"}));
  dir.MakeDir("E");
  EXPECT_EQ(Check(dir / "E", "-").error, dir / "E" + " : no image file name.");
}

}  // namespace

namespace {

// A directory held in memory, entries in the order given.
class Listing : public DirectoryListing {
 public:
  explicit Listing(std::vector<std::string> names) : names_(std::move(names)) {}
  // The pointer returned refers to a string owned by this object, so it is valid only while the
  // listing lives. A null pointer marks the end, and Rewind starts the same sequence again.
  const char* Next() override { return next_ < names_.size() ? names_[next_++].c_str() : nullptr; }
  void Rewind() override { next_ = 0; }

 private:
  std::vector<std::string> names_;
  std::size_t next_ = 0;
};

// The list's inputs from memory: a name file, a directory listing and headers whose size
// comes from the name; the headers read are recorded in order.
TEST(SliceImageList, InputsFromMemory) {
  const std::string names = "b.tif\n\n s10.tif x\ns9.tif";
  std::vector<std::string> read;
  // Three callbacks stand in for the file system: opening the name file, opening the directory and
  // reading one header. The first and third capture locals by reference, and the memory source
  // reads straight from `names`, so those locals must outlive the calls.
  const SliceListSources sources{
      [&names](const char*) { return ByteSource::Memory(names.data(), names.size()); },
      [](const char* directory) -> std::unique_ptr<DirectoryListing> {
        // A null listing is how a directory that cannot be opened is reported; it becomes the
        // "directory not open." failure.
        if (std::string(directory) == "gone") return nullptr;
        return std::make_unique<Listing>(std::vector<std::string>{"s10.tif", ".", "a.tif", "..", "s-1.tif"});
      },
      [&read](const char* path, int* w, int* h) {
        read.push_back(path);
        *w = static_cast<int>(std::strlen(path));
        *h = 2;
        return 8;
      }};
  // Returns the paths or, after a failure, the message as the single entry, so one comparison
  // covers both outcomes.
  auto paths = [&sources](const char* directory, const char* nameFile, int* count) {
    std::vector<std::string> list;
    try {
      // Width, height and bits are optional outputs. The header callback still writes through its
      // own size pointers, so it must be given valid ones even when the caller passes null here.
      char** p = CheckSliceImages_Float(sources, directory, nameFile, nullptr, nullptr, count, nullptr);
      for (int i = 0; i < *count; ++i) {
        list.push_back(p[i]);
        std::free(p[i]);
      }
      std::free(p);
    } catch (const Failure& f) {
      list.push_back(f.line);
    }
    return list;
  };
  int count = 0;
  EXPECT_EQ(paths("RR", "names.txt", &count), (std::vector<std::string>{"RR/b.tif", "RR/s10.tif", "RR/s9.tif"}));
  EXPECT_EQ(read, (std::vector<std::string>{"RR/b.tif", "RR/s10.tif", "RR/s9.tif"}));
  // The header callback appends, so without this the paths of the name-file call would still stand
  // in front. The listing's "." and ".." must not appear in the record either.
  read.clear();
  // Headers are read in listing order, then the paths are sorted by their first number.
  EXPECT_EQ(paths("RR/", "--n", &count), (std::vector<std::string>{"RR//a.tif", "RR//s-1.tif", "RR//s10.tif"}));
  EXPECT_EQ(read, (std::vector<std::string>{"RR//s10.tif", "RR//a.tif", "RR//s-1.tif"}));
  EXPECT_EQ(paths("RR", "--rn", &count), (std::vector<std::string>{"RR/s10.tif", "RR/s-1.tif", "RR/a.tif"}));
  EXPECT_EQ(paths("gone", "-", &count), (std::vector<std::string>{"gone : directory not open."}));
}

}  // namespace

// seqcomments: lists the frames of a HIS sequence that carry a comment, with the comment length.
#include <cstdint>
#include <cstdio>

#include "camera/hiswalk.h"

namespace {

// Only commented frames are listed and counted; `ordinal` is the number of them before this one.
bool CommentLine(HisInput& input, const HisFrame& frame, std::uint32_t ordinal) {
  bool commented = frame.commentLength != 0;
  if (commented)
    std::printf("%u\t%hd\t%hd\t%hd\t%hd\n", ordinal, frame.commentLength, frame.width,
                frame.height, frame.PrintedType());
  SkipFrameData(input, frame);
  return commented;
}

}  // namespace

int run(int argc, char** argv) {
  return RunHisLister(argc, argv, "usage : seqcomments HIS_file", CommentLine);
}

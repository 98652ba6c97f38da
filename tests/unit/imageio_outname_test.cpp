// Output names: the format check refuses what no name can hold at once; the formatter bounds the rest.
#include <gtest/gtest.h>

#include <string>

#include "imageio/error.h"
#include "imageio/outname.h"

namespace {

std::string CheckFailure(const std::string& format) {
  try {
    CheckNameFormat(format.c_str());
  } catch (const Failure& f) {
    return f.line;
  }
  return "";
}

std::string FormatFailure(const std::string& format, int number, std::string* name) {
  char buffer[kNameSize];
  try {
    FormatName(buffer, format.c_str(), number);
  } catch (const Failure& f) {
    return f.line;
  }
  *name = buffer;
  return "";
}

TEST(OutputName, WidthOrPrecisionBeyondTheLimitIsRefusedByTheCheck) {
  const struct {
    const char* format;
    const char* error;  // of the check; empty when the check passes
  } cases[] = {
      {"x%2147483647d", "too long output name."},
      {"x%.2147483647d", "too long output name."},
      {"x%1.2147483647d", "too long output name."},
      {"%99999999999999999999999x", "too long output name."},
      {"%-02048i", "too long output name."},
      {"%.2048u", "too long output name."},
      {"%2047d", ""},
      {"%.2047o", ""},
      {"%%2048d", ""},  // "%%" is plain text, "2048d" too
      // A malformed format stays a bad format, whatever its numbers.
      {"%2048s", "bad output name format."},
      {"%d%2048d", "bad output name format."},
  };
  for (const auto& c : cases) {
    const std::string error = *c.error ? std::string(c.format) + " : " + c.error : "";
    EXPECT_EQ(CheckFailure(c.format), error) << c.format;
  }
}

TEST(OutputName, FormatterBoundsWhatTheCheckLets) {
  std::string name;
  EXPECT_EQ(FormatFailure("%2047d", 5, &name), "");
  EXPECT_EQ(name.size(), 2047u);
  EXPECT_EQ(FormatFailure("x%2047d", 5, &name), "x%2047d : too long output name.");
  EXPECT_EQ(FormatFailure("f%03d.tif", 7, &name), "");
  EXPECT_EQ(name, "f007.tif");
}

}  // namespace

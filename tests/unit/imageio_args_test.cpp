// Command-line numbers: the integer and floating-point readers at the edges of their C rules, and the distance check.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "imageio/args.h"
#include "imageio/error.h"
#include "tests/unit/imageio_fuzz_inputs.h"

namespace {

TEST(CommandNumbers, IntegersFollowTheDecimalRuleHeldAtTheBoundsOfInt) {
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"42", 42},
      {" \t\n\v\f\r+17", 17},  // C white space, then one sign
      {"-0", 0},
      {"12abc", 12},  // trailing text is ignored
      {"1e3", 1},
      {"", 0},  // no digits give 0
      {"abc", 0},
      {"- 5", 0},
      {"+-5", 0},
      {"0x10", 0},  // decimal only: no hexadecimal ...
      {"010", 10},  // ... and no octal
      {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},
      {"4294967297", INT_MAX},  // held, not wrapped to 1
      {"99999999999999999999999", INT_MAX},  // beyond long as well
      {"-2147483648", INT_MIN},
      {"-2147483649", INT_MIN},
      {"-99999999999999999999999", INT_MIN},
  };
  for (const auto& c : cases) {
    KeepFuzzInput("command_numbers", c.text);
    EXPECT_EQ(AtoiClamped(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(CommandNumbers, FloatsFollowTheCConversion) {
  const struct {
    const char* text;
    double value;  // NAN for a NaN
  } cases[] = {
      {"2.5", 2.5},
      {" \t-1e-3xyz", -1e-3},
      {".5", 0.5},
      {"5.", 5.0},
      {"1,5", 1.0},
      {"", 0.0},
      {"x", 0.0},
      {"+.e1", 0.0},  // no digits: no number
      {"0x1p-2", 0.25},
      {"0X1.8P1", 3.0},
      {"0x", 0.0},  // the "0" alone
      {"inf", HUGE_VAL},
      {"-Infinity", -HUGE_VAL},
      {"infinit", HUGE_VAL},  // "inf" taken, the rest ignored
      {"1e999", HUGE_VAL},
      {"-1e999", -HUGE_VAL},
      {"1e-400", 0.0},
      {"nan", NAN},
      {"-NaN(123)", NAN},
      {"nanx", NAN},
  };
  for (const auto& c : cases) {
    KeepFuzzInput("command_numbers", c.text);
    const double value = Atof(c.text);
    if (std::isnan(c.value))
      EXPECT_TRUE(std::isnan(value)) << '"' << c.text << '"';
    else
      EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
}

TEST(CommandNumbers, DistancesCheckSddFirstThenDpAgainstTheBoundGiven) {
  const char* sdd = "bad sample-detector distance.";
  const char* dp = "bad interval of detectors on refraction profile.";
  const struct {
    const char* sdd;
    const char* dp;
    const char* refused;   // message with DpBound::kRefused, or "" when it passes
    const char* accepted;  // the same with DpBound::kAccepted
    double factor;         // when it passes (NAN for a NaN)
  } cases[] = {
      {"100", "2", "", "", 0.02},
      {"100", "-2", "", "", -0.02},
      {"1e-9", "1", "", "", 1.0 / 1e-9},  // SDD at its bound passes
      {"9.9e-10", "1", sdd, sdd, 0},
      {"-5", "1", sdd, sdd, 0},
      {"abc", "1", sdd, sdd, 0},
      {"0", "0", sdd, sdd, 0},  // both bad: SDD is reported
      {"100", "0", dp, dp, 0},
      {"100", "5e-10", dp, dp, 0},
      {"100", "", dp, dp, 0},
      {"100", "1e-9", dp, "", 1e-9 / 100.0},  // Dp at its bound: the two rules differ
      {"100", "-1e-9", dp, "", -1e-9 / 100.0},
      {"nan", "1", "", "", NAN},  // a NaN passes both checks
      {"100", "nan", "", "", NAN},
      {"inf", "1", "", "", 0.0},
  };
  for (const auto& c : cases) {
    KeepFuzzInput("command_numbers", std::string(c.sdd) + '\0' + c.dp);
    for (DpBound bound : {DpBound::kRefused, DpBound::kAccepted}) {
      const std::string expected = bound == DpBound::kRefused ? c.refused : c.accepted;
      std::string error;
      double factor = 0;
      try {
        factor = RefractionFactor(c.sdd, c.dp, bound);
      } catch (const Failure& f) {
        error = f.line;
      }
      EXPECT_EQ(error, expected) << c.sdd << ' ' << c.dp;
      if (!expected.empty()) continue;
      if (std::isnan(c.factor))
        EXPECT_TRUE(std::isnan(factor)) << c.sdd << ' ' << c.dp;
      else
        EXPECT_EQ(factor, c.factor) << c.sdd << ' ' << c.dp;
    }
  }
}

}  // namespace

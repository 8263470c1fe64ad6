// Checks that every converter's entry must pass, whatever its format.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/fixtures.h"

namespace fenwix::test {

// A missing design sets the flag; a valid `design` met with the flag already
// set is not read. Neither leaves an output nor touches the thread codes.
inline void ExpectNothingDoneWithoutADesign(ConverterFn converter, const std::string& name, const Bytes& design) {
  TempDir folder;
  WorkBuffer work;
  const std::filesystem::path output = folder / "out.tmp";
  ThreadCodes codes{42};
  ErrorFlag error = 0;
  converter(folder / name, output, 0, work, codes, error);
  EXPECT_EQ(error, 1) << "missing " << name;
  EXPECT_EQ(codes, ThreadCodes{42}) << "missing " << name;
  EXPECT_FALSE(std::filesystem::exists(output)) << "missing " << name;

  WriteFile(folder / name, design);
  converter(folder / name, output, 0, work, codes, error);
  EXPECT_EQ(error, 1) << name;
  EXPECT_EQ(codes, ThreadCodes{42}) << name;
  EXPECT_FALSE(std::filesystem::exists(output)) << name;
}

}  // namespace fenwix::test

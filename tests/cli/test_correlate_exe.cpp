// The built program: exit codes and the split of stdout and stderr as a script sees them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "cli_fixture.h"

namespace tessaran::test {
namespace {

using ::testing::HasSubstr;

class CorrelateProgram : public CliTest {
 protected:
  // Runs the program with its streams in files; returns the exit code. Arguments are quoted
  // for the shell; the names used here hold no quotes.
  int start(const std::string& args) {
    const std::string cmd = std::string("'") + TESSARAN_CORRELATE_EXE + "' " + args + " >'" +
                            path("out.txt") + "' 2>'" + path("err.txt") + "'";
    const int status = std::system(cmd.c_str());
    out_ = read(path("out.txt"));
    err_ = read(path("err.txt"));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string out_;
  std::string err_;
};

TEST_F(CorrelateProgram, AnalysesARecording) {
  const std::string rec = write_stereo("rec.wav", leak_noise(frames_for_blocks(1), 240));
  EXPECT_EQ(start("--pipe 100:1000 '" + rec + "'"), 0);
  EXPECT_THAT(out_, HasSubstr("Distance:   from A 30,0m, from B 70,0m"));
  EXPECT_EQ(err_, "");
}

TEST_F(CorrelateProgram, RefusedInputExitsTwo) {
  EXPECT_EQ(start("'" + path("missing.wav") + "'"), 2);
  EXPECT_EQ(out_, "");
  EXPECT_EQ(err_, "tessaran-correlate: cannot open " + path("missing.wav") + ": no such file\n");
}

TEST_F(CorrelateProgram, HelpFindsTheShippedLanguageFile) {
  EXPECT_EQ(start("--help"), 0);
  EXPECT_THAT(out_, HasSubstr("Level messages: english.csv in "));
}

}  // namespace
}  // namespace tessaran::test

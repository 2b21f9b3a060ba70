// Linked into each GoogleTest program: a test that skips adds its name and
// the reason it gave to the file that the environment names in
// APSOLUTNA_NOT_RUN, one line, as the Python tests do (not_run.py, which
// prints them at the end of a ctest run).  Without the setting, nothing.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

class NotRun : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo& info) override {
    const char* path = std::getenv("APSOLUTNA_NOT_RUN");
    const testing::TestResult& result = *info.result();
    if (path == nullptr || *path == '\0' || !result.Skipped()) return;
    std::string why;
    for (int i = 0; i < result.total_part_count(); ++i) {
      if (result.GetTestPartResult(i).skipped()) why += result.GetTestPartResult(i).message();
    }
    // One line, each run of blanks and line ends a single space.
    std::string text;
    for (const char c : why) {
      const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
      if (!blank) {
        text += c;
      } else if (!text.empty() && text.back() != ' ') {
        text += ' ';
      }
    }
    if (!text.empty() && text.back() == ' ') text.pop_back();
    // Named as ctest names it: a case of a value-parameterized test by its
    // value in place of its index (gtest_discover_tests).
    std::string name = info.name();
    if (info.value_param() != nullptr && name.find('/') != std::string::npos) {
      name = name.substr(0, name.rfind('/') + 1) + info.value_param();
    }
    const std::string line = std::string(info.test_suite_name()) + "." + name + ": " +
                             (text.empty() ? "skipped" : text) + "\n";
    // Written at the close, in one write in append mode (a line is far
    // shorter than the stream's buffer): the lines of tests run side by
    // side do not mix.
    std::FILE* f = std::fopen(path, "a");
    if (f == nullptr) return;
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
};

[[maybe_unused]] const bool registered = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new NotRun);
  return true;
}();

}  // namespace

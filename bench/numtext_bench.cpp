// Times readNumber and formatNumber beside the standard ways of doing the
// same, one value per iteration, on one prepared set of 100,000 values, and
// ends with the ratios to the floor of each side (from_chars for reading,
// to_chars scientific 16 for writing), medians over the repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bits.hpp"
#include "numtext/numtext.hpp"

namespace {

constexpr std::size_t kValues = 100000;

// The texts, each on a line of `joined`, and their values.
struct Data {
  std::string joined;
  std::vector<std::string_view> texts;
  std::vector<double> values;
};

// An everyday number: an integer, a price, a short decimal or a classic.
std::string everyday(std::mt19937_64& rng) {
  static const char* const kClassics[] = {"-7",  "2.5", "3.14159265", "1e6",    "-1.5e-5",
                                          "0.1", "100", "-0.25",      "6.02e23"};
  switch (rng() % 4) {
    case 0:
      return std::to_string(static_cast<long>(rng() % 200001) - 100000);
    case 1: {  // a price with two decimals
      const auto cents = rng() % 1000000;
      std::string t = std::to_string(cents / 100) + ".";
      t += static_cast<char>('0' + cents / 10 % 10);
      t += static_cast<char>('0' + cents % 10);
      return t;
    }
    case 2: {  // a decimal with up to six fraction digits
      const auto n = static_cast<int>(rng() % 6) + 1;
      std::string t = std::to_string(rng() % 1000) + ".";
      for (int i = 0; i < n; ++i) t += static_cast<char>('0' + rng() % 10);
      return rng() % 2 ? "-" + t : t;
    }
    default:
      return kClassics[rng() % std::size(kClassics)];
  }
}

// A random finite bit pattern in its shortest round-trip text.
std::string randomBits(std::mt19937_64& rng) {
  double v = 0;
  do {
    v = fromBits(rng());
  } while (!std::isfinite(v));
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

const Data& data() {
  static const Data d = [] {
    Data out;
    std::mt19937_64 rng(20261222);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < kValues; ++i)
      texts.push_back(i % 2 ? everyday(rng) : randomBits(rng));
    std::shuffle(texts.begin(), texts.end(), rng);
    for (const auto& t : texts) out.joined += t + "\n";
    const char* p = out.joined.data();
    for (const auto& t : texts) {
      out.texts.emplace_back(p, t.size());
      double v = 0;
      std::from_chars(p, p + t.size(), v);
      out.values.push_back(v);
      p += t.size() + 1;
    }
    return out;
  }();
  return d;
}

// Reading: one value per iteration; the stream starts again at its end.

void readNumberBench(benchmark::State& state) {
  std::istringstream in(data().joined);
  double v = 0;
  for (auto _ : state) {
    if (!numtext::readNumber(in, v)) {
      in.clear();
      in.seekg(0);
    }
    benchmark::DoNotOptimize(v);
  }
}

void fromCharsBench(benchmark::State& state) {
  const auto& texts = data().texts;
  std::size_t i = 0;
  double v = 0;
  for (auto _ : state) {
    const std::string_view t = texts[i];
    std::from_chars(t.data(), t.data() + t.size(), v);
    benchmark::DoNotOptimize(v);
    if (++i == texts.size()) i = 0;
  }
}

void strtodBench(benchmark::State& state) {
  const char* const first = data().joined.c_str();
  const char* p = first;
  for (auto _ : state) {
    char* end = nullptr;
    double v = std::strtod(p, &end);
    benchmark::DoNotOptimize(v);
    p = end == p ? first : end;
  }
}

void istreamBench(benchmark::State& state) {
  std::istringstream in(data().joined);
  double v = 0;
  for (auto _ : state) {
    if (!(in >> v)) {
      in.clear();
      in.seekg(0);
    }
    benchmark::DoNotOptimize(v);
  }
}

// Writing: one value per iteration into a small buffer or a string.

template <typename Write>
void writeBench(benchmark::State& state, Write write) {
  const auto& values = data().values;
  std::size_t i = 0;
  for (auto _ : state) {
    write(values[i]);
    if (++i == values.size()) i = 0;
  }
}

void formatNumberBench(benchmark::State& state) {
  writeBench(state, [](double v) {
    std::string text = numtext::formatNumber(v);
    benchmark::DoNotOptimize(text.data());
  });
}

void toCharsScientificBench(benchmark::State& state) {
  writeBench(state, [](double v) {
    char text[32];
    std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, 16);
    benchmark::DoNotOptimize(text);
  });
}

void toCharsShortestBench(benchmark::State& state) {
  writeBench(state, [](double v) {
    char text[32];
    std::to_chars(text, text + sizeof text, v);
    benchmark::DoNotOptimize(text);
  });
}

void snprintfBench(benchmark::State& state) {
  writeBench(state, [](double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    benchmark::DoNotOptimize(text);
  });
}

void ostreamBench(benchmark::State& state) {
  std::ostringstream out;
  std::size_t n = 0;
  writeBench(state, [&](double v) {
    out << v;
    if (++n == kValues) {  // keep the string small
      out.str(std::string());
      n = 0;
    }
  });
  benchmark::DoNotOptimize(out.str().size());
}

BENCHMARK(readNumberBench)->Name("read/readNumber");
BENCHMARK(fromCharsBench)->Name("read/from_chars");
BENCHMARK(strtodBench)->Name("read/strtod");
BENCHMARK(istreamBench)->Name("read/istream>>double");
BENCHMARK(formatNumberBench)->Name("write/formatNumber");
BENCHMARK(toCharsScientificBench)->Name("write/to_chars(scientific,16)");
BENCHMARK(toCharsShortestBench)->Name("write/to_chars(shortest)");
BENCHMARK(snprintfBench)->Name("write/snprintf(%g)");
BENCHMARK(ostreamBench)->Name("write/ostream<<double");

// The console report, and the median time of every benchmark kept aside.
class Summary : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Iteration)
        times_[name].push_back(run.GetAdjustedRealTime());
      else if (run.aggregate_name == "median")
        medians_[name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The median over the repetitions, or of the single runs without them.
  double median(const std::string& name) {
    if (medians_.count(name)) return medians_[name];
    auto& t = times_[name];
    if (t.empty()) return 0;
    std::sort(t.begin(), t.end());
    const std::size_t n = t.size();
    return n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
  }

  // One line per peer: its median time over its side's floor.
  void printRatios() {
    struct Line {
      const char* name;
      const char* floor;
      const char* target;
    };
    static const Line kLines[] = {
        {"read/readNumber", "read/from_chars", "<= 1.5"},
        {"read/strtod", "read/from_chars", ""},
        {"read/istream>>double", "read/from_chars", ""},
        {"write/formatNumber", "write/to_chars(scientific,16)", "<= 1.25"},
        {"write/to_chars(shortest)", "write/to_chars(scientific,16)", ""},
        {"write/snprintf(%g)", "write/to_chars(scientific,16)", ""},
        {"write/ostream<<double", "write/to_chars(scientific,16)", ""},
    };
    std::printf("\n%-26s %-31s %8s %8s %6s %s\n", "ratio of medians", "over", "ns", "floor",
                "ratio", "target");
    for (const auto& l : kLines) {
      const double t = median(l.name);
      const double f = median(l.floor);
      if (t == 0 || f == 0) continue;  // filtered out
      std::printf("%-26s %-31s %8.2f %8.2f %5.2fx %s\n", l.name, l.floor, t, f, t / f, l.target);
    }
  }

 private:
  std::map<std::string, std::vector<double>> times_;
  std::map<std::string, double> medians_;
};

}  // namespace

// Repetitions in random order by default, so that one run gives medians;
// flags on the command line come later and win.
int main(int argc, char** argv) {
  std::vector<char*> args = {argv[0]};
  char repetitions[] = "--benchmark_repetitions=15";
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  char aggregates[] = "--benchmark_display_aggregates_only=true";
  char minTime[] = "--benchmark_min_time=0.1";
  args.insert(args.end(), {repetitions, interleave, aggregates, minTime});
  args.insert(args.end(), argv + 1, argv + argc);
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
  data();  // prepared before the clock starts
  Summary summary;
  benchmark::RunSpecifiedBenchmarks(&summary);
  summary.printRatios();
  benchmark::Shutdown();
  return 0;
}

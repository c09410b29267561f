// Runs a fuzz target without libFuzzer, as part of the ordinary test build: every seed of its
// corpus as it is, then a fixed series of mutants made from the seeds (and the target's dictionary,
// when it has one). The series depends only on the seeds, so a failure reproduces on every run.
//
//   replay_<name> CORPUS_DIR [DICTIONARY] [--runs N]

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

constexpr std::size_t kMaxInputBytes = 16 * 1024;
constexpr long kDefaultRuns = 4000;

// splitmix64: small, fast and the same everywhere, unlike the standard distributions.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }

 private:
  std::uint64_t state_;
};

std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// libFuzzer's dictionary form: one quoted token a line, optionally named (name="..."), with \\, \"
// and \xNN escapes; '#' starts a comment.
std::vector<std::string> readDictionary(const std::filesystem::path& p) {
  std::vector<std::string> tokens;
  std::ifstream in(p);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t open = line.find('"');
    const std::size_t close = line.rfind('"');
    if (line.empty() || line[0] == '#' || open == std::string::npos || close <= open) continue;
    std::string token;
    for (std::size_t i = open + 1; i < close; ++i) {
      if (line[i] != '\\' || i + 1 >= close) {
        token += line[i];
      } else if (line[i + 1] == 'x' && i + 3 < close) {
        token += static_cast<char>(std::strtol(line.substr(i + 2, 2).c_str(), nullptr, 16));
        i += 3;
      } else {
        token += line[++i];
      }
    }
    tokens.push_back(token);
  }
  return tokens;
}

class Mutator {
 public:
  Mutator(const std::vector<std::string>& seeds, const std::vector<std::string>& tokens)
      : seeds_(seeds), tokens_(tokens) {}

  void mutate(std::string& s, Random& r) const {
    switch (r.below(9)) {
      case 0:  // flip a bit
        if (!s.empty()) s[r.below(s.size())] ^= static_cast<char>(1u << r.below(8));
        break;
      case 1: {  // a byte that parsers care about
        static constexpr char kBytes[] = {'\0', '\n', '\r', '\\',   '"',    ',',
                                          '[',  ']',  '=',  '\x7f', '\xff', ' '};
        const char b = kBytes[r.below(sizeof kBytes)];
        if (s.empty() || r.below(2))
          s.insert(s.begin() + static_cast<std::ptrdiff_t>(r.below(s.size() + 1)), b);
        else
          s[r.below(s.size())] = b;
        break;
      }
      case 2:  // delete a range
        if (!s.empty()) {
          const std::size_t at = r.below(s.size());
          s.erase(at, 1 + r.below(std::min<std::size_t>(16, s.size() - at)));
        }
        break;
      case 3:  // copy a range somewhere else
        if (!s.empty()) {
          const std::size_t at = r.below(s.size());
          const std::string chunk = s.substr(at, 1 + r.below(32));
          s.insert(r.below(s.size() + 1), chunk);
        }
        break;
      case 4:  // a dictionary token
        if (!tokens_.empty()) s.insert(r.below(s.size() + 1), tokens_[r.below(tokens_.size())]);
        break;
      case 5: {  // splice with another seed
        const std::string& other = seeds_[r.below(seeds_.size())];
        s = s.substr(0, r.below(s.size() + 1)) + other.substr(r.below(other.size() + 1));
        break;
      }
      case 6:  // cut short
        s.resize(r.below(s.size() + 1));
        break;
      case 7:  // random bytes
        for (std::size_t n = 1 + r.below(8); n > 0; --n)
          s.insert(s.begin() + static_cast<std::ptrdiff_t>(r.below(s.size() + 1)),
                   static_cast<char>(r.next()));
        break;
      default: {  // repeat a chunk many times: long lines, many lines, deep nesting
        if (s.empty()) break;
        const std::size_t at = r.below(s.size());
        const std::string chunk = s.substr(at, 1 + r.below(8));
        std::string run;
        for (std::size_t n = 1 + r.below(2000); n > 0 && run.size() < kMaxInputBytes / 2; --n)
          run += chunk;
        s.insert(at, run);
        break;
      }
    }
    if (s.size() > kMaxInputBytes) s.resize(kMaxInputBytes);
  }

 private:
  const std::vector<std::string>& seeds_;
  const std::vector<std::string>& tokens_;
};

void run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  long runs = kDefaultRuns;
  if (auto it = std::find(args.begin(), args.end(), "--runs");
      it != args.end() && it + 1 != args.end()) {
    runs = std::strtol((it + 1)->c_str(), nullptr, 10);
    args.erase(it, it + 2);
  }
  if (args.empty()) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR [DICTIONARY] [--runs N]\n", argv[0]);
    return 2;
  }

  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(args[0]))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<std::string> seeds;
  for (const auto& f : files) seeds.push_back(readAll(f));
  if (seeds.empty()) seeds.emplace_back();
  const std::vector<std::string> tokens =
      args.size() > 1 ? readDictionary(args[1]) : std::vector<std::string>{};

  for (const std::string& seed : seeds) run(seed);

  // Seeded from the seeds themselves: new seeds give a new series, the same seeds the same one.
  std::uint64_t h = 1469598103934665603ull;
  for (const std::string& seed : seeds)
    for (unsigned char c : seed) h = (h ^ c) * 1099511628211ull;
  Random random(h);
  const Mutator mutator(seeds, tokens);
  std::string input;
  for (long i = 0; i < runs; ++i) {
    // Half the time build on the last mutant, so that changes pile up.
    if (input.empty() || random.below(2) == 0) input = seeds[random.below(seeds.size())];
    for (std::size_t n = 1 + random.below(4); n > 0; --n) mutator.mutate(input, random);
    run(input);
  }
  std::printf("%zu seeds and %ld mutants ran clean\n", seeds.size(), runs);
  return 0;
}

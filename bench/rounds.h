// Rounds and goals: what every benchmark here shares.
//
// A benchmark that compares two sides runs them in turn, round by round (A, B, A,
// B ...), so that a change in the machine's load falls on both sides alike, and
// judges the median of the per-round ratios against its goal; the minimum and the
// maximum show how far the rounds spread. Every figure is printed beside its goal,
// and a figure that misses its goal says so in words, so that a reader of the
// output never has to compare numbers to know where the program stands.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// Wall-clock seconds of one call of work.
template <typename Work>
double Seconds(Work&& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count();
}

// What one figure should be: at most or at least a value, or nothing (a figure
// printed for scale).
class Goal {
 public:
  static Goal AtMost(double value) { return Goal(Kind::kAtMost, value); }
  static Goal AtLeast(double value) { return Goal(Kind::kAtLeast, value); }
  static Goal None() { return Goal(Kind::kNone, 0); }

  bool MetBy(double figure) const {
    switch (kind_) {
      case Kind::kAtMost:
        return figure <= value_;
      case Kind::kAtLeast:
        return figure >= value_;
      case Kind::kNone:
        break;
    }
    return true;
  }

  // "goal: at most 1.20: met", "goal: at least 3.00: MISSED", or "for scale".
  std::string Verdict(double figure) const {
    if (kind_ == Kind::kNone) return "for scale, no goal";
    char text[80];
    std::snprintf(text, sizeof text, "goal: %s %.2f: %s",
                  kind_ == Kind::kAtMost ? "at most" : "at least", value_,
                  MetBy(figure) ? "met" : "MISSED");
    return text;
  }

 private:
  enum class Kind { kAtMost, kAtLeast, kNone };
  Goal(Kind kind, double value) : kind_(kind), value_(value) {}
  Kind kind_;
  double value_;
};

// The least, the median and the greatest of some figures (at least one).
struct Spread {
  double min = 0;
  double median = 0;
  double max = 0;
};

inline Spread SpreadOf(std::vector<double> figures) {
  std::sort(figures.begin(), figures.end());
  size_t n = figures.size();
  double median = n % 2 == 1 ? figures[n / 2] : (figures[n / 2 - 1] + figures[n / 2]) / 2;
  return {figures.front(), median, figures.back()};
}

// The seconds of both sides, one entry per round.
class Rounds {
 public:
  void Add(double a_seconds, double b_seconds) {
    a_.push_back(a_seconds);
    b_.push_back(b_seconds);
  }
  int count() const { return static_cast<int>(a_.size()); }
  const std::vector<double>& a() const { return a_; }
  const std::vector<double>& b() const { return b_; }

  // a's time over b's in each round: how many times as long a takes.
  std::vector<double> TimeRatios() const { return Divide(a_, b_); }
  // b's time over a's in each round: how many times as fast a is.
  std::vector<double> SpeedRatios() const { return Divide(b_, a_); }

 private:
  static std::vector<double> Divide(const std::vector<double>& top,
                                    const std::vector<double>& bottom) {
    std::vector<double> ratios;
    for (size_t i = 0; i < top.size(); ++i) ratios.push_back(top[i] / bottom[i]);
    return ratios;
  }
  std::vector<double> a_;
  std::vector<double> b_;
};

// Times a, then b, rounds times.
template <typename A, typename B>
Rounds Alternate(int rounds, A&& a, B&& b) {
  Rounds result;
  for (int round = 0; round < rounds; ++round) {
    double a_seconds = Seconds(a);
    result.Add(a_seconds, Seconds(b));
  }
  return result;
}

// Prints one line: the label, min, median and max of the per-round figures (in
// unit, where they have one), and the goal with its verdict on the median. Returns
// whether the goal is met.
inline bool PrintSpread(const std::string& label, const std::vector<double>& figures,
                        const char* unit, const Goal& goal) {
  Spread spread = SpreadOf(figures);
  const char* space = *unit ? " " : "";
  std::printf("%s: median %.2f%s%s (min %.2f, max %.2f, %zu rounds), %s\n", label.c_str(),
              spread.median, space, unit, spread.min, spread.max, figures.size(),
              goal.Verdict(spread.median).c_str());
  std::fflush(stdout);
  return goal.MetBy(spread.median);
}

// The same for ratios, which have no unit.
inline bool PrintRatios(const std::string& label, const std::vector<double>& ratios,
                        const Goal& goal) {
  return PrintSpread(label, ratios, "", goal);
}

// Prints one measured figure (not a ratio of rounds) with its unit and its goal.
inline bool PrintFigure(const std::string& label, double figure, const char* unit,
                        const Goal& goal) {
  std::printf("%s: %.2f%s%s, %s\n", label.c_str(), figure, *unit ? " " : "", unit,
              goal.Verdict(figure).c_str());
  std::fflush(stdout);
  return goal.MetBy(figure);
}

}  // namespace bench

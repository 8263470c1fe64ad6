// Progress of a long run on standard error: a bar redrawn in place on a
// terminal, a plain line now and then otherwise (logs, pipes).
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>

namespace fenwix::catalog {

// "m:ss" (or "h:mm:ss"), rounded up so that "0:00 left" means done.
std::string FormatDuration(double seconds);

// One line of the terminal bar, at most `columns` characters:
// " 120/480 [#######-------------]  35.2 designs/s  0:10 left"
std::string BarLine(std::size_t done, std::size_t total, double seconds, int columns);

// "fenwix-catalog: 120/480 designs, 35.2 designs/s, 0:10 left"
std::string PlainLine(std::size_t done, std::size_t total, double seconds);

class Progress {
 public:
  // Seconds since some fixed start; a steady clock unless a test gives one.
  using Clock = std::function<double()>;

  struct Style {
    bool terminal = false;
    int columns = 80;
  };
  // How often the output changes: the bar often enough to look alive, the
  // plain lines seldom enough not to flood a log.
  static constexpr double kBarInterval = 0.1;
  static constexpr double kLineInterval = 5.0;

  Progress(std::ostream& out, std::size_t total, Style style, Clock clock = {});

  // One more item done; safe to call from several threads.
  void Advance();
  // Draws the final state (the bar ends with its line); call once.
  void Finish();
  double Seconds() const { return clock_() - start_; }

 private:
  void Draw(double now);

  std::ostream& out_;
  std::size_t total_;
  Style style_;
  Clock clock_;
  double start_;
  double last_draw_;
  std::size_t done_ = 0;
  std::mutex mutex_;
};

// Whether standard error is a terminal, and its width.
Progress::Style StderrStyle();

}  // namespace fenwix::catalog

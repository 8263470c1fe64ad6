/*
 * Reports a run's progress. Progress counts finished items under a mutex and redraws only when
 * enough time has passed since the last draw. On a terminal it redraws the bar from BarLine in
 * place; otherwise it writes a PlainLine to the log. Both lines show the rate and the time left,
 * measured from construction. StderrStyle picks the style and width for standard error, and Finish
 * comes once after the last Advance.
 */
#include "catalog/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace fenwix::catalog {

namespace {

constexpr int kMinBarWidth = 10;
constexpr int kMaxBarWidth = 40;
constexpr int kDefaultColumns = 80;

// Zero elapsed seconds yields a rate of 0 rather than a division by zero.
double Rate(std::size_t done, double seconds) { return seconds > 0 ? static_cast<double>(done) / seconds : 0.0; }

std::string TimeLeft(std::size_t done, std::size_t total, double seconds) {
  if (done >= total) return "0:00 left";
  const double rate = Rate(done, seconds);
  if (done == 0 || rate <= 0) return "-:-- left";
  // Remaining items over the rate: 120 done in 3.4 s is about 35.3/s, so 360 left is about 10.2 s,
  // shown as "0:11 left".
  return FormatDuration(static_cast<double>(total - done) / rate) + " left";
}

// Output longer than 159 characters is cut short by snprintf.
std::string Printf(const char* format, auto... args) {
  char text[160];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

}  // namespace

std::string FormatDuration(double seconds) {
  // Negative input counts as zero, and rounding up makes 0.2 s show as "0:01".
  const long long total = static_cast<long long>(std::ceil(std::max(seconds, 0.0)));
  const long long h = total / 3600, m = total / 60 % 60, s = total % 60;
  return h > 0 ? Printf("%lld:%02lld:%02lld", h, m, s) : Printf("%lld:%02lld", m, s);
}

std::string BarLine(std::size_t done, std::size_t total, double seconds, int columns) {
  const std::string counts = Printf(" %zu/%zu ", done, total);
  const std::string figures =
      Printf("  %.1f designs/s  %s", Rate(done, seconds), TimeLeft(done, total, seconds).c_str());
  // Two columns go to the brackets. A narrow terminal still gets a 10-wide bar, which the resize
  // below trims.
  const int room = columns - static_cast<int>(counts.size() + figures.size()) - 2;
  const int width = std::clamp(room, kMinBarWidth, kMaxBarWidth);
  // An empty total shows a full bar; a width of 20 at 120/480 fills 5.
  const int filled = total == 0 ? width : static_cast<int>(static_cast<double>(width) * done / total);
  std::string line = counts + "[" + std::string(filled, '#') + std::string(width - filled, '-') + "]" + figures;
  if (static_cast<int>(line.size()) > columns && columns > 0) line.resize(columns);
  return line;
}

std::string PlainLine(std::size_t done, std::size_t total, double seconds) {
  return Printf("fenwix-catalog: %zu/%zu designs, %.1f designs/s, %s", done, total, Rate(done, seconds),
                TimeLeft(done, total, seconds).c_str());
}

Progress::Progress(std::ostream& out, std::size_t total, Style style, Clock clock)
    : out_(out), total_(total), style_(style), clock_(std::move(clock)) {
  if (!clock_) {
    clock_ = [] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
  }
  start_ = clock_();
  last_draw_ = start_;
  // Only the bar appears at once; plain lines wait a full interval.
  if (style_.terminal) Draw(start_);
}

void Progress::Advance() {
  const std::lock_guard lock(mutex_);
  ++done_;
  const double now = clock_();
  const double interval = style_.terminal ? kBarInterval : kLineInterval;
  if (now - last_draw_ >= interval) Draw(now);
}

void Progress::Finish() {
  const std::lock_guard lock(mutex_);
  // A plain log gets no closing line: the summary follows.
  if (style_.terminal) {
    Draw(clock_());
    out_ << "\n";
  }
  out_.flush();
}

void Progress::Draw(double now) {
  last_draw_ = now;
  if (style_.terminal) {
    // Back to the line's start, and clear what a longer line left.
    out_ << "\r" << BarLine(done_, total_, now - start_, style_.columns - 1) << "\x1b[K";
  } else {
    out_ << PlainLine(done_, total_, now - start_) << "\n";
  }
  out_.flush();
}

Progress::Style StderrStyle() {
  Progress::Style style;
  style.terminal = ::isatty(STDERR_FILENO) == 1;
  style.columns = kDefaultColumns;
  winsize size{};
  // A width of 0 means unknown, so 80 stays.
  if (style.terminal && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) style.columns = size.ws_col;
  return style;
}

}  // namespace fenwix::catalog

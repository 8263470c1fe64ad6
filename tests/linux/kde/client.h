// What the KDE clients of tests/linux/run share: their PASS and FAIL lines
// and their arguments, designs then "--broken" designs.
#pragma once

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace client {

inline int failures = 0;

inline void Result(bool ok, const QString& name, const QString& detail = {}) {
  if (!ok) ++failures;
  std::printf("%s %s%s\n", ok ? "PASS" : "FAIL", qPrintable(name),
              ok || detail.isEmpty() ? "" : qPrintable(QStringLiteral(": ") + detail));
  std::fflush(stdout);
}

// The designs before "--broken" and those after it, as absolute paths.
struct Designs {
  QStringList shown;
  QStringList broken;
};

inline Designs SplitDesigns(const QStringList& args) {
  Designs designs;
  bool in_broken = false;
  for (const QString& arg : args) {
    if (arg == QLatin1String("--broken")) {
      in_broken = true;
    } else {
      (in_broken ? designs.broken : designs.shown) << QFileInfo(arg).absoluteFilePath();
    }
  }
  return designs;
}

}  // namespace client

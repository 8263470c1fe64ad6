// fenwix-viewer: shows an embroidery design, its facts and thread sequence,
// and steps through the designs of its folder.
//
//   fenwix-viewer [FILE]
#include <QApplication>
#include <QFile>
#include <QStringList>
#include <iostream>

#include "viewerwindow.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName("Fenwix");
  QApplication::setApplicationName("fenwix-viewer");
  QApplication::setApplicationVersion(FENWIX_VERSION);
  // Lets Wayland compositors find the window's icon and name.
  QGuiApplication::setDesktopFileName("fenwix-viewer");

  const QStringList arguments = QApplication::arguments();
  if (arguments.contains("--version")) {
    std::cout << "fenwix-viewer " << FENWIX_VERSION << "\n";
    return 0;
  }
  fenwix::viewer::ViewerWindow window;
  // The file managers pass one path (%f); a design named like an option
  // comes after "--".
  const qsizetype first = arguments.size() > 1 && arguments[1] == "--" ? 2 : 1;
  if (arguments.size() > first) {
    window.OpenDesign(std::filesystem::path(QFile::encodeName(arguments[first]).toStdString()));
  }
  window.show();
  return QApplication::exec();
}

// The design types of the package's MIME definitions, for the KDE plugins' tests.
#pragma once

#include <QString>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace fenwix::kde {

inline std::set<QString> PackageMimeTypes() {
  std::ifstream in(std::filesystem::path(FENWIX_SOURCE_DIR) / "data" / "fenwix-preview.xml");
  std::stringstream text;
  text << in.rdbuf();
  const std::string xml = text.str();
  std::set<QString> types;
  const std::regex type("type=\"(application/x-embroidery-[a-z0-9]+)\"");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), type); it != std::sregex_iterator(); ++it) {
    types.insert(QString::fromStdString((*it)[1]));
  }
  return types;
}

}  // namespace fenwix::kde

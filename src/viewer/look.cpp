/*
 * Converts the viewer's look settings to and from their stored texts and gives the colour the
 * engine draws behind the thread. Each reader takes a known text or else keeps a default:
 * LookFromText falls back to realistic, and BackgroundFromText leaves the given look untouched.
 */
#include "viewer/look.h"

#include <cstdio>

namespace fenwix::viewer {

namespace {

constexpr RgbaColor kWhite{255, 255, 255, 255};
constexpr RgbaColor kBlack{0, 0, 0, 255};

// -1 marks a character that is not a hex digit, which lets the parser reject the text.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

RgbaColor RequestBackground(const ViewerLook& look) {
  switch (look.background) {
    case BackgroundKind::kWhite: return kWhite;
    case BackgroundKind::kBlack: return kBlack;
    // Custom colours are always drawn opaque, whatever alpha the stored colour holds.
    case BackgroundKind::kColor: return {look.color.red, look.color.green, look.color.blue, 255};
    case BackgroundKind::kTransparent: break;
  }
  return kTransparent;
}

std::string LookText(ViewLook look) { return look == ViewLook::kFlat ? "flat" : "realistic"; }

// Any text other than "flat" reads as realistic.
ViewLook LookFromText(std::string_view text) { return text == "flat" ? ViewLook::kFlat : ViewLook::kRealistic; }

std::string BackgroundText(const ViewerLook& look) {
  switch (look.background) {
    case BackgroundKind::kWhite: return "white";
    case BackgroundKind::kBlack: return "black";
    case BackgroundKind::kColor: {
      char text[8];
      std::snprintf(text, sizeof text, "#%02x%02x%02x", look.color.red, look.color.green, look.color.blue);
      return text;
    }
    case BackgroundKind::kTransparent: break;
  }
  return "transparent";
}

void BackgroundFromText(std::string_view text, ViewerLook& look) {
  if (text == "transparent") {
    look.background = BackgroundKind::kTransparent;
  } else if (text == "white") {
    look.background = BackgroundKind::kWhite;
  } else if (text == "black") {
    look.background = BackgroundKind::kBlack;
  } else if (text.size() == 7 && text[0] == '#') {
    int channels[3];
    for (int i = 0; i < 3; ++i) {
      const int high = HexDigit(text[1 + 2 * i]);
      const int low = HexDigit(text[2 + 2 * i]);
      // A bad digit returns before anything is written, so the look keeps its previous background
      // and colour.
      if (high < 0 || low < 0) return;
      channels[i] = high * 16 + low;
    }
    look.background = BackgroundKind::kColor;
    look.color = {static_cast<std::uint8_t>(channels[0]), static_cast<std::uint8_t>(channels[1]),
                  static_cast<std::uint8_t>(channels[2]), 255};
  }
}

}  // namespace fenwix::viewer

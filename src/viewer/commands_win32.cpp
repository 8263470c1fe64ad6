/*
 * Turns the portable command table into Windows menus and accelerators. kIds links each Command to
 * its resource id in both directions, and WindowsKeys and KeyMenuText read the key texts through
 * ParseKey and the named-key table. CreateCommandMenu and CreateCommandKeys both walk kCommands in
 * table order and take ids from CommandId, so a menu entry and its keys always send the same id.
 */
#include "viewer/commands_win32.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "viewer/gdi_win32.h"
#include "viewer/resource.h"

namespace fenwix::viewer {

namespace {

// Sized by kCommands, so a new command needs its row here too; both lookups below are linear
// searches.
constexpr std::array<std::pair<Command, WORD>, kCommands.size()> kIds{{
    {Command::kOpen, ID_FILE_OPEN},
    {Command::kReload, ID_FILE_RELOAD},
    {Command::kOpenLocation, ID_FILE_LOCATION},
    {Command::kCopyPicture, ID_FILE_COPY},
    {Command::kSavePicture, ID_FILE_SAVE_PNG},
    {Command::kPrint, ID_FILE_PRINT},
    {Command::kPrintRealSize, ID_FILE_PRINT_REAL},
    {Command::kQuit, ID_FILE_EXIT},
    {Command::kZoomIn, ID_VIEW_ZOOM_IN},
    {Command::kZoomOut, ID_VIEW_ZOOM_OUT},
    {Command::kFit, ID_VIEW_FIT},
    {Command::kRealSize, ID_VIEW_REAL_SIZE},
    {Command::kPanLeft, ID_VIEW_LEFT},
    {Command::kPanRight, ID_VIEW_RIGHT},
    {Command::kPanUp, ID_VIEW_UP},
    {Command::kPanDown, ID_VIEW_DOWN},
    {Command::kRealisticLook, ID_VIEW_REALISTIC},
    {Command::kBackgroundTransparent, ID_VIEW_BACKGROUND_TRANSPARENT},
    {Command::kBackgroundWhite, ID_VIEW_BACKGROUND_WHITE},
    {Command::kBackgroundBlack, ID_VIEW_BACKGROUND_BLACK},
    {Command::kBackground, ID_VIEW_BACKGROUND_COLOR},
    {Command::kNext, ID_GO_NEXT},
    {Command::kPrevious, ID_GO_PREVIOUS},
    {Command::kPlayPause, ID_PLAY_TOGGLE},
    {Command::kPlayStart, ID_PLAY_START},
    {Command::kPlayEnd, ID_PLAY_END},
    {Command::kStitchBack, ID_PLAY_STITCH_BACK},
    {Command::kStitchForward, ID_PLAY_STITCH_FORWARD},
    {Command::kBlockBack, ID_PLAY_BLOCK_BACK},
    {Command::kBlockForward, ID_PLAY_BLOCK_FORWARD},
}};

struct NamedKey {
  std::string_view name;
  WORD key;
  std::wstring_view menu_text;  // empty: the name itself
};
// Both "Return" and "Enter" give VK_RETURN, and either shows as "Enter" in a menu; a name not
// listed here gets no named key.
constexpr NamedKey kNamedKeys[] = {
    {"PgDown", VK_NEXT, L"Page Down"}, {"PgUp", VK_PRIOR, L"Page Up"}, {"Home", VK_HOME, {}},
    {"End", VK_END, {}},               {"Left", VK_LEFT, {}},         {"Right", VK_RIGHT, {}},
    {"Up", VK_UP, {}},                 {"Down", VK_DOWN, {}},         {"Space", VK_SPACE, {}},
    {"Ins", VK_INSERT, L"Insert"},     {"Del", VK_DELETE, L"Delete"}, {"Esc", VK_ESCAPE, {}},
    {"Tab", VK_TAB, {}},               {"Return", VK_RETURN, L"Enter"}, {"Enter", VK_RETURN, {}},
    {"Backspace", VK_BACK, {}},
};
// F1 to F24: "F0" or "F25" yields no key.
constexpr int kFunctionKeys = 24;

}  // namespace

WORD CommandId(Command command) {
  for (const auto& [each, id] : kIds) {
    if (each == command) return id;
  }
  // 0 means the command has no row.
  return 0;
}

std::optional<Command> CommandOfId(WORD id) {
  for (const auto& [command, each] : kIds) {
    if (each == id) return command;
  }
  return std::nullopt;
}

// One key text can give several accelerator entries: "Ctrl+1" gives the main-row 1 and VK_NUMPAD1,
// both with FVIRTKEY|FCONTROL. An unknown longer name gives an empty vector.
std::vector<ACCEL> WindowsKeys(std::string_view text, WORD id) {
  const KeyChord chord = ParseKey(text);
  BYTE modifiers = FVIRTKEY | (chord.ctrl ? FCONTROL : 0) | (chord.shift ? FSHIFT : 0) | (chord.alt ? FALT : 0);
  std::vector<ACCEL> keys;
  const auto add = [&](WORD key, BYTE more) { keys.push_back({static_cast<BYTE>(modifiers | more), key, id}); };
  const std::string_view key = chord.key;
  for (const NamedKey& named : kNamedKeys) {
    if (named.name == key) add(named.key, 0);
  }
  // Only "F" followed by digits alone: "F5" makes number 5 and the key VK_F1 + 4.
  if (key.size() >= 2 && key[0] == 'F' && key.find_first_not_of("0123456789", 1) == std::string_view::npos) {
    const int number = std::stoi(std::string(key.substr(1)));
    if (number >= 1 && number <= kFunctionKeys) add(static_cast<WORD>(VK_F1 + number - 1), 0);
  }
  if (key.size() != 1) return keys;
  const char c = key[0];
  // Letters and digits alone; a digit also adds its numeric keypad key.
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
    // Virtual keys name letters and digits by their upper-case character.
    add(static_cast<WORD>(c), 0);
    if (c >= '0' && c <= '9') add(static_cast<WORD>(VK_NUMPAD0 + (c - '0')), 0);
    return keys;
  }
  // Lower case takes the same virtual key as upper case, without Shift.
  if (c >= 'a' && c <= 'z') {
    add(static_cast<WORD>(c - 'a' + 'A'), 0);
    return keys;
  }
  // Punctuation: wherever this keyboard has it, with the Shift it needs.
  const SHORT scan = ::VkKeyScanW(static_cast<wchar_t>(c));
  if (scan != -1) {
    const BYTE needs = static_cast<BYTE>(((scan & 0x100) ? FSHIFT : 0) | ((scan & 0x200) ? FCONTROL : 0) |
                                         ((scan & 0x400) ? FALT : 0));
    add(static_cast<WORD>(scan & 0xFF), needs);
  }
  // The keypad operator keys need no Shift, so "+" and "-" also work from the keypad.
  if (c == '+') add(VK_ADD, 0);
  if (c == '-') add(VK_SUBTRACT, 0);
  if (c == '*') add(VK_MULTIPLY, 0);
  if (c == '/') add(VK_DIVIDE, 0);
  return keys;
}

// "PgDown" shows as "Page Down"; a name without menu text, such as "Ctrl+O", shows as written.
std::wstring KeyMenuText(std::string_view text) {
  const KeyChord chord = ParseKey(text);
  std::wstring shown = std::wstring(chord.ctrl ? L"Ctrl+" : L"") + (chord.shift ? L"Shift+" : L"") +
                       (chord.alt ? L"Alt+" : L"");
  for (const NamedKey& named : kNamedKeys) {
    if (named.name == chord.key && !named.menu_text.empty()) return shown + std::wstring(named.menu_text);
  }
  return shown + Wide(std::string(chord.key));
}

HMENU CreateCommandMenu() {
  const HMENU bar = ::CreateMenu();
  std::map<Menu, HMENU> menus;
  // The Background popup is made here but never put on the bar; it goes into the View menu below.
  for (const Menu menu : {Menu::kFile, Menu::kView, Menu::kBackground, Menu::kGo, Menu::kSewingOrder}) {
    menus[menu] = ::CreatePopupMenu();
  }
  for (const Menu menu : {Menu::kFile, Menu::kView, Menu::kGo, Menu::kSewingOrder}) {
    ::AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(menus[menu]), Wide(std::string(MenuTitle(menu))).c_str());
  }
  bool background_placed = false;
  for (const CommandEntry& entry : kCommands) {
    if (entry.menu == Menu::kNone) continue;
    const HMENU menu = menus[entry.menu];
    // Inserted just before the first Background entry, so it lands after whatever View entries
    // precede it in the table (Realistic).
    if (entry.menu == Menu::kBackground && !background_placed) {
      // The submenu sits in the View menu where its first entry comes.
      ::AppendMenuW(menus[Menu::kView], MF_POPUP, reinterpret_cast<UINT_PTR>(menu),
                    Wide(std::string(MenuTitle(Menu::kBackground))).c_str());
      background_placed = true;
    }
    if (entry.separator_before) ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    std::wstring text = Wide(std::string(entry.text));
    // Only the first key of an entry is shown after a tab, the form Windows aligns to the right in
    // a menu.
    if (!entry.keys[0].empty()) text += L"\t" + KeyMenuText(entry.keys[0]);
    ::AppendMenuW(menu, MF_STRING, CommandId(entry.command), text.c_str());
  }
  return bar;
}

HACCEL CreateCommandKeys() {
  std::vector<ACCEL> all;
  // Entries without a menu (the pan keys) still get their keys here, so they work only through
  // this table.
  for (const CommandEntry& entry : kCommands) {
    for (const std::string_view key : entry.keys) {
      if (key.empty()) continue;
      const std::vector<ACCEL> keys = WindowsKeys(key, CommandId(entry.command));
      all.insert(all.end(), keys.begin(), keys.end());
    }
  }
  return ::CreateAcceleratorTableW(all.data(), static_cast<int>(all.size()));
}

}  // namespace fenwix::viewer

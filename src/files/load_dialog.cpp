// SPDX-License-Identifier: GPL-2.0-or-later
#include "files/load_dialog.h"

#include <cstring>

#include "files/paths.h"
#include "graphics/text.h"
#include "graphics/vga_draw.h"
#include "machine/dos_memory.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "pc/pc.h"
#include "shell/startup.h"
#include "ui/check_box.h"
#include "ui/list_box.h"
#include "ui/popup.h"
#include "ui/text_edit.h"
#include "ui/value_box.h"
#include "ui/widget.h"

namespace {

constexpr uint8_t TEXT_COLOUR = 0;
constexpr uint8_t VALUE_COLOUR = 1;
constexpr uint8_t FIELD_CHARACTERS = 20;
constexpr uint8_t LIST_COLUMNS = 13;
constexpr uint8_t LIST_ROWS = 7;
constexpr uint8_t SORT_ORDERS = 3;
constexpr const char* SORT_LABELS[SORT_ORDERS] = {"Name", "Ext", "None"};

enum class Ending : uint8_t { None, Chosen, Cancelled };

struct LoadDialog {
  DirectoryListing* listing;
  char directory[PATH_BUFFER];
  char fallback[PATH_BUFFER];
  char name[PATH_BUFFER];
  const char* filter;
  bool filterOn;
  uint8_t sortOrder;
  PopupWindow window;
  ValueBox directoryBox, nameBox;
  WidgetRect ok, cancel;
  CheckBox sortBoxes[SORT_ORDERS];
  ListBox list;
  bool listingDue;
  Ending ending;
};

const ListingEntry& selectedEntry(const LoadDialog& d) { return d.listing->entries[d.list.selected]; }

bool isFile(const ListingEntry& e) { return e.attribute != ENTRY_DIRECTORY && e.attribute != ENTRY_DRIVE; }

void copyText(char* to, const char* from) {
  size_t length = strnlen(from, PATH_BUFFER - 1);
  std::memcpy(to, from, length);
  to[length] = 0;
}

void showName(LoadDialog& d, const char* name) {
  copyText(d.name, name);
  setFastValueText(d.nameBox, VALUE_COLOUR, COLOUR_BLACK, "%s", d.name);
}

// The file name field follows the selection: a file's name, nothing for a directory or drive.
void showSelectedName(LoadDialog& d) {
  const ListingEntry& e = selectedEntry(d);
  showName(d, isFile(e) ? e.name : "");
}

// The directory asked for, or else the one listed before, or else the program's own. False when
// not one of them can be entered any more (their drive or host directory is gone).
bool buildListing(LoadDialog& d) {
  if (buildDirectoryListing(*d.listing, d.directory, d.filter, d.filterOn, d.sortOrder)) return true;
  copyText(d.directory, d.fallback);
  if (buildDirectoryListing(*d.listing, d.directory, d.filter, d.filterOn, d.sortOrder)) return true;
  copyText(d.directory, loadDirectory);
  return buildDirectoryListing(*d.listing, d.directory, d.filter, d.filterOn, d.sortOrder);
}

void showListing(LoadDialog& d) {
  d.listingDue = false;
  if (!buildListing(d)) {
    d.ending = Ending::Cancelled;
    return;
  }
  const WidgetRect& f = d.nameBox.rect;
  initListBox(d.list, f.x1, f.y2 + 8, LIST_COLUMNS, LIST_ROWS, d.listing->entries[0].name,
              d.listing->entryCount, sizeof(ListingEntry), 0);
  setFastValueText(d.directoryBox, VALUE_COLOUR, COLOUR_BLACK, "%s", d.directory);
  showName(d, "");
}

void layOut(LoadDialog& d) {
  PopupWindow& w = d.window;
  printCentered(w.x1, w.x2, w.y1 + 10, TEXT_COLOUR, TRANSPARENT_BACKGROUND, "Load:");
  initFastValueBox(d.directoryBox, w.x1 + 10, w.y1 + 30, FIELD_CHARACTERS, VALUE_COLOUR, "%s", d.directory);
  initFastValueBox(d.nameBox, w.x1 + 10, d.directoryBox.rect.y2 + 5, FIELD_CHARACTERS, VALUE_COLOUR, "%s", "");
  uint16_t quarter = (w.x2 - w.x1) / 4;
  labelBox(d.ok, w.x1 + quarter - 32, w.y2 - 38, 6, "Ok");
  labelBox(d.cancel, w.x2 - quarter - 32, w.y2 - 38, 6, "Cancel");

  const WidgetRect& f = d.nameBox.rect;
  printAt(f.x1 + 139, f.y2 + 10, TEXT_COLOUR, TRANSPARENT_BACKGROUND, "Sort");
  printAt(f.x1 + 139, f.y2 + 26, TEXT_COLOUR, TRANSPARENT_BACKGROUND, "by:");
  for (uint8_t i = 0; i < SORT_ORDERS; ++i) {
    uint16_t row = f.y2 + 50 + 20 * i;
    initCheckBox(d.sortBoxes[i], f.x1 + 134, row, i == d.sortOrder ? 1 : 0);
    printAt(f.x1 + 144, row, TEXT_COLOUR, TRANSPARENT_BACKGROUND, "%s", SORT_LABELS[i]);
  }
}

// Enter on a directory or drive opens it; on a file it ends the dialog with that file.
void accept(LoadDialog& d) {
  const ListingEntry& e = selectedEntry(d);
  if (isFile(e)) {
    showName(d, e.name);
    d.ending = Ending::Chosen;
    return;
  }
  copyText(d.fallback, d.directory);
  copyText(d.directory, e.name);
  d.listingDue = true;
}

// The entry that agrees best with the typed name, the first of equal scores. A name that agrees
// with no entry is not taken as typed, since only a listed file can be opened: the field is
// emptied so the user sees that nothing matched.
void selectBestMatch(LoadDialog& d) {
  toLowerString(d.name);
  uint16_t best = 0;
  uint32_t bestScore = 0;
  for (uint16_t i = 0; i < d.listing->entryCount; ++i) {
    uint32_t score = matchScore(d.name, d.listing->entries[i].name);
    if (score > bestScore) {
      best = i;
      bestScore = score;
    }
  }
  setListSelection(d.list, best);
  showName(d, bestScore ? d.listing->entries[best].name : "");
}

// One press: the sort boxes, the two fields, the buttons and the list. True when it asks to accept.
bool takePress(LoadDialog& d, bool& moved) {
  for (uint8_t i = 0; i < SORT_ORDERS; ++i) {
    if (!checkBoxClicked(d.sortBoxes[i])) continue;
    setChecked(d.sortBoxes[d.sortOrder], 0);
    setChecked(d.sortBoxes[i], 1);
    d.sortOrder = i;
    d.listingDue = true;
  }
  if (widgetClicked(d.directoryBox.rect)) {
    copyText(d.fallback, d.directory);
    editText(d.directoryBox, d.directory, PATH_BUFFER);
    d.listingDue = true;
    return false;
  }
  if (d.listingDue) return false;
  bool acceptAsked = false;
  if (widgetClicked(d.nameBox.rect)) {
    editText(d.nameBox, d.name, PATH_BUFFER);
    selectBestMatch(d);
  }
  if (widgetClicked(d.ok)) acceptAsked = true;
  if (widgetClicked(d.cancel)) d.ending = Ending::Cancelled;
  switch (listClicked(d.list)) {
  case LIST_CHOSEN: acceptAsked = true; break;
  case LIST_MOVED: moved = true; break;
  }
  return acceptAsked;
}

// One key: a letter jumps to the first directory or file that starts with it, then the list
// takes the key. True when it asks to accept.
bool takeKey(LoadDialog& d, bool& moved) {
  if (lastKeyChar == KEY_ESC) {
    d.ending = Ending::Cancelled;
    return false;
  }
  uint16_t named = d.listing->directoryCount + d.listing->fileCount;
  for (uint16_t i = 0; lastKeyChar != 0 && i < named; ++i) {
    if (static_cast<uint8_t>(d.listing->entries[i].name[0]) != lastKeyChar) continue;
    setListSelection(d.list, i);
    showSelectedName(d);
    break;
  }
  switch (listKey(d.list)) {
  case LIST_CHOSEN: return true;
  case LIST_MOVED: moved = true; break;
  }
  return false;
}

void runDialog(LoadDialog& d) {
  d.listingDue = true;
  while (d.ending == Ending::None) {
    if (d.listingDue) {
      showListing(d);
      continue;
    }
    if (closeRequested()) {
      d.ending = Ending::Cancelled;
      break;
    }
    bool moved = false, acceptAsked = false;
    if (takePressed()) acceptAsked = takePress(d, moved);
    if (d.ending != Ending::None || d.listingDue) continue;
    if (keyAvailable()) {
      readKey();
      acceptAsked = takeKey(d, moved) || acceptAsked;
    }
    if (d.ending != Ending::None) break;
    if (moved) showSelectedName(d);
    if (acceptAsked) accept(d);
  }
}

} // namespace

bool openLoadDialog(char* path, const char* initialDirectory, const char* filter, bool filterOn,
                    uint8_t sortOrder) {
  LoadDialog d{};
  copyText(d.directory, initialDirectory);
  if (d.directory[0] == 0) getCurrentDirectory(d.directory);
  toLowerString(d.directory);
  copyText(d.fallback, loadDirectory);
  d.filter = filter;
  d.filterOn = filterOn;
  d.sortOrder = sortOrder < SORT_ORDERS ? sortOrder : SORT_BY_NAME;

  FarPointer block = dosAllocate(sizeof(DirectoryListing));
  if (block.isNull()) return false;
  d.listing = reinterpret_cast<DirectoryListing*>(farToHost(block));

  openPopup(d.window, 223, screenToRow(97), 417, screenToRow(351));
  // Without its saved screen the dialog would stay drawn over the screen beneath for good.
  if (d.window.buffer.isNull()) {
    dosFree(block);
    return false;
  }
  layOut(d);
  runDialog(d);
  closePopup(d.window);

  bool chosen = d.ending == Ending::Chosen;
  if (chosen) chosen = buildPath(path, d.directory, d.name, "", false);
  dosFree(block);
  return chosen;
}

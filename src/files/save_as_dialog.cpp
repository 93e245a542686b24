// SPDX-License-Identifier: GPL-2.0-or-later
#include "files/save_as_dialog.h"

#include <cstring>

#include "files/paths.h"
#include "graphics/text.h"
#include "graphics/vga_draw.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "pc/pc.h"
#include "ui/popup.h"
#include "ui/text_edit.h"
#include "ui/value_box.h"
#include "ui/widget.h"

namespace {

constexpr uint8_t TEXT_COLOUR = 0;
constexpr uint8_t VALUE_COLOUR = 1;
constexpr uint8_t FIELD_CHARACTERS = 20;
constexpr size_t PROPOSED_NAME_LENGTH = 8;

enum class Ending : uint8_t { None, Ok, Cancel };

void copyText(char* to, const char* from) {
  size_t length = strnlen(from, PATH_BUFFER - 1);
  std::memcpy(to, from, length);
  to[length] = 0;
}

// A DOS file name from a group name: lower case, at most 8 characters, blanks as "_".
void proposeName(char* name) {
  toLowerString(name);
  if (std::strlen(name) > PROPOSED_NAME_LENGTH) name[PROPOSED_NAME_LENGTH] = 0;
  for (char* c = name; *c; ++c)
    if (*c == ' ') *c = '_';
}

Ending runDialog(ValueBox& directoryBox, ValueBox& nameBox, const Button& ok, const Button& cancel,
                 char* directory, char* name) {
  for (;;) {
    if (closeRequested()) return Ending::Cancel;
    uint16_t pressFlag = takePressed();
    if (pressFlag) {
      if (widgetClicked(directoryBox.rect)) editText(directoryBox, directory, PATH_BUFFER);
      else if (widgetClicked(nameBox.rect)) editText(nameBox, name, PATH_BUFFER);
      clearClickFlags();
    }
    uint8_t keyFlag = keyAvailable();
    if (keyFlag) {
      readKey();
      if (lastKeyChar == KEY_ENTER) return Ending::Ok;
      if (lastKeyChar == KEY_ESC) return Ending::Cancel;
    }
    if (isActivated(ok, keyFlag, pressFlag)) return Ending::Ok;
    if (isActivated(cancel, keyFlag, pressFlag)) return Ending::Cancel;
  }
}

} // namespace

bool openSaveAsDialog(char* path, const char* proposedName, const char* initialDirectory, const char* extension) {
  char directory[PATH_BUFFER], name[PATH_BUFFER];
  copyText(directory, initialDirectory);
  copyText(name, proposedName);
  if (directory[0] == 0) getCurrentDirectory(directory);
  toLowerString(directory);
  proposeName(name);

  PopupWindow window;
  openPopup(window, 200, screenToRow(156), 440, screenToRow(292));
  Ending ending = Ending::Cancel;
  // Without its saved screen the dialog would stay drawn over the screen beneath for good.
  if (!window.buffer.isNull()) {
    printCentered(window.x1, window.x2, window.y1 + 15, TEXT_COLOUR, TRANSPARENT_BACKGROUND, "Save As:");
    ValueBox directoryBox, nameBox;
    initValueBox(directoryBox, window.x1 + 25, window.y1 + 40, FIELD_CHARACTERS, VALUE_COLOUR, "%s", directory);
    initValueBox(nameBox, window.x1 + 25, directoryBox.rect.y2 + 5, FIELD_CHARACTERS, VALUE_COLOUR, "%s", name);
    uint16_t quarter = (window.x2 - window.x1) / 4;
    Button ok, cancel;
    initButton(ok, window.x1 + quarter - 32, window.y2 - 40, 6, 0, "Ok");
    initButton(cancel, window.x2 - quarter - 32, window.y2 - 40, 6, 0, "Cancel");

    // With no name to propose, the user is asked for one at once.
    if (name[0] == 0) editText(nameBox, name, PATH_BUFFER);
    ending = runDialog(directoryBox, nameBox, ok, cancel, directory, name);
    closePopup(window);
  }

  buildPath(path, directory, name, extension, true);
  return ending == Ending::Ok;
}

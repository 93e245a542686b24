// SPDX-License-Identifier: GPL-2.0-or-later
// The widget base: the rectangle every boxed widget starts with, raised and sunken 3-D panels,
// the hit test against the last mouse press, centred captions, label boxes and push buttons.
//
// The toolkit is passive and keeps no list of widgets: a dialog polls the keyboard and the mouse
// once per pass of its loop and asks each of its widgets whether that input was meant for it.
#pragma once
#include <cstdint>

// The leading record of every boxed widget. The inner area is the rectangle shrunk by the bevel
// on every side.
struct WidgetRect {
  uint16_t x1, y1; // top-left corner: pixel column, VRAM row
  uint16_t x2, y2; // bottom-right corner, inclusive
  int16_t innerHeight; // y2 - y1 - 2 x bevel
  int16_t innerWidth;  // x2 - x1 - 2 x bevel
  uint8_t bevel;
};

// A push button. hotkey is the lower-case form of the caption letter that activates it from the
// keyboard; 0 means the button has no hotkey.
struct Button {
  WidgetRect rect;
  uint8_t hotkey;
};

// Colour roles of the panels.
constexpr uint8_t COLOUR_BLACK = 0;
constexpr uint8_t COLOUR_LIGHT_BLUE = 1;
constexpr uint8_t COLOUR_LIGHT_GREY = 7;
constexpr uint8_t COLOUR_DARK_GREY = 8;
constexpr uint8_t COLOUR_WHITE = 15;

void setRect(WidgetRect& rect, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t bevel);
void drawRaised(const WidgetRect& rect);
void drawSunken(const WidgetRect& rect);
void raisedBox(WidgetRect& rect, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t bevel);
void sunkenBox(WidgetRect& rect, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t bevel);
// The whole rectangle, bevel included, in black.
void clearRect(const WidgetRect& rect);

// True when the last mouse press lay in the inner area, its border pixels included.
bool widgetClicked(const WidgetRect& rect);

// The formatted text centred in the inner width, its 16 rows centred on the middle row; a text
// wider than the inner width is not drawn at all.
void drawCaption(const WidgetRect& rect, uint8_t fg, uint8_t bg, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The same for a text that is shown as it stands, never read as a format.
void drawCaptionText(const WidgetRect& rect, uint8_t fg, uint8_t bg, const char* text);

// A raised box with a bevel of 1 and one black glyph in its middle: the arrows of scroll bars
// and spin boxes.
void arrowButton(WidgetRect& button, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t glyph);

// A raised box for n characters, 30 rows high (25 for the small one), with a black caption.
void labelBox(WidgetRect& rect, uint16_t x, uint16_t y, uint8_t n, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void smallLabelBox(WidgetRect& rect, uint16_t x, uint16_t y, uint8_t n, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// A label box whose caption character number hotkeyIndex is underlined and becomes the hotkey.
void initButton(Button& button, uint16_t x, uint16_t y, uint8_t n, uint8_t hotkeyIndex,
                const char* format, ...) __attribute__((format(printf, 6, 7)));

// True when this poll's key (keyFlag set) is the widget's hotkey, or else when this poll saw a
// mouse press (pressFlag set) inside the widget.
bool isActivated(const WidgetRect& rect, uint8_t hotkey, uint8_t keyFlag, uint16_t pressFlag);

// Any widget that keeps a hotkey right after its rectangle: buttons and value boxes.
template <typename HotkeyWidget>
bool isActivated(const HotkeyWidget& widget, uint8_t keyFlag, uint16_t pressFlag) {
  return isActivated(widget.rect, widget.hotkey, keyFlag, pressFlag);
}

#include "ui/Looks.h"

#include <QStyleFactory>

namespace orodorev::ui {
namespace {

struct Colours {
  QColor window, base, text, button, highlight, ribbon;
};

Colours coloursOf(int id) {
  switch (id) {
    case 210: return {"#d4d0c8", "#ffffff", "#000000", "#d4d0c8", "#0a246a", "#d4d0c8"};
    case 211: return {"#f0eee8", "#ffffff", "#000000", "#e8e6df", "#316ac5", "#f7f6f3"};
    case 212: return {"#ece9d8", "#ffffff", "#000000", "#f4f3ee", "#316ac5", "#e3e0cf"};
    case 213: return {"#e3effe", "#ffffff", "#000000", "#d7e6fb", "#3169c6", "#c4daf9"};
    case 214: return {"#eeede5", "#ffffff", "#000000", "#f5f4ee", "#3399ff", "#e4e2d5"};
    case 216: return {"#3c3c3c", "#262626", "#f0f0f0", "#4a4a4a", "#e09a2a", "#535353"};
    case 217: return {"#e9ecf1", "#ffffff", "#000000", "#e2e5eb", "#6b7d98", "#d9dde5"};
    case 218: return {"#d9ecef", "#ffffff", "#000000", "#cfe7ea", "#3a8c99", "#bfe0e5"};
    default: return {"#dce7f5", "#ffffff", "#000000", "#e4edf8", "#3d7ebf", "#c9dbf2"};
  }
}

}  // namespace

const std::vector<Look>& looks() {
  static const std::vector<Look> all = {
      {210, "Windows 2000", "Windows"},
      {211, "Office XP", "Fusion"},
      {212, "Windows XP", "Windows"},
      {213, "Office 2003", "Fusion"},
      {214, "Visual Studio 2005", "Fusion"},
      {215, "Office 2007 (Blue Style)", "Fusion"},
      {216, "Office 2007 (Black Style)", "Fusion"},
      {217, "Office 2007 (Silver Style)", "Fusion"},
      {218, "Office 2007 (Aqua Style)", "Fusion"},
  };
  return all;
}

const Look& lookOf(int id) {
  for (const Look& look : looks())
    if (look.id == id) return look;
  return looks()[kDefaultLook - kFirstLook];
}

QPalette paletteOf(int id) {
  Colours c = coloursOf(id);
  QPalette palette(c.button, c.window);
  palette.setColor(QPalette::Window, c.window);
  palette.setColor(QPalette::WindowText, c.text);
  palette.setColor(QPalette::Base, c.base);
  palette.setColor(QPalette::AlternateBase, c.window);
  palette.setColor(QPalette::Text, c.text);
  palette.setColor(QPalette::Button, c.button);
  palette.setColor(QPalette::ButtonText, c.text);
  palette.setColor(QPalette::ToolTipBase, c.base);
  palette.setColor(QPalette::ToolTipText, c.text);
  palette.setColor(QPalette::Highlight, c.highlight);
  palette.setColor(QPalette::HighlightedText, QColor("#ffffff"));
  palette.setColor(QPalette::Link, id == 216 ? QColor("#8cb4ff") : QColor("#0645ad"));
  palette.setColor(QPalette::PlaceholderText, id == 216 ? QColor("#a0a0a0") : QColor("#808080"));
  QColor disabledText = id == 216 ? QColor("#808080") : QColor("#a0a0a0");
  palette.setColor(QPalette::Disabled, QPalette::Text, disabledText);
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
  palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
  return palette;
}

QColor ribbonColourOf(int id) { return coloursOf(id).ribbon; }

}  // namespace orodorev::ui

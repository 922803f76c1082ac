#pragma once
// The application looks, commands 210 to 218: a widget style and a palette each.

#include <QPalette>
#include <QString>
#include <vector>

namespace orodorev::ui {

constexpr int kFirstLook = 210;
constexpr int kLastLook = 218;
constexpr int kDefaultLook = 215;

struct Look {
  int id;
  const char* name;       // the command's text
  const char* styleName;  // a QStyle key
};

const std::vector<Look>& looks();

// An id outside 210..218 gets the default look's colours, as the other Office 2007
// looks do.
const Look& lookOf(int id);
QPalette paletteOf(int id);
// The colour of the ribbon's panel row in a look.
QColor ribbonColourOf(int id);

}  // namespace orodorev::ui

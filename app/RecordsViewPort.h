#pragma once
// The records view as the workers see it: the records list, the definition box, the
// page label and the two paging buttons.

#include <string>
#include <vector>

namespace orodorev {

class RecordsViewPort {
 public:
  virtual ~RecordsViewPort() = default;
  virtual void deleteAllItems() = 0;
  virtual void insertItem(int index, const std::string& text) = 0;
  virtual void setSubItem(int index, int subItem, const std::string& text) = 0;
  // One whole list row: texts[0] is the item's text, texts[k] sub-item k. The same
  // as insertItem followed by setSubItem for every further text, which is what this
  // version does; a view that can take a row at once does better.
  virtual void insertRow(int index, const std::vector<std::string>& texts) {
    insertItem(index, texts.empty() ? std::string() : texts.front());
    for (size_t k = 1; k < texts.size(); ++k) setSubItem(index, static_cast<int>(k), texts[k]);
  }
  // insertRow for texts the caller no longer needs: a view that keeps the texts takes
  // them over instead of copying them.
  virtual void takeRow(int index, std::vector<std::string>&& texts) {
    insertRow(index, static_cast<const std::vector<std::string>&>(texts));
  }
  // How the record behind a list row was found, for rows that are not live ones
  // ("ghost", "carved", ...); a view that cannot mark rows ignores it.
  virtual void setRowOrigin(int /*index*/, const std::string& /*origin*/) {}
  // Why a row is marked, where its mark alone does not say it: the failing page of a
  // "damaged" row and its faults. A view that cannot mark rows ignores it.
  virtual void setRowNote(int /*index*/, const std::string& /*note*/) {}
  virtual void deleteItem(int index) = 0;
  virtual int itemCount() const = 0;
  virtual void insertColumn(int index, const std::string& header) = 0;
  virtual void deleteColumn(int index) = 0;
  virtual void setDefinitionText(const std::string& text) = 0;
  virtual void setPageLabel(const std::string& text) = 0;
  virtual void showList(bool visible) = 0;
  virtual void showDefinition(bool visible) = 0;
  virtual void showPageLabel(bool visible) = 0;
  virtual void showButtons(bool visible) = 0;
  virtual void enablePrevious(bool enabled) = 0;
  virtual void enableNext(bool enabled) = 0;
  virtual void repaint() = 0;
};

}  // namespace orodorev

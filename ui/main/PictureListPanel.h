#pragma once
// The picture list panel ("Bilderliste anzeigen"): the files of the folder list, several of them
// selectable, with the buttons that open, refresh, remove, delete and mark entries.
#include <QWidget>
#include <functional>
#include <vector>

class QListWidget;

namespace kv {
class TFileList;
}

namespace kv::ui {

class TPictureListPanel : public QWidget {
  Q_OBJECT
 public:
  explicit TPictureListPanel(QWidget* parent = nullptr);
  // Shows the list's file names with the current entry selected.
  void Fill(const TFileList& list);
  QListWidget* List() const { return list_; }
  std::vector<int> Selected() const;
  void Select(const std::vector<int>& rows);

 signals:
  void closeRequested();                      // "zurück"
  void openRequested(int row);                // "Bild öffnen", double click
  void refreshRequested();                    // "Liste aktualisieren"
  void removeRequested(bool toTrash);         // "aus Liste entfernen", "löschen ( ! )"
  void markRequested(bool edited);            // "_kv .*  markieren", "andere  markieren"

 private:
  QListWidget* list_ = nullptr;
};

}  // namespace kv::ui

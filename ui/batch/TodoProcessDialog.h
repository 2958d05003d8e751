#pragma once
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kv::ui {

// "Bilder bearbeiten": the progress of a running batch, the time left, and "Abbrechen". The batch
// dialog feeds it; it only shows and asks for the cancel.
class TTodoProcessDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TTodoProcessDlg(QWidget* parent = nullptr);

  void Begin(int jobs);
  // After each job: `done` of `total`, the job just finished and the seconds left (negative: unknown).
  void Advance(int done, int total, const QString& current, double secondsLeft);
  // The run has ended: the window closes itself shortly after.
  void End();
  bool Running() const { return running_; }
  QPushButton* CancelButton() const { return cancel_; }
  QProgressBar* Progress() const { return progress_; }
  QString TimeLeftText() const;

 signals:
  void cancelRequested();

 protected:
  void reject() override;  // Escape and the close box act as "Abbrechen"

 private:
  QLabel* current_ = nullptr;
  QLabel* timeLeft_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool running_ = false;
};

}  // namespace kv::ui

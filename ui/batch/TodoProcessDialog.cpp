/*
 * Progress window for a batch run, fed by the batch dialog through Begin, then Advance after each
 * job, then End. running_ decides what closing means. While it is set, Escape, the close box and
 * the button only retitle the window, disable the button and emit cancelRequested. After End a
 * short timer closes the window.
 */
#include "ui/batch/TodoProcessDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace kv::ui {

TTodoProcessDlg::TTodoProcessDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Bilder bearbeiten"));
  auto* layout = new QVBoxLayout(this);
  current_ = new QLabel;
  current_->setMinimumWidth(360);
  layout->addWidget(current_);
  progress_ = new QProgressBar;
  progress_->setTextVisible(true);
  layout->addWidget(progress_);
  timeLeft_ = new QLabel;
  layout->addWidget(timeLeft_);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  cancel_ = new QPushButton(QStringLiteral("Abbrechen"));
  row->addWidget(cancel_);
  layout->addLayout(row);
  // The button goes through reject, so it behaves like Escape and the close box.
  connect(cancel_, &QPushButton::clicked, this, &TTodoProcessDlg::reject);
}

void TTodoProcessDlg::Begin(int jobs) {
  running_ = true;
  setWindowTitle(QStringLiteral("Bilder bearbeiten"));
  // One step more than the jobs, so even with every job done the bar stays just below full.
  progress_->setRange(0, jobs + 1);
  progress_->setValue(0);
  progress_->setVisible(true);
  current_->setText(jobs == 1 ? QStringLiteral("1 Bild wird bearbeitet")
                              : QStringLiteral("%1 Bilder werden bearbeitet").arg(jobs));
  timeLeft_->setText(QStringLiteral("verbleibende Zeit: wird ermittelt"));
}

void TTodoProcessDlg::Advance(int done, int total, const QString& current, double secondsLeft) {
  // Kept within the bar's range.
  progress_->setValue(std::min(done, progress_->maximum()));
  current_->setText(QStringLiteral("%1 von %2: %3").arg(done).arg(total).arg(current));
  if (secondsLeft < 0) {
    timeLeft_->setText(QStringLiteral("verbleibende Zeit: wird ermittelt"));
  } else {
    // Rounded to whole seconds and shown as minutes:seconds; for example, 125.4 s gives 2:05.
    const long s = std::lround(secondsLeft);
    timeLeft_->setText(QStringLiteral("verbleibende Zeit: ca. %1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0')));
  }
}

QString TTodoProcessDlg::TimeLeftText() const { return timeLeft_->text(); }

void TTodoProcessDlg::End() {
  running_ = false;
  // Calls the base reject directly, bypassing the override's cancel path; the 300 ms delay leaves
  // the last state visible briefly.
  QTimer::singleShot(300, this, [this] { QDialog::reject(); });
}

void TTodoProcessDlg::reject() {
  if (!running_) {
    QDialog::reject();
    return;
  }
  setWindowTitle(QStringLiteral("Vorgang wird abgebrochen"));
  cancel_->setEnabled(false);
  emit cancelRequested();
}

}  // namespace kv::ui

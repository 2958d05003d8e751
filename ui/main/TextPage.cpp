// The page "Text": the caption or watermark with its font, colour, position, anchor and shadow.
#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include "filter/FontText.h"
#include "ui/main/ControlColumn.h"
#include "ui/print/TextEditDialog.h"

namespace kv::ui {

namespace {

// A TextFont that cannot be parsed gives a fixed default spec, so the buttons and dialogs still
// get a font.
FontSpec FontOf(const TProcessParams& p) {
  try {
    return FontFromText(p.TextFont);
  } catch (const FontTextError&) {
    return FontFromText("Arial,20,0000,$00FFFF65");
  }
}

// TColor holds red in the low byte, then green, then blue; for example 0x0000FF is pure red.
QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

QWidget* TControlColumn::BuildTextPage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->setColumnStretch(1, 1);
  // textOn_ is kept so that ShowTextState can set it without its handler running.
  textOn_ = AddCheck(grid, QStringLiteral("Aufschrift"),
                     QStringLiteral("Der Text wird zuletzt auf das Bild geschrieben, er wird nicht von den anderen Filtern beeinflusst."),
                     &TProcessParams::TextChecked);

  auto* textButton = new QPushButton(QStringLiteral("Text ..."));
  textButton->setObjectName(QStringLiteral("TextPaintbox"));
  textButton->setToolTip(QStringLiteral("Text bearbeiten"));
  connect(textButton, &QPushButton::clicked, this, [this] {
    // The caption is edited in the print side's text editor, with the metadata placeholders.
    TextEditDialog editor(this);
    QStringList shown;
    for (const std::string& line : SplitCaptionLines(document_.Params().TextString)) shown << QString::fromStdString(line);
    editor.SetLines(shown);
    // runTextEditor, when set, replaces the modal exec, so the editor can be driven without a
    // user.
    const bool accepted = runTextEditor ? runTextEditor(editor) : editor.exec() == QDialog::Accepted;
    if (!accepted) return;
    std::vector<std::string> lines;
    for (const QString& line : editor.Lines()) lines.push_back(line.toStdString());
    TProcessParams& p = document_.Params();
    p.TextString = JoinCaptionLines(lines);
    // Text and watermark exclude each other: saving a caption clears the png, and switching the
    // text on makes the result visible.
    p.Watermark.clear();
    p.TextChecked = true;
    ShowTextState();
    Render();
  });
  auto* png = new QPushButton(QStringLiteral("Png"));
  png->setToolTip(QStringLiteral("eine png-Grafik als Wasserzeichen wählen"));
  connect(png, &QPushButton::clicked, this, [this] {
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Wasserzeichen auswählen"),
                                                      QStringLiteral("Wasserzeichen"), QStringLiteral("PNG (*.png)"));
    // An empty name means the dialog was cancelled. A missing file leaves the parameters as they
    // were.
    if (file.isEmpty()) return;
    if (!QFileInfo::exists(file)) {
      QMessageBox::warning(this, QStringLiteral("Kelvano"),
                           QStringLiteral("png-Grafik für Wasserzeichen nicht gefunden!\n") + file);
      return;
    }
    TProcessParams& p = document_.Params();
    p.Watermark = file.toStdString();
    p.TextChecked = true;
    ShowTextState();
    Render();
  });
  fontButton_ = new QPushButton;
  fontButton_->setObjectName(QStringLiteral("FontButton"));
  fontButton_->setToolTip(QStringLiteral("Schriftart wählen"));
  connect(fontButton_, &QPushButton::clicked, this, [this] {
    FontSpec fontText = FontOf(document_.Params());
    // The dialog starts from the current spec, so the fields it does not change (the colour)
    // survive the round trip through FontToText.
    QFont font(QString::fromStdString(fontText.name), fontText.size);
    font.setBold(fontText.bold);
    font.setItalic(fontText.italic);
    font.setUnderline(fontText.underline);
    font.setStrikeOut(fontText.strikeOut);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, this, QStringLiteral("Schriftart"));
    if (!ok) return;
    fontText.name = chosen.family().toStdString();
    // pointSize() is -1 for fonts sized in pixels, so the old size is kept; the result is clamped,
    // so 150 points becomes 100.
    fontText.size = std::clamp(chosen.pointSize() > 0 ? chosen.pointSize() : fontText.size, 1, 100);
    fontText.bold = chosen.bold();
    fontText.italic = chosen.italic();
    fontText.underline = chosen.underline();
    fontText.strikeOut = chosen.strikeOut();
    document_.Params().TextFont = FontToText(fontText);
    ShowParameters();
    // A change of style redraws the picture only while the text is switched on.
    if (document_.Params().TextChecked) Render();
  });
  auto* colour = new QToolButton;
  colour->setObjectName(QStringLiteral("TextColPaintbox"));
  colour->setToolTip(QStringLiteral("Farbe der Schrift"));
  colour->setAutoRaise(false);
  textColourBox_ = colour;
  connect(colour, &QToolButton::clicked, this, [this] {
    FontSpec fontText = FontOf(document_.Params());
    const QColor chosen = QColorDialog::getColor(ToQColor(fontText.colour), this);
    if (!chosen.isValid()) return;
    // Packs the colour back with red in the low byte; red 255, green 128, blue 0 gives 0x0080FF.
    fontText.colour = static_cast<TColor>(chosen.red()) | static_cast<TColor>(chosen.green()) << 8 |
                  static_cast<TColor>(chosen.blue()) << 16;
    document_.Params().TextFont = FontToText(fontText);
    ShowTextState();
    if (document_.Params().TextChecked) Render();
  });
  auto* line1 = new QHBoxLayout;
  line1->addWidget(textButton);
  line1->addWidget(png);
  line1->addWidget(fontButton_, 1);
  line1->addWidget(colour);
  line1->addWidget(Pipette(QStringLiteral("P"), QStringLiteral("Farbe der Schrift aus dem Bild."), pmTextColour));
  grid->addLayout(line1, grid->rowCount(), 0, 1, 4);

  auto* line2 = new QHBoxLayout;
  const QString alignTexts[3] = {QStringLiteral("links"), QStringLiteral("rechts"), QStringLiteral("zentriert")};
  // The button index is the TextAlign value: 0 left, 1 right, 2 centred.
  for (int i = 0; i < 3; ++i) {
    auto* button = new QToolButton;
    button->setText(alignTexts[i]);
    button->setCheckable(true);
    button->setAutoExclusive(true);
    button->setToolTip(QStringLiteral("Ausrichtung der Zeilen"));
    connect(button, &QToolButton::clicked, this, [this, i] {
      document_.Params().TextAlign = static_cast<uint8_t>(i);
      if (document_.Params().TextChecked) Render();
    });
    alignButtons_[static_cast<size_t>(i)] = button;
    line2->addWidget(button);
  }
  auto* position = Pipette(QStringLiteral("Position"), QStringLiteral("Position der Aufschrift im Bild setzen."), pmTextPosition);
  position->setObjectName(QStringLiteral("TextPosSpdBtn"));
  line2->addWidget(position);
  grid->addLayout(line2, grid->rowCount(), 0, 1, 4);

  // The anchor: which point of the text block the position means.
  anchorPanel_ = new QWidget;
  auto* anchors = new QGridLayout(anchorPanel_);
  anchors->setContentsMargins(0, 0, 0, 0);
  anchors->addWidget(new QLabel(QStringLiteral("Anker:")), 0, 0, 3, 1);
  // Nine buttons in a 3×3 grid, with the centre (index 4) meaning free placement.
  for (int i = 0; i < 9; ++i) {
    auto* button = new QToolButton;
    button->setCheckable(true);
    button->setAutoExclusive(true);
    button->setText(i == 4 ? QStringLiteral("frei") : QStringLiteral("·"));
    button->setToolTip(i == 4 ? QStringLiteral("frei platzieren ohne Anker") : QStringLiteral("Anker der Aufschrift"));
    connect(button, &QToolButton::clicked, this, [this, i] {
      // Values 9..17 mark the symmetric variant, so a click keeps that state: with symmetric on,
      // clicking index 2 stores 11.
      const bool symmetric = document_.Params().TextAnkor >= 9;
      document_.Params().TextAnkor = static_cast<uint16_t>(i + (symmetric ? 9 : 0));
    });
    anchors->addWidget(button, i / 3, 1 + i % 3);
    anchors_[static_cast<size_t>(i)] = button;
  }
  textSymmetric_ = new QCheckBox(QStringLiteral("symm."));
  textSymmetric_->setToolTip(QStringLiteral("Zentriert in der Seitenmitte, bzw. macht in den Ecken den Randabstand gleich groß."));
  anchors->addWidget(textSymmetric_, 0, 4, 3, 1);
  grid->addWidget(anchorPanel_, grid->rowCount(), 0, 1, 4);
  anchorPanel_->setVisible(false);

  for (const char* name : {"TextSizeTrackbar", "TextOpacTrackbar", "TextAngleTrackbar", "TextShadowTrackbar",
                           "TextShadowOpacTrackbar", "TextShadowDirTrackbar", "TextShadowBlurTrackbar"})
    binding_->Add(grid, name);
  // A change of size refreshes the font and colour display together with the align and anchor
  // buttons.
  binding_->OnChange("TextSizeTrackbar", [this] { ShowTextState(); });

  auto* store = new QPushButton(QStringLiteral("als Vorgabe"));
  store->setToolTip(QStringLiteral("Deckkraft, Winkel, Schrift, Ausrichtung, Schatten, Anker und Position als Vorgabe speichern "
                                   "(nicht den Text und nicht das Wasserzeichen)"));
  // Copies only the listed fields into standard_; the text, the watermark and the on state are
  // never copied.
  connect(store, &QPushButton::clicked, this, [this] {
    const TProcessParams& p = document_.Params();
    standard_.TextOpac = p.TextOpac;
    standard_.TextAngle = p.TextAngle;
    standard_.TextFont = p.TextFont;
    standard_.TextAlign = p.TextAlign;
    standard_.TextShadow = p.TextShadow;
    standard_.TextShOpac = p.TextShOpac;
    standard_.TextShBlur = p.TextShBlur;
    standard_.TextShDir = p.TextShDir;
    standard_.TextAnkor = p.TextAnkor;
    standard_.TextPosX = p.TextPosX;
    standard_.TextPosY = p.TextPosY;
    standard_.TextPosFrameX = p.TextPosFrameX;
    standard_.TextPosFrameY = p.TextPosFrameY;
  });
  grid->addWidget(store, grid->rowCount(), 0, 1, 2);
  AddRefresh([this] { ShowTextState(); });
  grid->setRowStretch(grid->rowCount(), 1);
  return page;
}

// The font button shows the font's name, the colour box its colour; align and anchor buttons
// show the engine's values.
void TControlColumn::ShowTextState() {
  // Only mirrors the parameters into the widgets and writes nothing back.
  const TProcessParams& p = document_.Params();
  const FontSpec fontText = FontOf(p);
  fontButton_->setText(QString::fromStdString(fontText.name));
  textColourBox_->setStyleSheet(QStringLiteral("background: %1").arg(ToQColor(fontText.colour).name()));
  // An align value of 3 or more leaves the buttons as they are.
  if (p.TextAlign < 3) alignButtons_[p.TextAlign]->setChecked(true);
  // Modulo 9 picks the same button for plain and symmetric values: 11 selects button 2 and checks
  // "symm.". A value of 18 or more leaves the buttons as they are.
  if (p.TextAnkor < 18) anchors_[p.TextAnkor % 9]->setChecked(true);
  textSymmetric_->setChecked(p.TextAnkor >= 9 && p.TextAnkor < 18);
  // The blocker stops setChecked from emitting toggled, so the check's handler does not run again
  // on a mere display update.
  const QSignalBlocker block(textOn_);
  textOn_->setChecked(p.TextChecked);
}

}  // namespace kv::ui

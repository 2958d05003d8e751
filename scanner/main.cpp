// kvTwain: the scanner helper the editor starts for "Scannen und einfügen ...". Its argument is
// the editor's window ("0x" and eight hexadecimal digits); on success the path of the scan is
// written on standard output and the exit code is 0, otherwise 1.
#include <QApplication>
#include <QCommandLineParser>

#include "scanner/TwainForm.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("kvTwain"));
  QApplication::setApplicationVersion(QStringLiteral("1.0"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Bild scannen für Kelvano"));
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("fenster"), QStringLiteral("Fenster des Hauptprogramms, 0x und 8 Hex-Ziffern"));
  // For tests: choose, set and scan without clicks.
  const QCommandLineOption testDevice(QStringLiteral("test-device"), QStringLiteral("Gerät wählen und scannen"),
                                      QStringLiteral("name"));
  const QCommandLineOption testOption(QStringLiteral("test-option"), QStringLiteral("Einstellung vor dem Scan"),
                                      QStringLiteral("name=wert"));
  const QCommandLineOption testCancel(QStringLiteral("test-cancel"), QStringLiteral("\"Abbrechen\" klicken"));
  parser.addOptions({testDevice, testOption, testCancel});
  parser.process(app);

  unsigned long long owner = 0;
  const QStringList positional = parser.positionalArguments();
  if (!positional.isEmpty()) {
    const QString handle = positional.front();
    bool ok = false;
    if (handle.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) owner = handle.mid(2).toULongLong(&ok, 16);
    if (!ok) owner = 0;
  }
  kvtwain::TestScript script;
  if (parser.isSet(testDevice)) script.device = parser.value(testDevice);
  script.options = parser.values(testOption);
  script.cancel = parser.isSet(testCancel);

  kvtwain::TTwainForm form(owner, script);
  QObject::connect(&form, &QDialog::finished, &app, &QApplication::quit);
  form.show();
  app.exec();
  return form.ExitCode();
}

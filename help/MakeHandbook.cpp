// Build step: turns the manual, written in Markdown, into "Handbuch.pdf" (A4, the body font of
// the desktop), so that the text is kept as plain text in the repository.
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "Aufruf: kelvano-make-handbook HANDBUCH.md TITEL AUSGABE.pdf\n");
    return 2;
  }
  QFile in(QString::fromLocal8Bit(argv[1]));
  if (!in.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "%s kann nicht gelesen werden\n", argv[1]);
    return 1;
  }
  QTextDocument document;
  document.setMarkdown(QString::fromUtf8(in.readAll()));
  document.setMetaInformation(QTextDocument::DocumentTitle, QString::fromUtf8(argv[2]));

  QPdfWriter pdf(QString::fromLocal8Bit(argv[3]));
  pdf.setTitle(QString::fromUtf8(argv[2]));
  pdf.setCreator(QStringLiteral("Kelvano"));
  pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                                QPageLayout::Millimeter));
  document.print(&pdf);
  return 0;
}

// Renders the user documentation (Markdown, UTF-8) into dokumentacja.pdf at build time.
//   velkord-docs <input.md> <output.pdf>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication aplikacja(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "użycie: velkord-docs <wejście.md> <wyjście.pdf>\n");
    return 2;
  }
  QFile wejscie(QString::fromLocal8Bit(argv[1]));
  if (!wejscie.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "velkord-docs: nie można odczytać %s\n", argv[1]);
    return 1;
  }
  QTextDocument dokument;
  dokument.setDefaultFont(QFont("Liberation Sans", 11));
  dokument.setMarkdown(QString::fromUtf8(wejscie.readAll()));

  QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
  pdf.setTitle("Velkord 0.5.0 — dokumentacja");
  pdf.setCreator("Velkord");
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
  dokument.print(&pdf);
  return 0;
}

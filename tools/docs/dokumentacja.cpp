// Renders the user documentation (Markdown, UTF-8, pictures beside it) into dokumentacja.pdf
// at build time.
//   velkord-docs <input.md> <output.pdf>
#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>
#include <cmath>
#include <cstdio>

namespace {

// A4 less 20 mm margins, in the layout's units (1/96 inch), so a 560-pixel picture fits.
const QMarginsF kMarginesy(20, 20, 20, 20);
const QSizeF kStrona((210 - 40) / 25.4 * 96, (297 - 40) / 25.4 * 96);

// The page of the block's first line: a line that does not fit is moved to the next page
// on its own, leaving the block's top behind.
int stronaBloku(QTextDocument& dokument, const QTextBlock& blok) {
  qreal y = dokument.documentLayout()->blockBoundingRect(blok).top();
  if (blok.layout()->lineCount() > 0) y += blok.layout()->lineAt(0).y();
  return int(std::floor((y + 0.5) / kStrona.height()));  // a line laid at a page's top may fall a hair short
}

// A heading whose following block starts on the next page is moved there with it.
// Returns the number of headings moved.
int bezSamotnychNaglowkow(QTextDocument& dokument) {
  int przeniesione = 0;
  dokument.size();  // lays out the whole document, not only what was asked for so far
  for (QTextBlock blok = dokument.begin(); blok.isValid(); blok = blok.next()) {
    const QTextBlock nastepny = blok.next();
    if (blok.blockFormat().headingLevel() == 0 || !nastepny.isValid()) continue;
    if (blok.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) continue;
    if (stronaBloku(dokument, nastepny) <= stronaBloku(dokument, blok)) continue;
    QTextCursor kursor(blok);
    QTextBlockFormat format = blok.blockFormat();
    format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    kursor.setBlockFormat(format);
    ++przeniesione;
  }
  return przeniesione;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication aplikacja(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "użycie: velkord-docs <wejście.md> <wyjście.pdf>\n");
    return 2;
  }
  const QString sciezka = QString::fromLocal8Bit(argv[1]);
  QFile wejscie(sciezka);
  if (!wejscie.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "velkord-docs: nie można odczytać %s\n", argv[1]);
    return 1;
  }
  QTextDocument dokument;
  dokument.setDefaultFont(QFont("Liberation Sans", 11));
  dokument.setDocumentMargin(0);
  // Pictures are named relative to the Markdown file.
  dokument.setBaseUrl(QUrl::fromLocalFile(QFileInfo(sciezka).absolutePath() + "/"));
  dokument.setMarkdown(QString::fromUtf8(wejscie.readAll()));
  dokument.setPageSize(kStrona);
  // Each move can push later blocks over a page end, so repeat until nothing moves.
  for (int proby = 0; bezSamotnychNaglowkow(dokument) > 0;) {
    if (++proby == 100) {
      std::fprintf(stderr, "velkord-docs: nagłówki wciąż zostają same u dołu strony\n");
      return 1;
    }
  }
  for (QTextBlock blok = dokument.begin(); blok.isValid(); blok = blok.next()) {
    for (auto it = blok.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat znaki = it.fragment().charFormat();
      if (znaki.isImageFormat() &&
          dokument.resource(QTextDocument::ImageResource, QUrl(znaki.toImageFormat().name())).isNull()) {
        std::fprintf(stderr, "velkord-docs: brak obrazu %s\n", qPrintable(znaki.toImageFormat().name()));
        return 1;
      }
    }
  }

  QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
  pdf.setTitle("Velkord 0.5.0 — dokumentacja");
  pdf.setCreator("Velkord");
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setPageMargins(kMarginesy, QPageLayout::Millimeter);
  dokument.print(&pdf);
  return 0;
}

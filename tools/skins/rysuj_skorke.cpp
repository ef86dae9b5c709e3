// Draws the "Standart" skin: the title, the image buttons in four widths and three states,
// the alert signs, and writes Standart.ini (CP1250, CRLF). Usage: rysuj_skorke <Skins folder>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

namespace {

// Magenta must stay exactly this value in saved pixels, which is why przycisk draws without
// antialiasing.
const QColor kKlucz(0xFF, 0x00, 0xFF);  // shows the background where a button is transparent
// Same grey as the ini's Background Color 0xE1E1E1; the signs and the title shadow end in it so
// they merge with the page.
const QColor kTlo(0xE1, 0xE1, 0xE1);
// Index i gives Button_{i+1}.bmp and must match the 85/95/120/190 px entries in the ini's [Button]
// section.
const int kSzerokosci[] = {85, 95, 120, 190};

struct Styl {
  QColor gora, srodek, dol, ramka, blask;
};
// Pairs by index with kPrzyrostki: 0 is the inactive look with no suffix, 1 is "_active" and 2 is
// "_disabled", as the ini's Inactive/Active/Disable keys expect.
const Styl kStyle[] = {
    {QColor(0xFC, 0xFD, 0xFF), QColor(0xE6, 0xED, 0xF7), QColor(0xC6, 0xD4, 0xE8), QColor(0x47, 0x67, 0x94),
     QColor(0xFF, 0xFF, 0xFF)},
    {QColor(0x45, 0x7F, 0xCC), QColor(0x24, 0x52, 0x96), QColor(0x15, 0x36, 0x6C), QColor(0x0B, 0x22, 0x4A),
     QColor(0x7F, 0xAA, 0xE6)},
    {QColor(0xF2, 0xF2, 0xF2), QColor(0xE4, 0xE4, 0xE4), QColor(0xD2, 0xD2, 0xD2), QColor(0xAC, 0xAC, 0xAC),
     QColor(0xFA, 0xFA, 0xFA)},
};
const char* const kPrzyrostki[] = {"", "_active", "_disabled"};

bool zapisz(const QImage& obraz, const QString& plik) {
  // Saves a 24-bit BMP; a failed write is reported and returned rather than thrown, so main can go
  // on writing the remaining images.
  if (obraz.convertToFormat(QImage::Format_RGB888).save(plik, "BMP")) return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(plik));
  return false;
}

// Crisp edges only: the transparent key colour must not bleed into blended pixels.
QImage przycisk(int w, const Styl& s) {
  // Every button is 20 px tall, matching the "x20 px" keys in the ini.
  QImage img(w, 20, QImage::Format_RGB32);
  img.fill(kKlucz);
  QPainter p(&img);
  QLinearGradient g(0, 1, 0, 19);
  g.setColorAt(0, s.gora);
  g.setColorAt(0.45, s.srodek);
  g.setColorAt(1, s.dol);
  // For w = 85 the gradient fills x 1..83 and y 1..18, and its middle stop at 0.45 falls near y 9.
  p.fillRect(1, 1, w - 2, 18, g);
  p.setPen(s.blask);
  p.drawLine(2, 1, w - 3, 1);
  p.setPen(s.ramka);
  // The frame lines start at x 2 and end at w-3, so three pixels at each corner keep the key
  // colour and the button looks rounded once it is made transparent.
  p.drawLine(2, 0, w - 3, 0);
  p.drawLine(2, 19, w - 3, 19);
  p.drawLine(0, 2, 0, 17);
  p.drawLine(w - 1, 2, w - 1, 17);
  // These four points close the frame diagonally between the shortened edges.
  p.drawPoint(1, 1);
  p.drawPoint(w - 2, 1);
  p.drawPoint(1, 18);
  p.drawPoint(w - 2, 18);
  return img;
}

QImage tytul() {
  // Rows 0..70 are the dark title bar; the remaining 7 rows (71..77) hold the shadow, so the two
  // fills together cover the whole uninitialised image.
  const int w = 798, h = 78, pasek = 71;
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, pasek);
  g.setColorAt(0, QColor(0x1B, 0x3F, 0x73));
  g.setColorAt(0.55, QColor(0x10, 0x2B, 0x52));
  g.setColorAt(1, QColor(0x0A, 0x1D, 0x3A));
  p.fillRect(0, 0, w, pasek, g);
  QRadialGradient swiatlo(QPointF(150, 8), 320);
  swiatlo.setColorAt(0, QColor(0x5A, 0x8F, 0xD8, 90));
  swiatlo.setColorAt(1, QColor(0x5A, 0x8F, 0xD8, 0));
  p.fillRect(0, 0, w, pasek, swiatlo);
  // The button area sits on a slightly darker panel.
  QPainterPath panel;
  // The half-pixel offsets put the 1 px outline on pixel centres so it draws sharp under
  // antialiasing.
  panel.addRoundedRect(QRectF(350.5, 3.5, 440, 64), 6, 6);
  p.fillPath(panel, QColor(0x06, 0x14, 0x2C, 110));
  p.setPen(QPen(QColor(0x3C, 0x66, 0xA4, 120), 1));
  p.drawPath(panel);

  // Emblem: a shield with a tick.
  QPainterPath tarcza;
  tarcza.moveTo(38, 11);
  tarcza.cubicTo(46, 15, 54, 16, 60, 15);
  tarcza.cubicTo(60, 38, 54, 52, 38, 61);
  tarcza.cubicTo(22, 52, 16, 38, 16, 15);
  tarcza.cubicTo(22, 16, 30, 15, 38, 11);
  QLinearGradient gt(16, 11, 60, 61);
  gt.setColorAt(0, QColor(0x8C, 0xC4, 0xFF));
  gt.setColorAt(1, QColor(0x2F, 0x6F, 0xC8));
  p.fillPath(tarcza, gt);
  p.setPen(QPen(QColor(0xDC, 0xEC, 0xFF), 1.6));
  p.drawPath(tarcza);
  p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF({QPointF(27, 35), QPointF(35, 44), QPointF(50, 25)}));

  QFont nazwa("Liberation Sans");
  nazwa.setPixelSize(34);
  nazwa.setBold(true);
  nazwa.setLetterSpacing(QFont::AbsoluteSpacing, 1);
  p.setFont(nazwa);
  // The name is drawn twice: first in a translucent dark colour 2 px down and right as a shadow,
  // then in white on top.
  p.setPen(QColor(0x00, 0x0A, 0x1E, 140));
  p.drawText(QPoint(75, 45), "Velkord");
  p.setPen(Qt::white);
  p.drawText(QPoint(73, 43), "Velkord");
  QFont podpis("Liberation Sans");
  podpis.setPixelSize(11);
  podpis.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  p.setFont(podpis);
  p.setPen(QColor(0xA8, 0xC6, 0xEE));
  p.drawText(QPoint(75, 60), QString::fromUtf8("diagnostyka i dostrajanie systemu"));

  // Antialiasing is switched off so the 1 px edge line at y 70 and the shadow rows stay crisp.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QColor(0x4F, 0x84, 0xCC));
  p.drawLine(0, pasek - 1, w, pasek - 1);
  // Below the title: a soft shadow fading into the page background.
  QLinearGradient cien(0, pasek, 0, h);
  cien.setColorAt(0, QColor(0x8E, 0x9B, 0xAE));
  cien.setColorAt(1, kTlo);
  p.fillRect(0, pasek, w, h - pasek, cien);
  return img;
}

// The enum order has no role; main maps each value to its own file name listed in the ini's [Sign]
// section.
enum class Znak { Brak, Ok, Uwaga, Blad, Stop };

QImage znak(Znak rodzaj) {
  const int r = 32;
  QImage img(r, r, QImage::Format_RGB32);
  // Signs are filled with the page grey, not the key colour, so their antialiased edges blend with
  // the background.
  img.fill(kTlo);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  auto kolo = [&](QColor jasny, QColor ciemny) {
    QRadialGradient g(QPointF(12, 10), 22);
    g.setColorAt(0, jasny);
    g.setColorAt(1, ciemny);
    p.setBrush(g);
    p.setPen(QPen(ciemny.darker(130), 1));
    // A 27 px circle starting at 2.5 has its centre at 16, the middle of the 32 px image; the
    // gradient's light spot at (12, 10) sits up and to the left of it.
    p.drawEllipse(QRectF(2.5, 2.5, 27, 27));
  };
  QPen biale(Qt::white, 3.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  switch (rodzaj) {
    case Znak::Brak:
      kolo(QColor(0xC8, 0xC8, 0xC8), QColor(0x80, 0x80, 0x80));
      p.setPen(biale);
      p.drawLine(QPointF(10, 16), QPointF(22, 16));
      break;
    case Znak::Ok:
      kolo(QColor(0x8B, 0xE0, 0x6A), QColor(0x2E, 0x8B, 0x2A));
      p.setPen(biale);
      p.drawPolyline(QPolygonF({QPointF(9.5, 16.5), QPointF(14, 21), QPointF(22.5, 11)}));
      break;
    case Znak::Uwaga: {
      QPainterPath t;
      t.moveTo(16, 3);
      t.lineTo(30, 28);
      t.lineTo(2, 28);
      t.closeSubpath();
      QLinearGradient g(0, 3, 0, 28);
      g.setColorAt(0, QColor(0xFF, 0xE0, 0x6A));
      g.setColorAt(1, QColor(0xE8, 0xA4, 0x10));
      p.setPen(QPen(QColor(0xA8, 0x72, 0x00), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(g);
      p.drawPath(t);
      p.setPen(QPen(QColor(0x33, 0x26, 0x00), 3.2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(16, 11), QPointF(16, 19));
      p.drawPoint(QPointF(16, 24));
      break;
    }
    case Znak::Blad:
      kolo(QColor(0xFF, 0x7A, 0x6A), QColor(0xB0, 0x16, 0x10));
      p.setPen(biale);
      p.drawLine(QPointF(16, 8.5), QPointF(16, 18));
      p.drawPoint(QPointF(16, 23.5));
      break;
    // Stop uses the same red as Blad and differs only in drawing a cross instead of an exclamation
    // mark.
    case Znak::Stop:
      kolo(QColor(0xFF, 0x7A, 0x6A), QColor(0xB0, 0x16, 0x10));
      p.setPen(biale);
      p.drawLine(QPointF(11, 11), QPointF(21, 21));
      p.drawLine(QPointF(21, 11), QPointF(11, 21));
      break;
  }
  return img;
}

// The few Polish letters the ini's comments use, as CP1250 bytes.
QByteArray naCp1250(const QString& s) {
  // Letters are matched by position: the i-th character here is written as bajty[i], and both
  // lists hold 18 entries.
  static const QString polskie = QString::fromUtf8("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ");
  static const unsigned char bajty[] = {0xB9, 0xE6, 0xEA, 0xB3, 0xF1, 0xF3, 0x9C, 0x9F, 0xBF,
                                        0xA5, 0xC6, 0xCA, 0xA3, 0xD1, 0xD3, 0x8C, 0x8F, 0xAF};
  QByteArray wynik;
  for (QChar c : s) {
    const auto i = polskie.indexOf(c);
    // Other characters go through toLatin1, so ASCII text passes unchanged.
    wynik.append(i >= 0 ? char(bajty[i]) : char(c.toLatin1()));
  }
  return wynik;
}

// Every image path here must name a file that main writes into the Standart folder; the text is
// stored with LF and converted to CP1250 with CRLF before writing.
const char* const kIni = R"(; Plik konfiguracyjny skórki dla programu Velkord
;
; Skórka standardowa. Obrazy leżą w folderze Standart obok tego pliku; kolory zapisano
; jako 0xRRGGBB.

[General]
Author = Zespół Velkord
Version = 1.0
Comments = Standardowa skórka programu: granatowy tytuł, jasne przyciski.

[Top]
Image = Standart\Top.bmp

[Background]
Color = 0xE1E1E1

[Button]
Inactive 85x20 px = Standart\Button_1.bmp
Inactive 95x20 px = Standart\Button_2.bmp
Inactive 120x20 px = Standart\Button_3.bmp
Inactive 190x20 px = Standart\Button_4.bmp
Active 85x20 px = Standart\Button_1_active.bmp
Active 95x20 px = Standart\Button_2_active.bmp
Active 120x20 px = Standart\Button_3_active.bmp
Active 190x20 px = Standart\Button_4_active.bmp
Disable 85x20 px = Standart\Button_1_disabled.bmp
Disable 95x20 px = Standart\Button_2_disabled.bmp
Disable 120x20 px = Standart\Button_3_disabled.bmp
Disable 190x20 px = Standart\Button_4_disabled.bmp
Active font color = 0xFFFF00
Inactive font color = 0x000000
Disable font color = 0x808080
Transparent = 1

[Text]
Transparent = 0
Background color = 0xE1E1E1
Text color = 0x000000

[CheckBox]
Background color = 0xE1E1E1
Text color = 0x000000

[RadioButton]
Background color = 0xE1E1E1
Text color = 0x000000

[Memo]
Background color = 0xFFFFFF
Text color = 0x000000

[ComboBox]
Background color = 0xFFFFFF
Text color = 0x000000
Background active color = 0xFFFFFF
Text active color = 0x000000

[List]
Background color = 0xFFFFFF
Text color = 0x000000
Background active color = 0xFFFFFF
Text active color = 0x000000

[Table]
Standart background color = 0xFFFFFF
Standart text color = 0x000000
Fixed background color = 0xAAAAAA
Fixed text color = 0x000000
True background color = 0x99FF55
True text color = 0x000000
Unknown background color = 0xDDDDDD
Unknown text color = 0x000000
Average danger background color = 0xF5FF00
Average danger text color = 0x000000
High danger background color = 0xF53300
High danger text color = 0x000000
Highlight background color = 0x777777
Highlight text color = 0xFFFFFF
Highlight True background color = 0x66AA33
Highlight High Background Color = 0xC50000
Highlight Average Background Color = 0xF5DD00
Highlight Unknown Background Color = 0x666666

[Sign]
No = Standart\pnon.bmp
Green = Standart\plow.bmp
Yellow = Standart\pmid.bmp
Red 1 = Standart\phig1.bmp
Red 2 = Standart\phig2.bmp

[GroupBox]
Background color = 0xE1E1E1
Text color = 0x000000

[Edit]
Background color = 0xE1E1E1
Text color = 0x000000

[ProgressBar]
Color = 0x000000
)";

}  // namespace

int main(int argc, char** argv) {
  // The application object is created before any painting, because drawing text with QFont needs
  // it.
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: rysuj_skorke <Skins folder>\n");
    return 2;
  }
  const QDir skins(QString::fromLocal8Bit(argv[1]));
  // Creates Skins/Standart if needed; if that fails, the tool exits with 1 and writes nothing.
  if (!skins.mkpath("Standart")) return 1;
  const QString standart = skins.filePath("Standart") + "/";
  bool ok = zapisz(tytul(), standart + "Top.bmp");
  // The 4 widths times 3 styles give twelve files; ok &= keeps going after a failed save so every
  // file is still tried.
  for (int i = 0; i < 4; ++i)
    for (int s = 0; s < 3; ++s)
      ok &= zapisz(przycisk(kSzerokosci[i], kStyle[s]),
                   standart + QString("Button_%1%2.bmp").arg(i + 1).arg(kPrzyrostki[s]));
  ok &= zapisz(znak(Znak::Brak), standart + "pnon.bmp");
  ok &= zapisz(znak(Znak::Ok), standart + "plow.bmp");
  ok &= zapisz(znak(Znak::Uwaga), standart + "pmid.bmp");
  ok &= zapisz(znak(Znak::Blad), standart + "phig1.bmp");
  ok &= zapisz(znak(Znak::Stop), standart + "phig2.bmp");

  QByteArray ini = naCp1250(QString::fromUtf8(kIni));
  // Line endings are replaced after the CP1250 conversion; the replacement does not touch any
  // non-ASCII byte.
  ini.replace("\n", "\r\n");
  QFile plik(skins.filePath("Standart.ini"));
  // The write counts as successful only if the file opened and every byte was written; any failure
  // anywhere gives exit code 1.
  ok &= plik.open(QIODevice::WriteOnly | QIODevice::Truncate) && plik.write(ini) == ini.size();
  return ok ? 0 : 1;
}

// The application as a Polish user meets it: Qt's own boxes and dialogs in Polish, Polish
// numbers in Qt's controls, and the program's one font in the boxes too.
#include "platform/gui/Aplikacja.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "platform/dialogi/Dialogi.h"
#include "support/Piksele.h"

namespace {

// Runs `sprawdz` on the modal dialog once it is up, then closes it with `zamknij`.
void przyModalnym(const std::function<void(QWidget&)>& sprawdz) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, sprawdz] {
    QWidget* okno = QApplication::activeModalWidget();
    if (!okno || !okno->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    sprawdz(*okno);
  });
  timer->start();
}

// For people to look at: the box as the user sees it.
void zachowaj(QWidget& okno, const char* plik) { test::Zrzuty("okna").zapisz(okno, plik); }

QStringList napisy(const QWidget& okno) {
  QStringList wynik;
  for (const auto* b : okno.findChildren<QAbstractButton*>())
    if (b->isVisible()) wynik << QString(b->text()).remove('&');
  for (const auto* l : okno.findChildren<QLabel*>())
    if (l->isVisible()) wynik << QString(l->text()).remove('&');
  return wynik;
}

struct PreparedApplication : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(platform::PrzygotujAplikacje(*qApp)); }
};

TEST_F(PreparedApplication, PolishDialogButtonsAndTheProgramsFont) {
  QStringList widziane;
  QString czcionka;
  przyModalnym([&](QWidget& okno) {
    widziane = napisy(okno);
    zachowaj(okno, "pytanie.png");
    czcionka = QFontInfo(okno.font()).family();
    auto* pudelko = qobject_cast<QMessageBox*>(&okno);
    ASSERT_NE(pudelko, nullptr);
    pudelko->button(QMessageBox::No)->click();
  });
  // Through the service the program uses, which preparing the application installs.
  EXPECT_EQ(platform::dialogi().pokaz(platform::RodzajOkna::Informacja, "Czy chcesz zakończyć proces ?",
                                      platform::Przyciski::TakNie),
            platform::Odpowiedz::Nie);
  EXPECT_TRUE(widziane.contains("Tak")) << widziane.join('|').toStdString();
  EXPECT_TRUE(widziane.contains("Nie")) << widziane.join('|').toStdString();
  EXPECT_FALSE(widziane.contains("Yes"));
  EXPECT_EQ(czcionka, platform::kCzcionkaProgramu);
  EXPECT_EQ(QApplication::applicationDisplayName(), QApplication::applicationName());
}

TEST_F(PreparedApplication, SaveDialogInPolish) {
  QStringList widziane;
  przyModalnym([&](QWidget& okno) {
    widziane = napisy(okno);
    zachowaj(okno, "zapisz_jako.png");
    static_cast<QDialog&>(okno).reject();
  });
  QFileDialog okno(nullptr, "Zapisz raport");
  okno.setOption(QFileDialog::DontUseNativeDialog);
  okno.setAcceptMode(QFileDialog::AcceptSave);
  okno.exec();
  const std::string wszystkie = widziane.join('|').toStdString();
  for (const char* tekst : {"Zachowaj", "Anuluj", "Szukaj w:", "Nazwa pliku:"})
    EXPECT_TRUE(widziane.contains(tekst)) << tekst << ": " << wszystkie;
  for (const char* tekst : {"Save", "Cancel", "File name:", "Look in:"})
    EXPECT_FALSE(widziane.contains(tekst)) << tekst;
}

TEST_F(PreparedApplication, NumbersInPolish) {
  EXPECT_EQ(QLocale().toString(26163.5, 'f', 1), QString("26") + QChar(0xA0) + QString("163,5"));
}

}  // namespace

// The report page driven through its controls: building the text, saving it through the
// save dialog, and sending it by e-mail to a real SMTP server (Debian's aiosmtpd) started on
// 127.0.0.1, or to a silent peer that the watchdog gives up on. The messages of the library
// reach their windows only through the bridge into Qt's event loop.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/core/Globalne.h"
#include "app/shell/Okno1.h"
#include "app/tools/Raport.h"
#include "net/foundation/SockTestPeer.h"
#include "net/mail/Zolvsmtp.h"
#include "platform/gui/PrzyciskObrazkowy.h"
#include "platform/gui/TekstQt.h"
#include "support/ProgramWFolderze.h"
#include "tests/net/mail/PythonEmail.h"
#include "tests/net/mail/SerwerSmtp.h"
#include "tests/net/mail/SmtpTestPeer.h"

namespace {

namespace fs = std::filesystem;
using platform::naQString;
using platform::zQString;

struct RaportStrona : test::ProgramWFolderze {};

std::vector<std::string> linie(const QPlainTextEdit* memo) {
  std::vector<std::string> l;
  for (const QString& s : memo->toPlainText().split('\n')) l.push_back(zQString(s));
  return l;
}

// Runs Qt's event loop (and through the bridge the library's) until the condition holds;
// bounded.
bool czekaj(const std::function<bool()>& warunek, int ms = 15000) {
  const auto koniec = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!warunek()) {
    if (std::chrono::steady_clock::now() > koniec) return false;
    QEventLoop petla;
    QTimer::singleShot(20, &petla, &QEventLoop::quit);
    petla.exec();
  }
  return true;
}

void otworzIUtworz(TForm1& okno, const char* nick) {
  emit okno.Image67->clicked();
  okno.Edit2->setText(naQString(nick));
  emit okno.Image70->clicked();
}

TEST_F(RaportStrona, RodzajTworzenieIZapis) {
  TForm1 okno;
  EXPECT_EQ(okno.ComboBox6->currentIndex(), 0);
  EXPECT_FALSE(okno.ComboBox6->isEnabled());
  EXPECT_EQ(linie(okno.Memo14), narzedzia::OpisRodzajuRaportu(0));

  std::vector<std::string> proponowane;
  std::optional<fs::path> wybor;
  okno.SaveDialog1 = [&](const std::string& nazwa) {
    proponowane.push_back(nazwa);
    return wybor;
  };

  // Empty nick: only the message.
  emit okno.Image67->clicked();
  emit okno.Image70->clicked();
  EXPECT_EQ(dialogi.teksty(), std::vector<std::string>{"Proszę podać swój nick."});
  EXPECT_TRUE(okno.Memo12->toPlainText().isEmpty());
  EXPECT_EQ(g_RaportGotowy, 0);
  EXPECT_EQ(okno.Image68->stan(), 3);
  emit okno.Image68->clicked();
  EXPECT_TRUE(proponowane.empty());

  okno.Edit3->setText("ala@example.com");
  okno.CheckBox1->setChecked(true);
  otworzIUtworz(okno, "Ala/..");
  const auto raport = linie(okno.Memo12);
  ASSERT_GT(raport.size(), 40u);
  EXPECT_EQ(raport.front(), "Raport procesów programu Velkord");
  EXPECT_EQ(raport[5], "Nick: Ala/..");
  EXPECT_EQ(raport[6], "Email: ala@example.com");
  EXPECT_EQ(raport[8], "Wyrażono zgodę na zamieszczenie nicka");
  EXPECT_EQ(raport[14], "Wersja programu: 0.5.0.0 z dnia (23.01.2011)");
  EXPECT_EQ(raport[21], "System: Windows XP");
  EXPECT_EQ(raport.back(), "Koniec raportu");
  const std::string procesy = "Wykryto: " + std::to_string(okno.StringGrid3->RowCount() - 1);
  EXPECT_NE(std::find(raport.begin(), raport.end(), procesy), raport.end());
  EXPECT_EQ(okno.Memo12->textCursor().position(), 0);
  EXPECT_EQ(g_RaportGotowy, 1);
  EXPECT_EQ(okno.Image68->stan(), 1);
  EXPECT_EQ(okno.Image69->stan(), 1);

  // Cancelled, then saved under a chosen name without extension.
  emit okno.Image68->clicked();
  wybor = f / "wybrany";
  emit okno.Image68->clicked();
  EXPECT_EQ(proponowane, std::vector<std::string>(2, "Raport Velkord Ala_._"));
  std::string oczekiwany;
  for (const auto& l : raport) oczekiwany += l + "\r\n";
  EXPECT_EQ(f.czytaj("wybrany.txt"), oczekiwany);
  EXPECT_EQ(fs::current_path(), f.sciezka());

  // An unwritable place: an error box, nothing else.
  wybor = f / "brak" / "r.txt";
  emit okno.Image68->clicked();
  ASSERT_EQ(dialogi.pokazane.size(), 2u);
  EXPECT_EQ(dialogi.pokazane.back().rodzaj, platform::RodzajOkna::Blad);

  // Reopened: saving does nothing until the next build.
  emit okno.Image80->clicked();
  emit okno.Image67->clicked();
  EXPECT_TRUE(okno.Memo12->toPlainText().isEmpty());
  emit okno.Image68->clicked();
  emit okno.Image69->clicked();
  EXPECT_EQ(proponowane.size(), 3u);
  EXPECT_EQ(dialogi.pokazane.size(), 2u);
}

// Points the report account of the working folder's settings at a local server.
void kontoNa(const test::FolderRoboczy& f, std::uint16_t port, const std::string& haslo,
             const std::string& serwer = "127.0.0.1") {
  std::string ini = f.czytaj("ustawienia.ini");
  ini = ini.substr(0, ini.find("[Raport]"));
  ini += "[Raport]\r\nSerwer = " + serwer + "\r\nPort = " + std::to_string(port) +
         "\r\nSkrzynka = raport@test.local\r\nUzytkownik = raport\r\nHaslo = " + haslo +
         "\r\nDomena = test.local\r\n";
  f.zapisz("ustawienia.ini", ini);
}

const std::string kHaslo = "Tajne(?)42";

TEST_F(RaportStrona, WysylkaPrzezSerwerZAutoryzacja) {
  const std::uint16_t port = zolv::test::FreePort();
  f.zapisz("serwer.py", kSkryptSerweraSmtp);
  fs::create_directory(f / "poczta");
  zolv::test::ChildProcess serwer({"/usr/bin/python3", (f / "serwer.py").string(), std::to_string(port),
                                   (f / "poczta").string(), "raport", kHaslo});
  ASSERT_TRUE(zolv::test::WaitListening(port, 10000));
  kontoNa(f, port, kHaslo);

  TForm1 okno;
  okno.Edit4->setText(naQString("Zażółć gęślą jaźń"));
  otworzIUtworz(okno, "Żółw");
  const auto raport = linie(okno.Memo12);
  emit okno.Image69->clicked();
  EXPECT_TRUE(okno.TimerSMTP->isActive());
  const std::string wyslano(narzedzia::kWyslano);
  ASSERT_TRUE(czekaj([&] { return linie(okno.Memo11).back() == wyslano; }))
      << zQString(okno.Memo11->toPlainText());
  EXPECT_EQ(linie(okno.Memo11), (std::vector<std::string>{"Nawiązuję połączenie...", "Autoryzacja...",
                                                          "Wysyłam wiadomość...", wyslano}));

  ASSERT_TRUE(czekaj([&] { return f.istnieje("poczta/msg1"); }));
  const std::string list = f.czytaj("poczta/msg1");
  EXPECT_EQ(list.substr(0, list.find("\n\n")), "FROM raport@test.local\nRCPT raport@test.local\nAUTH True");
  // Python's email reads the Polish letters of the subject and the body, the charset, the
  // date and the mailer as the program wrote them.
  const std::string wiadomosc = list.substr(list.find("\n\n") + 2);
  f.zapisz("odebrana.eml", wiadomosc);
  f.zapisz("czytaj.py", zolv::test::kPythonEmail);
  std::string tresc, tekst;
  for (const auto& l : raport) tresc += l + "\r\n", tekst += l + "\n";
  EXPECT_EQ(zolv::test::RunPythonEmail({(f / "czytaj.py").string(), "read", (f / "odebrana.eml").string(),
                                        "Subject", "Date", "X-Mailer"}),
            "defects 0\n" + zolv::test::HeaderLine("Subject", "Raport Velkord - Żółw") + "Date parsed\n" +
                zolv::test::HeaderLine("X-Mailer", "Zolvnet v1,16ß") + "text windows-1250 " +
                zolv::MD5SumOfString(tekst) + "\n" +
                zolv::test::PartLine("text/plain", "quoted-printable", tresc));
  EXPECT_NE(("\r\n" + wiadomosc).find("\r\nMessage-ID: <"), std::string::npos) << wiadomosc;

  // The watchdog after a delivery says nothing; the password was never shown.
  QMetaObject::invokeMethod(okno.TimerSMTP, "timeout");
  EXPECT_FALSE(okno.TimerSMTP->isActive());
  EXPECT_EQ(linie(okno.Memo11).size(), 4u);
  for (const QPlainTextEdit* memo : {okno.Memo11, okno.Memo12})
    EXPECT_FALSE(memo->toPlainText().contains(naQString(kHaslo)));
  EXPECT_TRUE(dialogi.pokazane.empty());
}

TEST_F(RaportStrona, StrozPoddajeMilczacePolaczenie) {
  zolv::test::ScriptedPeer milczacy;
  kontoNa(f, milczacy.Port(), kHaslo);
  TForm1 okno;
  otworzIUtworz(okno, "Ala");
  emit okno.Image69->clicked();
  ASSERT_TRUE(czekaj([&] { return !okno.Memo11->toPlainText().isEmpty() && milczacy.Accepted() == 1; }));
  EXPECT_EQ(linie(okno.Memo11), std::vector<std::string>{"Nawiązuję połączenie..."});

  // A second send while this one runs: the client's refusal, and the running one untouched.
  emit okno.Image69->clicked();
  ASSERT_EQ(dialogi.pokazane.size(), 1u);
  EXPECT_EQ(dialogi.pokazane[0].rodzaj, platform::RodzajOkna::Blad);

  QMetaObject::invokeMethod(okno.TimerSMTP, "timeout");
  EXPECT_FALSE(okno.TimerSMTP->isActive());
  const auto status = linie(okno.Memo11);
  ASSERT_EQ(status.size(), 4u);
  EXPECT_EQ(status[1], "");
  EXPECT_TRUE(
      status[2].starts_with("Raport nie może zostać wysłany - nastąpiły problemy z nawiązaniem połączenia."));
  EXPECT_TRUE(status[2].ends_with("adres email: raport@test.local"));
  EXPECT_EQ(status[3], "");
  EXPECT_TRUE(czekaj([&] { return milczacy.Received().find("QUIT\r\n") != std::string::npos; }));
  // The peer closing after QUIT is no delivery.
  milczacy.CloseClient();
  czekaj([&] { return okno.ZolvSmtpClient1().GetState() == zolv::ssNoOp; }, 3000);
  EXPECT_EQ(linie(okno.Memo11).size(), 4u);
}

// Every way a send can fail ends, within the watchdog's time, in the failure text, with the
// buttons as they were and no word of a delivery: a name that cannot be resolved (whether
// the socket layer says so at once or as a failed connect), a refused port, a server that
// refuses the login it requires, and one that stops answering (the watchdog's case).
TEST_F(RaportStrona, KazdaPorazkaKonczySieTekstem) {
  using zolv::test::SmtpScriptPeer;
  SmtpScriptPeer::Script wymagaLogowania = [](const std::string& w) -> SmtpScriptPeer::Answer {
    if (w.starts_with("EHLO")) return {"250-test.local\r\n250 AUTH LOGIN\r\n"};
    if (w.starts_with("AUTH")) return {"334 VXNlcm5hbWU6\r\n"};
    if (w.starts_with("MAIL")) return {"530 5.7.0 Authentication required\r\n"};
    if (w.starts_with("QUIT")) return {"221 bye\r\n"};
    static int linie = 0;
    return {++linie % 2 ? "334 UGFzc3dvcmQ6\r\n" : "535 5.7.8 failed\r\n"};
  };
  SmtpScriptPeer::Script milknie = [](const std::string& w) -> SmtpScriptPeer::Answer {
    if (w.starts_with("EHLO")) return {"250 test.local\r\n"};
    if (w.starts_with("QUIT")) return {"221 bye\r\n"};
    if (w.starts_with("RCPT")) return {""};
    return {"250 ok\r\n"};
  };
  struct Przypadek {
    const char* nazwa;
    std::string serwer;
    std::optional<SmtpScriptPeer::Script> skrypt;  // none: nothing listens on the port
    bool stroz;                                    // only the watchdog ends it
  } przypadki[] = {
      {"nazwa nie do rozwiązania", "nie-ma-takiego-serwera.invalid", std::nullopt, false},
      {"port zamknięty", "127.0.0.1", std::nullopt, false},
      {"serwer odmawia wymaganego logowania", "127.0.0.1", wymagaLogowania, false},
      {"serwer milknie w trakcie", "127.0.0.1", milknie, true},
  };
  for (const Przypadek& p : przypadki) {
    SCOPED_TRACE(p.nazwa);
    std::optional<SmtpScriptPeer> peer;
    if (p.skrypt) peer.emplace("220 test.local ESMTP\r\n", *p.skrypt);
    kontoNa(f, peer ? peer->Port() : zolv::test::RefusedPort(), kHaslo, p.serwer);
    TForm1 okno;
    otworzIUtworz(okno, "Ala");
    emit okno.Image69->clicked();
    const auto tekstPorazki = [&] {
      const auto status = linie(okno.Memo11);
      return status.size() >= 2 && status[status.size() - 2].starts_with(
                                       "Raport nie może zostać wysłany - nastąpiły "
                                       "problemy z nawiązaniem połączenia.");
    };
    if (p.stroz) {
      ASSERT_TRUE(czekaj([&] { return peer->Received().find("RCPT TO:") != std::string::npos; }));
      czekaj([] { return false; }, 200);
      EXPECT_FALSE(tekstPorazki());
      QMetaObject::invokeMethod(okno.TimerSMTP, "timeout");
    }
    ASSERT_TRUE(czekaj(tekstPorazki)) << zQString(okno.Memo11->toPlainText());
    EXPECT_FALSE(okno.TimerSMTP->isActive());
    const auto status = linie(okno.Memo11);
    EXPECT_TRUE(status[status.size() - 2].ends_with("adres email: raport@test.local"));
    EXPECT_EQ(status.back(), "");
    // Nothing the client still does afterwards changes the text.
    czekaj(
        [&] {
          return okno.ZolvSmtpClient1().GetTask() == zolv::stNoTask &&
                 okno.ZolvSmtpClient1().GetState() == zolv::ssNoOp;
        },
        3000);
    czekaj([] { return false; }, 100);
    EXPECT_EQ(linie(okno.Memo11), status);
    EXPECT_EQ(std::count(status.begin(), status.end(), std::string(narzedzia::kWyslano)), 0);
    EXPECT_EQ(okno.Image68->stan(), 1);
    EXPECT_EQ(okno.Image69->stan(), 1);
    EXPECT_TRUE(dialogi.pokazane.empty());
  }
}

}  // namespace

// The report page: building the text, saving it and sending it by e-mail.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>
#include <ctime>

#include "app/core/Globalne.h"
#include "app/shell/Okno1.h"
#include "app/tools/Raport.h"
#include "net/mail/Zolvsmtp.h"
#include "platform/dialogi/Dialogi.h"
#include "platform/gui/Formularz.h"
#include "platform/gui/SiatkaTekstowa.h"
#include "platform/gui/TekstQt.h"

namespace {

// T and Z convert between cp1250 strings and QString in the two directions.
QString T(std::string_view cp1250) { return platform::naQString(cp1250); }
std::string Z(const QString& tekst) { return platform::zQString(tekst); }

void dopisz(QPlainTextEdit* memo, std::string_view linia) { memo->appendPlainText(T(linia)); }

void blad(std::string_view tekst) {
  platform::dialogi().pokaz(platform::RodzajOkna::Blad, tekst, platform::Przyciski::Ok);
}

// A silent server must not hold the connection for ever once the watchdog has quit.
constexpr std::uint32_t kCiszaSerwera = 60000;

}  // namespace

// Start-up step 29.
void TForm1::WybierzPierwszyRodzajRaportu() { ComboBox6->setCurrentIndex(0); }

void TForm1::ComboBox6Change() {
  platform::wypiszLinie(*Memo14, narzedzia::OpisRodzajuRaportu(ComboBox6->currentIndex()));
}

void TForm1::Image70Click() {
  // Without a nick no report is built and the ready flag is not set.
  if (Edit2->text().isEmpty()) {
    platform::informacja(narzedzia::kBrakNicka);
    return;
  }
  // The memo is hidden while UtworzRaport refills it and shown again afterwards.
  Memo12->hide();
  UtworzRaport(ComboBox6->currentIndex());
  Memo12->show();
  // g_RaportGotowy set to 1 unlocks saving (Image68Click) and sending (Image69Click). Buttons
  // 68–69 are then redrawn to their rest state.
  g_RaportGotowy = 1;
  RysujPrzycisk(68, 69, 1);
}

void TForm1::UtworzRaport(int rodzaj) {
  Memo12->clear();
  // Without a database the memo stays empty, yet the caller still marks the report ready.
  if (!g_BazaDanych) return;
  narzedzia::DaneRaportu d;
  d.nick = Z(Edit2->text());
  d.email = Z(Edit3->text());
  d.komentarz = Z(Edit4->text());
  d.zgoda = CheckBox1->isChecked();
  d.wersjaProgramu = Z(Label13->text());
  d.dataProgramu = Z(Label15->text());
  d.wersjaBazy = Z(Label81->text());
  d.dataBazy = Z(Label9->text());
  d.wersjaSystemu = g_WersjaSystemu;
  d.folderWindows = Z(WindowsInfo5->text());
  d.folderProgramFiles = foldery_.programFiles;
  std::vector<narzedzia::Wiersz> procesy;
  // Processes are read from the grid's cells, six columns per row with the header skipped. The
  // report therefore follows the current sort order.
  for (int w = 1; w < StringGrid3->RowCount(); ++w) {
    narzedzia::Wiersz wiersz;
    for (int k = 0; k < 6; ++k) wiersz.push_back(StringGrid3->Cells(k, w));
    procesy.push_back(std::move(wiersz));
  }
  const auto linie = narzedzia::UtworzRaport(d, rodzaj, *g_BazaDanych, *maszyna_, procesy);
  QStringList tekst;
  for (const auto& l : linie) tekst << T(l);
  Memo12->setPlainText(tekst.join('\n'));
  Memo12->moveCursor(QTextCursor::Start);
  Memo12->ensureCursorVisible();
}

std::vector<std::string> TForm1::LinieRaportu() const {
  std::vector<std::string> linie;
  // Lines come back from the memo text, so edits made in the memo reach both the file and the
  // mail.
  for (const QString& l : Memo12->toPlainText().split('\n')) linie.push_back(Z(l));
  return linie;
}

void TForm1::Image68Click() {
  if (g_RaportGotowy != 1) return;
  const std::string nazwa = narzedzia::NazwaPlikuRaportu(Z(Edit2->text()));
  std::optional<std::filesystem::path> plik;
  // When SaveDialog1 is set, it replaces the Qt file dialog.
  if (SaveDialog1) {
    plik = SaveDialog1(nazwa);
  } else {
    const QString wybrany = QFileDialog::getSaveFileName(
        this, QString(), QFile::decodeName(folderRoboczy_.c_str()) + '/' + T(nazwa),
        T("Plik raportu (*.txt)"));
    // An empty name means the dialog was cancelled. plik stays empty and nothing is written.
    if (!wybrany.isEmpty()) plik = std::filesystem::path(QFile::encodeName(wybrany).toStdString());
  }
  if (plik) {
    // The path from ZRozszerzeniem is used both for writing and in the error text.
    const auto docelowy = narzedzia::ZRozszerzeniem(*plik);
    try {
      narzedzia::ZapiszRaport(docelowy, LinieRaportu());
    } catch (const std::exception&) {
      blad("Nie można zapisać pliku " + Z(QFile::decodeName(docelowy.c_str())) + ".");
    }
  }
  std::error_code e;
  // The working directory goes back to folderRoboczy_ whether or not a file was saved. This
  // overload reports a failure in e instead of throwing.
  std::filesystem::current_path(folderRoboczy_, e);
}

// The client is created on first use and kept in smtp_. Its callbacks capture this and forward to
// the two handlers below.
zolv::TZolvSmtpClient& TForm1::ZolvSmtpClient1() {
  if (!smtp_) {
    smtp_ = std::make_shared<zolv::TZolvSmtpClient>();
    smtp_->SetIdleTimeout(kCiszaSerwera);
    smtp_->XMailer = narzedzia::XMailerRaportu();
    smtp_->OnStateChange = [this](zolv::TZolvCustomSmtpClient*, zolv::TZolvSmtpStates s) {
      ZolvSmtpClient1StateChange(s);
    };
    smtp_->OnTaskComplete = [this](zolv::TZolvCustomSmtpClient*, zolv::TZolvSmtpTasks t) {
      ZolvSmtpClient1TaskComplete(t);
    };
  }
  return *smtp_;
}

void TForm1::Image69Click() {
  if (g_RaportGotowy != 1) return;
  zolv::TZolvSmtpClient& klient = ZolvSmtpClient1();
  // Without settings, an account of default values is used.
  const KontoRaportu konto = ustawienia_ ? ustawienia_->raport : KontoRaportu{};
  const std::string serwer = konto.serwer + ":" + std::to_string(konto.port);
  // A running send still reads its message: leave it alone and let the client refuse.
  const bool zajety = klient.GetState() != zolv::ssNoOp;
  try {
    if (!zajety) {
      klient.EnableAuth = true;
      klient.UserID = konto.uzytkownik;
      klient.Domain = konto.domena;
      klient.Password = konto.haslo;
      narzedzia::WiadomoscRaportu(klient.Message(), Z(Edit2->text()), konto, LinieRaportu(),
                                  std::time(nullptr));
      // The flag is cleared so that this send can report its own failure once.
      wysylkaPorzucona_ = false;
    }
    klient.SendMail(serwer, false);
    TimerSMTP->start();
  } catch (const std::exception& e) {
    // When the client was busy, the error is shown in a dialog. Otherwise the send is abandoned
    // and the failure lines go to Memo11.
    if (zajety)
      blad(e.what());
    else
      PorzucWysylke();  // a name that cannot be resolved fails here, before any connection
  }
}

void TForm1::PorzucWysylke() {
  // The flag lets the failure text appear only once per send, although the timer, a task end and a
  // caught exception can each arrive here.
  if (wysylkaPorzucona_) return;
  wysylkaPorzucona_ = true;
  TimerSMTP->stop();
  const std::string skrzynka = ustawienia_ ? ustawienia_->raport.skrzynka : std::string();
  for (const auto& linia : narzedzia::LinieBrakuPolaczenia(skrzynka)) dopisz(Memo11, linia);
  try {
    // Callbacks fired by Quit return early because the flag is already set.
    ZolvSmtpClient1().Quit();
  } catch (const std::exception&) {
    // The connection is going anyway; the lines above already say so.
  }
}

void TForm1::ZolvSmtpClient1StateChange(zolv::TZolvSmtpStates stan) {
  if (wysylkaPorzucona_) return;  // what the client still does after the failure text is no news
  // Only states that LiniaStanuSmtp turns into a line are written.
  if (const auto linia = narzedzia::LiniaStanuSmtp(zolv::TZolvSmtpClient::StateToStr(stan)))
    dopisz(Memo11, *linia);
}

void TForm1::ZolvSmtpClient1TaskComplete(zolv::TZolvSmtpTasks zadanie) {
  // After the failure text, the close that follows its QUIT is no delivery.
  if (wysylkaPorzucona_) return;
  // Only a finished stSendMail counts as delivered. Any other completed task is handled as a
  // failure.
  if (zadanie == zolv::stSendMail) {
    TimerSMTP->stop();
    dopisz(Memo11, narzedzia::kWyslano);
  } else {
    PorzucWysylke();
  }
}

void TForm1::TimerSMTPTimer() {
  // Whatever the send still waits for (a connection, a reply), its time is up.
  if (ZolvSmtpClient1().GetTask() != zolv::stNoTask) PorzucWysylke();
  TimerSMTP->stop();
}

#pragma once
// The report page without its controls: the report text of each kind, the services the
// knowledge base does not list, the process blocks, the save file and the mail fields.
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/Database.h"
#include "app/core/Ustawienia.h"
#include "app/tools/Wspolne.h"
#include "platform/machine/Maszyna.h"

namespace zolv {
class TZolvMessage;
}

namespace narzedzia {

// ComboBox6: 0 "Podstawowy" (unlisted services, threatening processes), 1 "Diagnostyczny"
// (every service and process).
enum RodzajRaportu { kRaportPodstawowy = 0, kRaportDiagnostyczny = 1 };
// SprawdzUslugi's third mode: only the count (the start page).
inline constexpr int kTylkoLiczba = 2;

inline constexpr std::string_view kBrakNicka = "Proszę podać swój nick.";
inline constexpr std::string_view kBladOdczytu = "Błąd odczytu";

struct DaneRaportu {
  std::string nick, email, komentarz;  // Edit2, Edit3, Edit4
  bool zgoda = false;                  // CheckBox1
  std::string wersjaProgramu, dataProgramu, wersjaBazy, dataBazy;
  int wersjaSystemu = 99;  // the OS index
  std::string folderWindows, folderProgramFiles;
};

// Mode 0: the services no `Uslugi` row names by key and display name (A-Z folded; "wcncsvc"
// counts as named while the table has any row); 1: every service; 2: the count alone.
// Modes 0 and 1 append five lines and an empty one per service, then the two count lines,
// to `linie`. Returns the services written (mode 1: every service) or counted.
int SprawdzUslugi(Database& baza, const platform::machine::Maszyna& maszyna, int tryb,
                  std::vector<std::string>* linie);

// The six-line blocks of the process grid's rows (cells of columns 0-5, in grid order):
// rows whose threat is a number other than 0, then for kind 1 those whose threat is 0.
// Returns the number of blocks.
int BlokiProcesow(const std::vector<Wiersz>& procesy, int rodzaj, std::vector<std::string>& linie);

// The whole report text, line by line.
std::vector<std::string> UtworzRaport(const DaneRaportu& dane, int rodzaj, Database& baza,
                                      const platform::machine::Maszyna& maszyna,
                                      const std::vector<Wiersz>& procesy);

// Memo14's text for a kind; empty for another index.
std::vector<std::string> OpisRodzajuRaportu(int rodzaj);

// The save dialog's proposed name: "Raport Velkord " + nick, kept a bare file name (path
// separators, control and reserved characters of a nick become "_", ".." cannot appear).
std::string NazwaPlikuRaportu(std::string_view nick);
// The dialog's default extension "txt" when the chosen name has none.
std::filesystem::path ZRozszerzeniem(std::filesystem::path plik);
// Writes the lines as the text file of a Windows program (CP1250, CRLF after each line),
// replacing the file whole. Throws std::system_error when it cannot be written.
void ZapiszRaport(const std::filesystem::path& plik, const std::vector<std::string>& linie);

// The e-mail of a report: subject, and the report mailbox as sender and only recipient.
struct PolaWiadomosci {
  std::string temat, od;
  std::vector<std::string> do_;
};
PolaWiadomosci PolaRaportu(std::string_view nick, std::string_view skrzynka);
// The report's Date (RFC 5322, the local zone), a Message-ID no other message has (the
// time and a random number, at the account's domain), and the X-Mailer: the library's
// version as the program's Polish settings write it, with a decimal comma.
std::string DataWiadomosci(std::time_t kiedy);
std::string IdentyfikatorWiadomosci(std::string_view domena);
std::string XMailerRaportu();
// The report's message made anew in `m`: the fields above, the lines as text/plain in
// windows-1250 (readers show the nick and the comment only when the charset is named),
// quoted-printable.
void WiadomoscRaportu(zolv::TZolvMessage& m, std::string_view nick, const KontoRaportu& konto,
                      const std::vector<std::string>& linie, std::time_t kiedy);

// Memo11's line for a state text of the SMTP client, nothing for the other states.
std::optional<std::string> LiniaStanuSmtp(std::string_view stan);
inline constexpr std::string_view kWyslano = "Wiadomość została wysłana.";
// The watchdog's lines (an empty one, the text ending in the report mailbox, an empty one).
std::vector<std::string> LinieBrakuPolaczenia(std::string_view skrzynka);

}  // namespace narzedzia

#pragma once
// The services page without its controls: the list of installed services, showing one
// joined with its knowledge-base row, changing its start type, starting and stopping it,
// and the knowledge base's service count.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/Database.h"
#include "app/core/Historia.h"
#include "app/tools/Wspolne.h"
#include "platform/machine/Maszyna.h"

namespace narzedzia {

// Names of the service states 0-7 ("" for 0 and unknown states).
std::string NazwaStanuUslugi(std::uint32_t stan);

// Hints of the start/stop and description buttons.
inline constexpr std::string_view kHintUruchom = "Uruchom,22,2,";
inline constexpr std::string_view kHintZatrzymaj = "Zatrzymaj,19,2,";
inline constexpr std::string_view kHintOpisWindows = "Pokaż oryginalny opis,35,2,";
inline constexpr std::string_view kHintOpisBazy = "Pokaż opis z bazy Velkord,18,2,";

struct UslugaSystemu {
  std::string nazwaKlucza;
  std::string nazwaWyswietlana;
  std::uint32_t stan = 0;
};

// The Win32 services in every state, in the manager's order.
std::vector<UslugaSystemu> WyliczUslugi(const platform::machine::Maszyna& maszyna);

// Display names of the services whose key opens with full access and holds a readable
// "Start", "ImagePath" and "Description" (none without administrator rights).
std::vector<std::string> ListaUslug(const platform::machine::Maszyna& maszyna);

// Number of distinct service key names in table Uslugi.
int PoliczUslugiWBazie(Database& baza);

// The page a service is shown for: the description goes to Memo7 on the services page and
// to Memo10 on the wizard page.
enum class StronaUslugi { Uslugi, Kreatory };

// The shown service: what start type change, default, start and stop act on.
struct StanUslugi {
  bool wybrana = false;  // a service was taken; nothing below acts otherwise
  std::string klucz;     // "\SYSTEM\CurrentControlSet\services\" + key name
  std::string nazwa;     // the name as listed
  std::string nazwaKlucza;
  std::string staryStart;         // "Start" in decimal, the old value of a history record
  int domyslnyStart = 0;          // of this Windows, 0 when the knowledge base gives none
  bool zatwierdzAktywny = false;  // Image9, Image43, ComboBox3 enabled
  bool domyslneAktywny = false;   // Image44 enabled (also needs zatwierdzAktywny)
};

enum class PrzyciskStartu { BezZmian, Uruchom, Zatrzymaj };

struct PokazanaUsluga {
  StanUslugi stan;
  std::vector<std::string> opis;  // replaces the description memo of the page
  bool brakOpisu = false;         // Memo7 gets the no-description text, whatever the page
  std::string sciezka;            // Memo5
  std::string kluczTekst;         // Memo6
  std::string stanTekst;          // Edit1
  int indeksStartu = -1;          // ComboBox3, -1 no valid selection
  Ikona ikona = Ikona::Brak;
  PrzyciskStartu przycisk = PrzyciskStartu::BezZmian;  // Image9's hint
};

// The lines of the no-description text.
std::vector<std::string> BrakOpisuUslugi();

// Shows the service named `nazwa` (the list item, or column 0 of the wizard grid's row).
// With several knowledge-base rows, or no installed service of that name, the previous
// service is forgotten: every button stays disabled.
PokazanaUsluga PokazUsluge(Database& baza, const platform::machine::Maszyna& maszyna, int wersja,
                           const OpcjeBezpieczenstwa& opcje, StronaUslugi strona, const std::string& nazwa,
                           bool oryginalnyOpis);

// ComboBox3 index for a start value and back: 2/3/4 <-> 0/1/2.
int IndeksStartu(std::uint32_t start);
std::optional<std::uint32_t> StartZIndeksu(int indeks);

enum class ZmianaUslugi { Nieaktywne, Zapisano, Odmowa, Blad };

struct WynikUslugi {
  ZmianaUslugi wynik = ZmianaUslugi::Nieaktywne;
  std::optional<int> indeksStartu;  // ComboBox3 after a declined change
  std::vector<WpisHistorii> wpisy;  // the records stored before the change
};

// Writes the start type of ComboBox3's index `indeks`; on success the old value becomes it.
WynikUslugi ZmienStartUslugi(const platform::machine::Maszyna& maszyna, StanUslugi& stan, int indeks,
                             const OpcjeBezpieczenstwa& opcje, const Zegar& zegar,
                             const ZapisHistorii& zapis = {});
// The default button: the index of the default, then the change (also for a default
// outside 2-4, which then fails as the change does).
WynikUslugi DomyslnyStartUslugi(const platform::machine::Maszyna& maszyna, StanUslugi& stan,
                                const OpcjeBezpieczenstwa& opcje, const Zegar& zegar, int& indeksPola,
                                const ZapisHistorii& zapis = {});

// How long starting and stopping wait for the end of a pending state.
struct Oczekiwanie {
  int odpytan = 200;
  std::chrono::milliseconds przerwa{50};
};

enum class SterowanieUslugi { Nic, Gotowe, PrzekroczonyCzas };

struct WynikSterowania {
  SterowanieUslugi wynik = SterowanieUslugi::Nic;
  std::string stanTekst;  // Edit1 when not Nic
  PrzyciskStartu przycisk = PrzyciskStartu::BezZmian;
};

inline constexpr std::string_view kKomunikatCzasUslugi =
    "Usługa nie zakończyła zmiany stanu w oczekiwanym czasie. Sprawdź jej stan później.";

// Image9: starts the service when the hint is kHintUruchom, stops it when kHintZatrzymaj.
// A refused start or stop changes nothing; a pending state that outlasts `oczekiwanie` is
// said in kKomunikatCzasUslugi.
WynikSterowania UruchomLubZatrzymajUsluge(const platform::machine::Maszyna& maszyna, const StanUslugi& stan,
                                          std::string_view hint, const Oczekiwanie& oczekiwanie = {});

// Image10: the new source flag; `hint` receives the button's new hint.
bool PrzelaczOpisUslugi(bool oryginalnyOpis, std::string& hint);

}  // namespace narzedzia

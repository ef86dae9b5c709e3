#pragma once
// Skins: the record of colours, bitmaps and flags the main window paints itself with, its
// built-in values ("Standart"), the reader of Skins\<name>.ini, the list of installed skins
// and the preview of one. GUI-free: images are QImage, nothing here touches a widget.
#include <QColor>
#include <QImage>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
struct WygladPrzyciskow;
}

enum class RodzajPola { Obraz, Kolor, Flaga };

struct PoleSkorki {
  const char* sekcja;  // "[Button]"
  const char* klucz;   // "Active 85x20 px"
  RodzajPola rodzaj;
  const char* wbudowana;  // the built-in value as a skin file writes it
};

// Every key of the record, in the order of its sections.
const std::vector<PoleSkorki>& PolaSkorki();
// The fifteen section headers, in the order the reader tries them.
const std::vector<std::string_view>& SekcjeSkorki();

// Colour from text: one of the 41 colour names (clRed, clBtnFace...), or an integer in
// decimal, "$hex" or "0xhex", taken as the colour value (red in the low byte). Names and
// hex digits are read without regard to case.
std::optional<std::uint32_t> KolorZTekstu(std::string_view tekst);
// The colour a colour value paints; system colours (high byte 0xFF) take the classic
// Windows defaults. Empty for a system colour index that does not exist.
std::optional<QColor> KolorQ(std::uint32_t wartosc);
// The reader's rewrite of "0xRRGGBB" to the decimal colour value; empty when it is no number.
std::optional<std::string> ZamienKolorSzesnastkowy(std::string_view wartosc);
// Characters of code 32 or below removed from both ends.
std::string_view PrzytnijSkorka(std::string_view tekst);

class RekordSkorki {
 public:
  RekordSkorki();  // the built-in values

  // The text of a key (section and key compare without regard to the case of A-Z); empty
  // for a key the record does not have.
  const std::string& wartosc(std::string_view sekcja, std::string_view klucz) const;
  bool ustaw(std::string_view sekcja, std::string_view klucz, std::string wartosc);

  // Typed reads. A value that does not convert gives the built-in one (the reader has
  // already reported it).
  QColor kolor(std::string_view sekcja, std::string_view klucz) const;
  bool flaga(std::string_view sekcja, std::string_view klucz) const;
  // The bitmap loaded by the last WczytajSkorke (null before it, or when even the built-in
  // file is missing).
  const QImage& obraz(std::string_view sekcja, std::string_view klucz) const;

  // What the image-button painter needs; a new object after every load.
  std::shared_ptr<const platform::WygladPrzyciskow> wygladPrzyciskow() const;

 private:
  friend struct WczytywanieSkorki;
  std::size_t indeks(std::string_view sekcja, std::string_view klucz) const;  // npos when none
  std::vector<std::string> wartosci_;                                         // parallel to PolaSkorki()
  std::map<std::size_t, QImage> obrazy_;
  std::shared_ptr<const platform::WygladPrzyciskow> wyglad_;
};

// The program's record: built-in values from the start of the run.
inline RekordSkorki Skorka;
// The skins folder under the working directory.
inline const std::string g_FolderSkorek = "Skins\\";

// "[General]" values of a skin file; a key the file lacks stays empty.
struct OpisSkorki {
  std::optional<std::string> autor, wersja, komentarze;
};

struct WynikSkorki {
  bool wczytano = false;           // the file was read (false: built-in skin in force)
  OpisSkorki opis;                 // for Label169-Label171
  std::vector<std::string> bledy;  // what was reported, one line each (CP1250)
};

// Reads <katalog>\Skins\<plik> into `rekord` (keys the file does not name keep their
// values), checks every colour, flag and bitmap, loads the bitmaps once, and reports all
// faults in one message. A file that cannot be opened or has a line over 254 characters
// puts the built-in skin in force.
WynikSkorki WczytajSkorke(const std::filesystem::path& katalog, std::string_view plik,
                          RekordSkorki& rekord = Skorka);

// Names (CP1250) of the skin files in <katalog>\Skins whose first line is the skin header,
// in name order.
std::vector<std::string> WczytajListeSkorek(const std::filesystem::path& katalog);

// Author, version and comments of a skin, wherever they stand in its file.
OpisSkorki PodgladSkorki(const std::filesystem::path& katalog, std::string_view plik);

// A path under the skins folder from a skin's bitmap value ("Standart\Top.bmp"), found
// without regard to case; empty when it leaves the folder or does not exist.
std::optional<std::filesystem::path> SciezkaWSkorkach(const std::filesystem::path& folderSkorek,
                                                      std::string_view wartosc);

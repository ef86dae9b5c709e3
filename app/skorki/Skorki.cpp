/*
 * Loads skin files, which are INI-like texts in the Skins folder whose values override a fixed
 * table of built-in colours, flags and bitmaps. RekordSkorki keeps one value string per PolaSkorki
 * entry, in that table's order, plus bitmaps keyed by the same index. WczytajSkorke parses a file
 * into a copy of the record and converts 0x colours to the decimal form the record stores. It then
 * hands the record to sprawdzIZaladuj, which checks every field, loads the bitmaps, falls back to
 * built-ins and builds the button look; the errors it collects are shown once by zglos.
 * WczytajListeSkorek and PodgladSkorki only read files and never touch a record.
 */
#include "app/skorki/Skorki.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <system_error>

#include "platform/dialogi/Dialogi.h"
#include "platform/fs/Pliki.h"
#include "platform/gui/MalarzPrzyciskow.h"
#include "platform/gui/TekstQt.h"
#include "platform/text/Utf8.h"

namespace fs = std::filesystem;

namespace {

// Marks a section/key pair absent from PolaSkorki; RekordSkorki::indeks returns it.
constexpr std::size_t kBrak = std::string::npos;
// This is the longest line accepted after a trailing CR is removed; the reader gives up on
// anything longer.
constexpr std::size_t kNajdluzszyWiersz = 254;
// A file must have this as its first line to be listed by WczytajListeSkorek; it is compared after
// trimming, ignoring ASCII case.
constexpr std::string_view kNaglowek = "; Plik konfiguracyjny skórki dla programu Velkord";
// Only this many error lines are listed in one message; the rest are counted.
constexpr std::size_t kNajwiecejBledowWKomunikacie = 12;

std::string razem(std::initializer_list<std::string_view> czesci) {
  std::string s;
  for (auto c : czesci) s += c;
  return s;
}

// Windows file names on a Linux disk are UTF-8; program text is CP1250.
std::string naDysk(std::string_view cp1250) { return platform::utf8ZCp1250(cp1250); }
std::string zDysku(const fs::path& nazwa) {
  return platform::zQString(QString::fromUtf8(nazwa.filename().string()));
}

// Lines of a text file, LF or CRLF, each at most 254 characters; never reads more of a
// line than that.
class Wiersze {
 public:
  // Only a regular file is opened: a missing path, a directory or the empty path leave the stream
  // closed, so otwarty() is false.
  explicit Wiersze(const fs::path& plik) {
    std::error_code ec;
    if (fs::is_regular_file(plik, ec)) we_.open(plik, std::ios::binary);
  }
  bool otwarty() const { return we_.is_open() && !we_.bad(); }
  // False at the end of the file, or when a line is too long (then `zaDlugi`).
  bool nastepny(std::string& wiersz) {
    wiersz.clear();
    auto* bufor = we_.rdbuf();
    // End of file is checked before counting, so a file ending in LF does not yield an extra empty
    // line.
    if (!otwarty() || bufor->sgetc() == std::char_traits<char>::eof()) return false;
    // The count includes a line that is rejected as too long, so numer() names that line in the
    // error.
    ++numer_;
    for (int c; (c = bufor->sbumpc()) != std::char_traits<char>::eof();) {
      if (c == '\n') break;
      // The buffer may hold 255 bytes so that a 254-character line plus its CR fits; a 256th byte
      // stops reading without consuming the rest of the line.
      if (wiersz.size() == kNajdluzszyWiersz + 1) {  // room for a CR before the LF
        zaDlugi_ = true;
        return false;
      }
      wiersz.push_back(char(c));
    }
    if (!wiersz.empty() && wiersz.back() == '\r') wiersz.pop_back();
    // A 255-character line without a CR reaches the LF at size 255 and is rejected here; the same
    // line ending in CR shrinks to 254 and passes.
    if (wiersz.size() > kNajdluzszyWiersz) {
      zaDlugi_ = true;
      return false;
    }
    return true;
  }
  bool zaDlugi() const { return zaDlugi_; }
  int numer() const { return numer_; }

 private:
  // Binary mode lets CR bytes through unchanged, and nastepny strips them itself.
  std::ifstream we_;
  bool zaDlugi_ = false;
  int numer_ = 0;
};

// Both views point into the line given to rozdziel and are valid only while that line lives.
struct KluczIWartosc {
  std::string_view klucz, wartosc;
};
// Key before the first "=", value after it, both trimmed; no "=": the whole line is key.
KluczIWartosc rozdziel(std::string_view wiersz) {
  const auto rownasie = wiersz.find('=');
  if (rownasie == std::string_view::npos) return {PrzytnijSkorka(wiersz), {}};
  // Only the first "=" splits the line, so "a = b=c" gives key "a" and value "b=c".
  return {PrzytnijSkorka(wiersz.substr(0, rownasie)), PrzytnijSkorka(wiersz.substr(rownasie + 1))};
}

// Checks that the name is a single path component: it rejects empty, "." and "..", and any
// backslash, slash, colon or NUL; the explicit length 4 keeps the NUL in the set.
bool nazwaGola(std::string_view n) {
  return !n.empty() && n != "." && n != ".." &&
         n.find_first_of(std::string_view("\\/:\0", 4)) == std::string_view::npos;
}

// Skin files are looked up only directly inside the Skins folder, case-insensitively; the name is
// converted to UTF-8 for the disk.
std::optional<fs::path> plikSkorki(const fs::path& katalog, std::string_view plik) {
  if (!nazwaGola(plik)) return std::nullopt;
  const auto folder = platform::znajdzBezWielkosci(katalog, "Skins");
  if (!folder) return std::nullopt;
  return platform::znajdzBezWielkosci(*folder, naDysk(plik));
}

bool jestNaglowkiem(std::string_view pierwszy) {
  return platform::rowneAscii(PrzytnijSkorka(pierwszy), kNaglowek);
}

// The names map position for position onto kWartosciKolorow.
const char* const kNazwyKolorow[] = {"clBlack", "clMaroon",  "clGreen",  "clOlive", "clNavy", "clPurple",
                                     "clTeal",  "clGray",    "clSilver", "clRed",   "clLime", "clYellow",
                                     "clBlue",  "clFuchsia", "clAqua",   "clWhite"};
constexpr std::uint32_t kWartosciKolorow[] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                              0x808000, 0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF,
                                              0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
// System colours by index, and the classic scheme's RGB for each.
const char* const kNazwySystemowe[] = {
    "clScrollBar",    "clBackground",     "clActiveCaption", "clInactiveCaption", "clMenu",
    "clWindow",       "clWindowFrame",    "clMenuText",      "clWindowText",      "clCaptionText",
    "clActiveBorder", "clInactiveBorder", "clAppWorkSpace",  "clHighlight",       "clHighlightText",
    "clBtnFace",      "clBtnShadow",      "clGrayText",      "clBtnText",         "clInactiveCaptionText",
    "clBtnHighlight", "cl3DDkShadow",     "cl3DLight",       "clInfoText",        "clInfoBk"};
constexpr std::uint32_t kRgbSystemowe[] = {
    0xD4D0C8, 0x3A6EA5, 0x0A246A, 0x808080, 0xD4D0C8, 0xFFFFFF, 0x000000, 0x000000, 0x000000,
    0xFFFFFF, 0xD4D0C8, 0xD4D0C8, 0x808080, 0x0A246A, 0xFFFFFF, 0xD4D0C8, 0x808080, 0x808080,
    0x000000, 0xD4D0C8, 0xFFFFFF, 0x404040, 0xD4D0C8, 0x000000, 0xFFFFE1};
// KolorZTekstu encodes a position in kNazwySystemowe that KolorQ then uses to index kRgbSystemowe,
// so both tables must stay the same length.
static_assert(std::size(kNazwySystemowe) == 25 && std::size(kRgbSystemowe) == 25);

// Reads an optional sign, then hex after "$" or "0x"/"0X", or decimal otherwise. Hex may reach
// 0xFFFFFFFF, while decimal is limited to -2147483648..2147483647. Negatives wrap to 32 bits: "-1"
// gives 0xFFFFFFFF, "$FF" gives 255 and "2147483648" gives nullopt.
std::optional<std::uint32_t> liczba(std::string_view t) {
  bool minus = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    minus = t[0] == '-';
    t.remove_prefix(1);
  }
  int podstawa = 10;
  if (!t.empty() && t[0] == '$') {
    podstawa = 16;
    t.remove_prefix(1);
  } else if (t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    podstawa = 16;
    t.remove_prefix(2);
  }
  // A sign or prefix with no digits after it, such as "-", "$" or "0x", is rejected, as is the
  // empty string.
  if (t.empty()) return std::nullopt;
  std::uint64_t w = 0;
  const auto [koniec, blad] = std::from_chars(t.data(), t.data() + t.size(), w, podstawa);
  // Any trailing character, as in "12px", makes the whole text invalid.
  if (blad != std::errc() || koniec != t.data() + t.size()) return std::nullopt;
  const std::uint64_t granica = podstawa == 16 ? 0xFFFFFFFFull : (minus ? 0x80000000ull : 0x7FFFFFFFull);
  if (w > granica) return std::nullopt;
  return minus ? std::uint32_t(0u - std::uint32_t(w)) : std::uint32_t(w);
}

// Any number is a valid flag; callers treat every non-zero value as on.
std::optional<int> flaga(std::string_view t) {
  auto w = liczba(t);
  if (!w) return std::nullopt;
  return int(*w);
}

// The built-in values' colours are written as a skin file writes them.
std::string wbudowana(const PoleSkorki& p) {
  if (p.rodzaj != RodzajPola::Kolor) return p.wbudowana;
  return ZamienKolorSzesnastkowy(p.wbudowana).value_or("0");
}

// Returned by reference for fields with no loaded bitmap; being static keeps that reference valid.
const QImage kPusty;

}  // namespace

// Lets the loader reach the record's storage without widening its interface.
struct WczytywanieSkorki {
  static std::vector<std::string>& wartosci(RekordSkorki& r) { return r.wartosci_; }
  static std::map<std::size_t, QImage>& obrazy(RekordSkorki& r) { return r.obrazy_; }
  static void zbudujWyglad(RekordSkorki& r);
};

// The position of each entry fixes its index in a record's values and bitmaps. Built-in bitmap
// paths are relative to the Skins folder, separated by backslashes, and are resolved by
// SciezkaWSkorkach.
const std::vector<PoleSkorki>& PolaSkorki() {
  using enum RodzajPola;
  static const std::vector<PoleSkorki> pola = {
      {"[Top]", "Image", Obraz, "Standart\\Top.bmp"},
      {"[Background]", "Color", Kolor, "0xE1E1E1"},
      {"[Button]", "Inactive 85x20 px", Obraz, "Standart\\Button_1.bmp"},
      {"[Button]", "Inactive 95x20 px", Obraz, "Standart\\Button_2.bmp"},
      {"[Button]", "Inactive 120x20 px", Obraz, "Standart\\Button_3.bmp"},
      {"[Button]", "Inactive 190x20 px", Obraz, "Standart\\Button_4.bmp"},
      {"[Button]", "Active 85x20 px", Obraz, "Standart\\Button_1.bmp"},
      {"[Button]", "Active 95x20 px", Obraz, "Standart\\Button_2.bmp"},
      {"[Button]", "Active 120x20 px", Obraz, "Standart\\Button_3.bmp"},
      {"[Button]", "Active 190x20 px", Obraz, "Standart\\Button_4.bmp"},
      {"[Button]", "Disable 85x20 px", Obraz, "Standart\\Button_1.bmp"},
      {"[Button]", "Disable 95x20 px", Obraz, "Standart\\Button_2.bmp"},
      {"[Button]", "Disable 120x20 px", Obraz, "Standart\\Button_3.bmp"},
      {"[Button]", "Disable 190x20 px", Obraz, "Standart\\Button_4.bmp"},
      {"[Button]", "Inactive font color", Kolor, "0x000000"},
      {"[Button]", "Active font color", Kolor, "0xFFFF00"},
      {"[Button]", "Disable font color", Kolor, "0x808080"},
      {"[Button]", "Transparent", Flaga, "1"},
      {"[Text]", "Transparent", Flaga, "0"},
      {"[Text]", "Background color", Kolor, "0xE1E1E1"},
      {"[Text]", "Text color", Kolor, "0x000000"},
      {"[CheckBox]", "Background color", Kolor, "0xE1E1E1"},
      {"[CheckBox]", "Text color", Kolor, "0x000000"},
      {"[RadioButton]", "Background color", Kolor, "0xE1E1E1"},
      {"[RadioButton]", "Text color", Kolor, "0x000000"},
      {"[Memo]", "Background color", Kolor, "0xFFFFFF"},
      {"[Memo]", "Text color", Kolor, "0x000000"},
      {"[ComboBox]", "Background color", Kolor, "0xFFFFFF"},
      {"[ComboBox]", "Text color", Kolor, "0x000000"},
      {"[ComboBox]", "Background active color", Kolor, "0xFFFFFF"},
      {"[ComboBox]", "Text active color", Kolor, "0x000000"},
      {"[List]", "Background color", Kolor, "0xFFFFFF"},
      {"[List]", "Text color", Kolor, "0x000000"},
      {"[List]", "Background active color", Kolor, "0xFFFFFF"},
      {"[List]", "Text active color", Kolor, "0x000000"},
      {"[Table]", "Standart background color", Kolor, "0xFFFFFF"},
      {"[Table]", "Standart text color", Kolor, "0x000000"},
      {"[Table]", "Fixed background color", Kolor, "0xAAAAAA"},
      {"[Table]", "Fixed text color", Kolor, "0x000000"},
      {"[Table]", "True background color", Kolor, "0x99FF55"},
      {"[Table]", "True text color", Kolor, "0x000000"},
      {"[Table]", "Unknown background color", Kolor, "0xDDDDDD"},
      {"[Table]", "Unknown text color", Kolor, "0x000000"},
      {"[Table]", "Average danger background color", Kolor, "0xF5FF00"},
      {"[Table]", "Average danger text color", Kolor, "0x000000"},
      {"[Table]", "High danger background color", Kolor, "0xF53300"},
      {"[Table]", "High danger text color", Kolor, "0x000000"},
      {"[Table]", "Highlight background color", Kolor, "0x777777"},
      {"[Table]", "Highlight text color", Kolor, "0xFFFFFF"},
      {"[Table]", "Highlight True background color", Kolor, "0x66AA33"},
      {"[Table]", "Highlight High Background Color", Kolor, "0xC50000"},
      {"[Table]", "Highlight Average Background Color", Kolor, "0xF5DD00"},
      {"[Table]", "Highlight Unknown Background Color", Kolor, "0x666666"},
      {"[Sign]", "No", Obraz, "Standart\\pnon.bmp"},
      {"[Sign]", "Green", Obraz, "Standart\\plow.bmp"},
      {"[Sign]", "Yellow", Obraz, "Standart\\pmid.bmp"},
      {"[Sign]", "Red 1", Obraz, "Standart\\phig1.bmp"},
      {"[Sign]", "Red 2", Obraz, "Standart\\phig2.bmp"},
      {"[GroupBox]", "Background color", Kolor, "0xE1E1E1"},
      {"[GroupBox]", "Text color", Kolor, "0x000000"},
      {"[Edit]", "Background color", Kolor, "0xE1E1E1"},
      {"[Edit]", "Text color", Kolor, "0x000000"},
      {"[ProgressBar]", "Color", Kolor, "0x000000"},
  };
  return pola;
}

// These are the section headers recognised while parsing; "[General]" has no fields in PolaSkorki
// and carries only Author, Version and Comments.
const std::vector<std::string_view>& SekcjeSkorki() {
  static const std::vector<std::string_view> sekcje = {
      "[General]",  "[Top]",         "[Background]", "[Button]",   "[Text]",
      "[CheckBox]", "[RadioButton]", "[Memo]",       "[ComboBox]", "[List]",
      "[Table]",    "[Sign]",        "[GroupBox]",   "[Edit]",     "[ProgressBar]"};
  return sekcje;
}

// Strips bytes 0..32 from both ends (spaces, tabs, CR); the unsigned cast stops CP1250 letters
// above 127 from counting as blanks.
std::string_view PrzytnijSkorka(std::string_view t) {
  while (!t.empty() && static_cast<unsigned char>(t.front()) <= 32) t.remove_prefix(1);
  while (!t.empty() && static_cast<unsigned char>(t.back()) <= 32) t.remove_suffix(1);
  return t;
}

// The 16 named colours are tried first, then the system names, encoded as 0xFF000000 plus their
// index ("clMenu", index 4, gives 0xFF000004); anything else is parsed by liczba. All names are
// matched ignoring ASCII case.
std::optional<std::uint32_t> KolorZTekstu(std::string_view tekst) {
  for (std::size_t i = 0; i < std::size(kNazwyKolorow); ++i)
    if (platform::rowneAscii(tekst, kNazwyKolorow[i])) return kWartosciKolorow[i];
  for (std::size_t i = 0; i < std::size(kNazwySystemowe); ++i)
    if (platform::rowneAscii(tekst, kNazwySystemowe[i])) return 0xFF000000u | std::uint32_t(i);
  return liczba(tekst);
}

// With the top bit set, only 0xFF0000nn with nn below 25 is accepted, and its RGB comes from
// kRgbSystemowe, stored as 0xRRGGBB. Otherwise the low byte is red, the next green and the third
// blue, with the top byte ignored: 0x332211 gives red 0x11, green 0x22 and blue 0x33.
std::optional<QColor> KolorQ(std::uint32_t w) {
  if (w & 0x80000000u) {
    const std::uint32_t indeks = w & 0xFFu;
    if ((w & 0x7FFFFF00u) != 0x7F000000u || indeks >= std::size(kRgbSystemowe)) return std::nullopt;
    const std::uint32_t rgb = kRgbSystemowe[indeks];
    return QColor(int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
  }
  return QColor(int(w & 0xFF), int((w >> 8) & 0xFF), int((w >> 16) & 0xFF));
}

// Reverses the byte order so that KolorQ finds red in the low byte: "0x112233" gives 17 + 256*34 +
// 65536*51 = 3351057, which is 0x332211. Text that is not a colour gives nullopt.
std::optional<std::string> ZamienKolorSzesnastkowy(std::string_view wartosc) {
  const auto n = KolorZTekstu(wartosc);
  if (!n) return std::nullopt;
  const std::uint32_t r = (*n >> 16) & 0xFF, g = (*n >> 8) & 0xFF, b = *n & 0xFF;
  return std::to_string(r + 256 * g + 65536 * b);
}

// Starts with one value per field, in PolaSkorki order, each set to its built-in value.
RekordSkorki::RekordSkorki() {
  for (const auto& p : PolaSkorki()) wartosci_.push_back(wbudowana(p));
}

// A linear search, ignoring ASCII case, over both section and key.
std::size_t RekordSkorki::indeks(std::string_view sekcja, std::string_view klucz) const {
  const auto& pola = PolaSkorki();
  for (std::size_t i = 0; i < pola.size(); ++i)
    if (platform::rowneAscii(sekcja, pola[i].sekcja) && platform::rowneAscii(klucz, pola[i].klucz)) return i;
  return kBrak;
}

// An unknown pair gets a static empty string, so the returned reference stays valid.
const std::string& RekordSkorki::wartosc(std::string_view sekcja, std::string_view klucz) const {
  static const std::string pusta;
  const auto i = indeks(sekcja, klucz);
  return i == kBrak ? pusta : wartosci_[i];
}

// An unknown pair stores nothing and returns false.
bool RekordSkorki::ustaw(std::string_view sekcja, std::string_view klucz, std::string wartosc) {
  const auto i = indeks(sekcja, klucz);
  if (i == kBrak) return false;
  wartosci_[i] = std::move(wartosc);
  return true;
}

// Tries the stored value and then the built-in one; gives black when neither is a usable colour or
// the pair is unknown.
QColor RekordSkorki::kolor(std::string_view sekcja, std::string_view klucz) const {
  const auto i = indeks(sekcja, klucz);
  if (i == kBrak) return QColor(0, 0, 0);
  for (const std::string& tekst : {wartosci_[i], wbudowana(PolaSkorki()[i])})
    if (auto w = KolorZTekstu(tekst))
      if (auto k = KolorQ(*w)) return *k;
  return QColor(0, 0, 0);
}

// Uses the stored flag if valid, else the built-in one, else 0.
bool RekordSkorki::flaga(std::string_view sekcja, std::string_view klucz) const {
  const auto i = indeks(sekcja, klucz);
  if (i == kBrak) return false;
  return ::flaga(wartosci_[i]).value_or(::flaga(PolaSkorki()[i].wbudowana).value_or(0)) != 0;
}

// Keys are field indices set by sprawdzIZaladuj, so kBrak finds nothing and an unknown pair also
// gets kPusty.
const QImage& RekordSkorki::obraz(std::string_view sekcja, std::string_view klucz) const {
  const auto it = obrazy_.find(indeks(sekcja, klucz));
  return it == obrazy_.end() ? kPusty : it->second;
}

// Once zbudujWyglad has run, every caller shares the cached look; before that, each call builds a
// new one.
std::shared_ptr<const platform::WygladPrzyciskow> RekordSkorki::wygladPrzyciskow() const {
  if (wyglad_) return wyglad_;
  // Before any load: colours only, so buttons still paint.
  auto w = std::make_shared<platform::WygladPrzyciskow>();
  w->koloryPodpisu = {kolor("[Button]", "Inactive font color"), kolor("[Button]", "Active font color"),
                      kolor("[Button]", "Disable font color")};
  w->przezroczyste = flaga("[Button]", "Transparent");
  return w;
}

// Transparency is read first because it decides whether each bitmap goes through
// zPrzezroczystoscia. Each key is built as "<state> <width>x20 px" from kSzerokosciPrzyciskow and
// must match a PolaSkorki key, or obraz returns the empty image.
void WczytywanieSkorki::zbudujWyglad(RekordSkorki& r) {
  auto w = std::make_shared<platform::WygladPrzyciskow>();
  const char* const stany[] = {"Inactive", "Active", "Disable"};
  w->przezroczyste = r.flaga("[Button]", "Transparent");
  for (int s = 0; s < 3; ++s) {
    for (std::size_t i = 0; i < platform::kSzerokosciPrzyciskow.size(); ++i) {
      const std::string klucz =
          std::string(stany[s]) + " " + std::to_string(platform::kSzerokosciPrzyciskow[i]) + "x20 px";
      const QImage& obraz = r.obraz("[Button]", klucz);
      w->obrazy[s][i] = w->przezroczyste ? platform::zPrzezroczystoscia(obraz) : obraz;
    }
    w->koloryPodpisu[s] = r.kolor("[Button]", std::string(stany[s]) + " font color");
  }
  r.wyglad_ = std::move(w);
}

// Resolves a path separated by backslashes or slashes below folderSkorek, matching each component
// case-insensitively. It rejects an empty value, ':' or NUL anywhere, and an empty, "." or ".."
// component, such as one from a leading or doubled separator. "Standart\\Top.bmp" resolves to
// <folder>/Standart/Top.bmp in the case used on disk.
std::optional<fs::path> SciezkaWSkorkach(const fs::path& folderSkorek, std::string_view wartosc) {
  if (wartosc.empty() || wartosc.find(':') != std::string_view::npos ||
      wartosc.find('\0') != std::string_view::npos)
    return std::nullopt;
  fs::path sciezka = folderSkorek;
  for (std::size_t poczatek = 0;;) {
    const auto koniec = wartosc.find_first_of("\\/", poczatek);
    const std::string_view czlon =
        wartosc.substr(poczatek, koniec == std::string_view::npos ? koniec : koniec - poczatek);
    if (czlon.empty() || czlon == "." || czlon == "..") return std::nullopt;
    auto znaleziony = platform::znajdzBezWielkosci(sciezka, naDysk(czlon));
    if (!znaleziony) return std::nullopt;
    sciezka = *znaleziony;
    if (koniec == std::string_view::npos) break;
    poczatek = koniec + 1;
  }
  // A link inside the folder may still lead out of it.
  std::error_code ec;
  const fs::path korzen = fs::canonical(folderSkorek, ec);
  // Both paths are resolved through links; if either resolution fails, such as on a broken link,
  // the path is rejected.
  const fs::path cel = ec ? fs::path() : fs::canonical(sciezka, ec);
  if (ec) return std::nullopt;
  // The Skins folder must be a component-wise prefix of the target, so only a target inside that
  // folder passes.
  const auto [k, c] = std::mismatch(korzen.begin(), korzen.end(), cel.begin(), cel.end());
  if (k != korzen.end()) return std::nullopt;
  return sciezka;
}

namespace {

// Formats an error line as "[Section] Key = value", naming the value that failed.
std::string opisPola(const PoleSkorki& p, std::string_view wartosc) {
  return razem({p.sekcja, " ", p.klucz, " = ", wartosc});
}

// Gives a null image when there is no Skins folder, the path does not resolve, or the file does
// not load as BMP.
QImage wczytajObraz(const std::optional<fs::path>& folder, std::string_view wartosc) {
  if (!folder) return {};
  const auto sciezka = SciezkaWSkorkach(*folder, wartosc);
  if (!sciezka) return {};
  QImage obraz;
  obraz.load(QString::fromStdString(sciezka->string()), "BMP");
  return obraz;
}

// Every colour, flag and bitmap of the record must work; one that does not is reported and
// replaced by its built-in value.
void sprawdzIZaladuj(const fs::path& katalog, RekordSkorki& r, std::vector<std::string>& bledy) {
  auto& wartosci = WczytywanieSkorki::wartosci(r);
  auto& obrazy = WczytywanieSkorki::obrazy(r);
  // Cleared so that a field whose bitmap now fails does not keep one from an earlier load.
  obrazy.clear();
  const auto folder = platform::znajdzBezWielkosci(katalog, "Skins");
  const auto& pola = PolaSkorki();
  for (std::size_t i = 0; i < pola.size(); ++i) {
    const PoleSkorki& p = pola[i];
    std::string& w = wartosci[i];
    bool dobra = true;
    switch (p.rodzaj) {
      case RodzajPola::Kolor: {
        const auto k = KolorZTekstu(w);
        dobra = k && KolorQ(*k);
        break;
      }
      case RodzajPola::Flaga: dobra = flaga(w).has_value(); break;
      case RodzajPola::Obraz: {
        // One file serves many keys; load it once.
        for (std::size_t j = 0; j < i && obrazy.count(i) == 0; ++j)
          if (pola[j].rodzaj == RodzajPola::Obraz && platform::rowneAscii(wartosci[j], w) && obrazy.count(j))
            obrazy[i] = obrazy[j];
        if (obrazy.count(i) == 0) {
          QImage obraz = wczytajObraz(folder, w);
          if (!obraz.isNull()) obrazy[i] = std::move(obraz);
        }
        dobra = obrazy.count(i) != 0;
        break;
      }
    }
    // A bad value is reported as it was written and then replaced by the built-in value; a bitmap
    // field also loads the built-in file, and a missing one is reported as well.
    if (dobra) continue;
    bledy.push_back(opisPola(p, w));
    w = wbudowana(p);
    if (p.rodzaj == RodzajPola::Obraz) {
      QImage obraz = wczytajObraz(folder, w);
      if (obraz.isNull())
        bledy.push_back(razem({"brak wbudowanego obrazu ", g_FolderSkorek, w}));
      else
        obrazy[i] = std::move(obraz);
    }
  }
  // The button look is rebuilt after every load, including a failed one.
  WczytywanieSkorki::zbudujWyglad(r);
}

// With 15 errors, the first 12 are listed followed by "(i 3 więcej)"; with none, nothing is shown.
void zglos(std::string_view plik, const std::vector<std::string>& bledy) {
  if (bledy.empty()) return;
  std::string tekst = razem({"Skórka \"", plik, "\" nie została wczytana w całości:\n"});
  for (std::size_t i = 0; i < bledy.size() && i < kNajwiecejBledowWKomunikacie; ++i)
    tekst += razem({"\n", bledy[i]});
  if (bledy.size() > kNajwiecejBledowWKomunikacie)
    tekst += razem({"\n(i ", std::to_string(bledy.size() - kNajwiecejBledowWKomunikacie), " więcej)"});
  tekst += "\n\nW ich miejsce użyto wartości wbudowanej skórki Standart.";
  platform::informacja(tekst);
}

}  // namespace

// Parses into the copy nowy, so a load that fails changes nothing of the old values before the
// reset below.
WynikSkorki WczytajSkorke(const fs::path& katalog, std::string_view plik, RekordSkorki& rekord) {
  WynikSkorki wynik;
  RekordSkorki nowy = rekord;
  const auto sciezka = plikSkorki(katalog, plik);
  // When the file is not found, the empty path keeps the reader closed and the load fails.
  Wiersze wiersze(sciezka.value_or(fs::path()));
  if (!wiersze.otwarty()) {
    wynik.bledy.push_back(razem({"nie można otworzyć pliku ", g_FolderSkorek, plik}));
  } else {
    const auto& pola = PolaSkorki();
    // Lines before any header belong to [General].
    std::string_view sekcja = "[General]";
    for (std::string wiersz; wiersze.nastepny(wiersz);) {
      // Only a ';' in the first column marks a comment; an indented ';' line is parsed.
      if (!wiersz.empty() && wiersz[0] == ';') continue;
      const auto [klucz, surowa] = rozdziel(wiersz);
      std::string wartosc(surowa);
      // Only a lowercase "0x" value is converted here ("Color = 0x112233" is stored as "3351057");
      // "0X" or "$" values are stored as written, and liczba reads them later. An unparsable one,
      // such as "0xZZ", is reported and its line is dropped.
      if (wartosc.size() > 2 && wartosc[0] == '0' && wartosc[1] == 'x') {
        auto dziesietna = ZamienKolorSzesnastkowy(wartosc);
        if (!dziesietna) {
          wynik.bledy.push_back(razem({sekcja, " ", klucz, " = ", wartosc}));
          continue;
        }
        wartosc = std::move(*dziesietna);
      }
      // A header is recognised from the trimmed key, ignoring ASCII case; an unknown bracketed
      // name leaves the section unchanged, so the keys that follow go to the previous section.
      for (auto s : SekcjeSkorki())
        if (platform::rowneAscii(klucz, s)) sekcja = s;
      if (wiersz.find('=') == std::string::npos) continue;
      if (sekcja == "[General]") {
        if (platform::rowneAscii(klucz, "Author")) wynik.opis.autor = wartosc;
        if (platform::rowneAscii(klucz, "Version")) wynik.opis.wersja = wartosc;
        if (platform::rowneAscii(klucz, "Comments")) wynik.opis.komentarze = wartosc;
      }
      // Unknown keys are ignored; when a key repeats, the last value wins.
      for (const auto& p : pola)
        if (platform::rowneAscii(sekcja, p.sekcja) && platform::rowneAscii(klucz, p.klucz))
          nowy.ustaw(p.sekcja, p.klucz, wartosc);
    }
    // A too-long line ends the parse and rejects the whole file: values read before it are
    // discarded, and the record is reset to the built-ins below.
    if (wiersze.zaDlugi())
      wynik.bledy.push_back(razem({"wiersz ", std::to_string(wiersze.numer()), " pliku ", g_FolderSkorek,
                                   plik, " jest dłuższy niż 254 znaki"}));
    else
      wynik.wczytano = true;
  }
  if (wynik.wczytano) {
    rekord = std::move(nowy);
  } else {
    rekord = RekordSkorki();
    wynik.opis = {};
  }
  // Runs whether or not the parse succeeded, so even a failed load leaves built-in bitmaps and a
  // button look.
  sprawdzIZaladuj(katalog, rekord, wynik.bledy);
  zglos(plik, wynik.bledy);
  return wynik;
}

// Lists ".ini" files (extension compared ignoring case) in the Skins folder whose first line is
// the header. An iteration error stops the listing silently, keeping the names found so far.
std::vector<std::string> WczytajListeSkorek(const fs::path& katalog) {
  std::vector<std::string> nazwy;
  const auto folder = platform::znajdzBezWielkosci(katalog, "Skins");
  if (!folder) return nazwy;
  std::error_code ec;
  for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!platform::rowneAscii(it->path().extension().string(), ".ini")) continue;
    Wiersze wiersze(it->path());
    std::string pierwszy;
    // An empty file, or one whose first line is too long, is not listed.
    if (wiersze.nastepny(pierwszy) && jestNaglowkiem(pierwszy)) nazwy.push_back(zDysku(it->path()));
  }
  // Sorts names ignoring ASCII case, comparing them character by character.
  std::sort(nazwy.begin(), nazwy.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return platform::malaAscii(x) < platform::malaAscii(y);
    });
  });
  return nazwy;
}

// Reads Author, Version and Comments from any section, taking raw values without 0x conversion; a
// later occurrence wins. A too-long line stops reading and keeps what was found, and a missing
// file gives an empty description.
OpisSkorki PodgladSkorki(const fs::path& katalog, std::string_view plik) {
  OpisSkorki opis;
  const auto sciezka = plikSkorki(katalog, plik);
  if (!sciezka) return opis;
  Wiersze wiersze(*sciezka);
  for (std::string wiersz; wiersze.nastepny(wiersz);) {
    if (!wiersz.empty() && wiersz[0] == ';') continue;
    const auto [klucz, wartosc] = rozdziel(wiersz);
    if (platform::rowneAscii(klucz, "Author")) opis.autor = std::string(wartosc);
    if (platform::rowneAscii(klucz, "Version")) opis.wersja = std::string(wartosc);
    if (platform::rowneAscii(klucz, "Comments")) opis.komentarze = std::string(wartosc);
  }
  return opis;
}

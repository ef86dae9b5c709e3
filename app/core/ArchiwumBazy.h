#pragma once
// The knowledge-base archive: its stored form, unpacking it with the outside archiver into
// a private temporary folder, and copying the unpacked tables into the in-memory base.
#include <locale.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/core/Database.h"
#include "app/core/Ustawienia.h"

// Copies a stored archive to `cel` in its valid 7z form. False when either file fails.
bool KopiujPlik(const std::filesystem::path& zrodlo, const std::filesystem::path& cel);
// The inverse, for the packer: a valid archive's bytes in stored form.
std::string PostacZapisana(std::string archiwum);

int RokPrzestepny(int rok);
int DniOd2002(int rok, int miesiac, int dzien);
// 0 creation (status change here), 1 last access, 2 last write; UTC.
std::optional<std::chrono::system_clock::time_point> DataPliku(const std::filesystem::path& plik, int ktora);

// Database.txt: size of Database.sqlite, knowledge-base version, format number.
struct OpisBazy {
  long long rozmiar = 0;
  int wersja = 0;
  int format = 0;
};
std::optional<OpisBazy> CzytajOpisBazy(const std::filesystem::path& plik);

// A private temporary folder, removed with everything in it when the object goes.
class FolderTymczasowy {
 public:
  FolderTymczasowy();  // throws std::system_error
  ~FolderTymczasowy();
  FolderTymczasowy(const FolderTymczasowy&) = delete;
  FolderTymczasowy& operator=(const FolderTymczasowy&) = delete;
  const std::filesystem::path& sciezka() const { return sciezka_; }

 private:
  std::filesystem::path sciezka_;
};

// What a knowledge base may take; each far above the real one, so only a damaged or hostile
// file meets them.
struct LimityBazy {
  std::uint64_t archiwum = 16u << 20;     // the stored archive
  std::uint64_t rozpakowane = 64u << 20;  // the unpacked files together, and each of them
  std::uint64_t wiersze = 100000;         // rows copied into memory, all tables together
  std::uint64_t bajty = 16u << 20;        // text bytes copied into memory
};

// What an archive unpacked to; the folder goes with the object.
struct RozpakowanaBaza {
  std::unique_ptr<FolderTymczasowy> folder;
  std::filesystem::path plikBazy;  // Database.sqlite
  OpisBazy opis;
};

// Restores `archiwum` from its stored form and unpacks it with the archiver of `ustawienia`
// (password on its standard input), waiting at most the configured limit. Succeeds only
// when the archive's listing holds exactly Database.sqlite and Database.txt, both
// encrypted and within the limits, the archiver exits 0, and the description is readable.
// `blad` says why otherwise (CP1250, for the user).
// `przerwij`, when it turns true, stops the archiver.
std::optional<RozpakowanaBaza> RozpakujBaze(const Ustawienia& ustawienia,
                                            const std::filesystem::path& archiwum, std::string& blad,
                                            const LimityBazy& limity = {},
                                            const std::atomic<bool>* przerwij = nullptr);

// Creates the nine tables in a new in-memory base and copies every row of the unpacked
// file into it, texts turned to CP1250. Empty, with `blad` set, when the file cannot be
// read or holds more than the limits.
std::unique_ptr<Database> KopiujDoPamieci(const std::filesystem::path& plikBazy, std::string& blad,
                                          const LimityBazy& limity = {});
// The same into `pamiec`, a base made by NowaBazaWPamieci (and not yet copied into).
std::unique_ptr<Database> KopiujDoPamieci(std::unique_ptr<Database> pamiec,
                                          const std::filesystem::path& plikBazy, std::string& blad,
                                          const LimityBazy& limity = {});
// A new in-memory base holding the nine tables, empty.
std::unique_ptr<Database> NowaBazaWPamieci();

// The update installation in `folder`: vk_database.7z, when present, replaces Database.7z
// once it unpacks to a base of the right size and a known format; error.err marks the
// attempt. Notices as the user knows them. Sets `wersjaBazy` when an update was read.
void ZainstalujAktualizacjeBazy(const std::filesystem::path& folder,
                                const std::optional<Ustawienia>& ustawienia, int& wersjaBazy);

struct WczytanaBaza {
  std::unique_ptr<Database> baza;  // the in-memory copy
  int wersja = 0;
  std::chrono::system_clock::time_point dataPliku;  // last write of the unpacked file
};
// Unpacks Database.7z of `folder` and copies it into memory.
std::optional<WczytanaBaza> WczytajBazeDanych(const std::filesystem::path& folder,
                                              const std::optional<Ustawienia>& ustawienia, std::string& blad,
                                              const LimityBazy& limity = {},
                                              const std::atomic<bool>* przerwij = nullptr);

// Held by a thread that may begin before the program sets the process's locale (the
// application object does): the thread works in a C locale of its own, so that setlocale
// never races with it.
class LokaleWatku {
 public:
  LokaleWatku() : lokale_(::newlocale(LC_ALL_MASK, "C", nullptr)) {
    if (lokale_) ::uselocale(lokale_);
  }
  ~LokaleWatku() {
    if (!lokale_) return;
    ::uselocale(LC_GLOBAL_LOCALE);
    ::freelocale(lokale_);
  }
  LokaleWatku(const LokaleWatku&) = delete;
  LokaleWatku& operator=(const LokaleWatku&) = delete;

 private:
  locale_t lokale_;
};

// WczytajBazeDanych begun ahead on a thread of its own, so the archiver works while the
// window is built. The result is taken only while Database.7z is still the very file that
// was read (an update installed since replaces it); otherwise the base is loaded again
// when asked for. Going away stops the archiver and waits for the thread, so nothing is
// left behind by a start that ends early.
class WczytywanieWTle {
 public:
  WczytywanieWTle(const std::filesystem::path& folder, const std::optional<Ustawienia>& ustawienia);
  ~WczytywanieWTle();
  WczytywanieWTle(const WczytywanieWTle&) = delete;
  WczytywanieWTle& operator=(const WczytywanieWTle&) = delete;

  // What WczytajBazeDanych gives now; once.
  std::optional<WczytanaBaza> wynik(std::string& blad);

 private:
  struct Tozsamosc {
    std::filesystem::path sciezka;
    dev_t urzadzenie = 0;
    ino_t wezel = 0;
    off_t rozmiar = 0;
    timespec zmiana{};
    bool operator==(const Tozsamosc& o) const;
  };
  static std::optional<Tozsamosc> archiwum(const std::filesystem::path& folder);

  std::filesystem::path folder_;
  std::optional<Ustawienia> ustawienia_;
  std::optional<Tozsamosc> archiwum_;  // as it was when the thread began; none: not begun
  std::atomic<bool> przerwij_{false};
  std::optional<WczytanaBaza> wynik_;
  std::string blad_;
  std::thread watek_;
};

inline constexpr std::string_view kBrakPlikuBazy =
    "Program Velkord nie znalazł pliku bazy danych. Aby rozwiązać problem należy z oficjalnej strony www "
    "ściągnąć "
    "najnowszą wersję bazy danych, lub programu Velkord";
// What the user is told when the knowledge base of `folder` could not be loaded: "not
// found" only when Database.7z is missing; a damaged or refused archive says why.
std::string KomunikatBazyNieWczytanej(const std::filesystem::path& folder, std::string_view blad);

#pragma once
// The program's own settings (not the user's options in opcje.ini): the knowledge-base
// archive password, the archiver's path and its time limit, the report's mail account. The file lives in the
// working directory; a missing one is made from the copy in the data folder, which holds the values the
// program ships with, so no secret sits in the code.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

// The account the report's e-mail goes through.
struct KontoRaportu {
  std::string serwer;  // SMTP host
  int port = 25;
  std::string skrzynka;    // the report mailbox: sender and recipient
  std::string uzytkownik;  // AUTH LOGIN name
  std::string haslo;       // never logged or shown
  std::string domena;      // the EHLO argument
};

struct Ustawienia {
  std::string hasloArchiwum;           // never logged or shown
  std::filesystem::path archiwizator;  // absolute path of 7za
  std::chrono::milliseconds limitArchiwizatora{60000};
  std::filesystem::path podniesienie;  // program that restarts us with rights; may be empty
  KontoRaportu raport;
};

inline constexpr const char* kPlikUstawien = "ustawienia.ini";

// Reads `plik`; when it is missing, first copies it (created with mode 0600) from the data folder.
// Empty when neither can be read.
std::optional<Ustawienia> wczytajUstawienia(const std::filesystem::path& plik = kPlikUstawien);

// The program on a real X display (a private Xvfb): the caption the window system reports,
// and the frame, the title and the skin's top strip in the pixels of the shown window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/FolderRoboczy.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A child of the test, killed and reaped when the object goes.
class Potomek {
 public:
  // Its output goes to `dziennik`.
  Potomek(std::vector<std::string> argv, const std::vector<std::string>& dodatkoweSrodowisko,
          const fs::path& dziennik) {
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    std::vector<std::string> srodowisko(dodatkoweSrodowisko);
    for (char** e = environ; *e; ++e) srodowisko.emplace_back(*e);
    std::vector<char*> env;
    for (auto& s : srodowisko) env.push_back(s.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t akcje;
    posix_spawn_file_actions_init(&akcje);
    posix_spawn_file_actions_addopen(&akcje, 1, dziennik.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&akcje, 1, 2);
    if (::posix_spawn(&pid_, a[0], &akcje, nullptr, a.data(), env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&akcje);
  }
  ~Potomek() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Potomek(const Potomek&) = delete;
  Potomek& operator=(const Potomek&) = delete;
  bool dziala() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

// The standard output of a program run to its end.
std::string wyjscie(std::vector<std::string> argv) {
  int rura[2];
  if (::pipe(rura) != 0) return {};
  std::vector<char*> a;
  for (auto& s : argv) a.push_back(s.data());
  a.push_back(nullptr);
  posix_spawn_file_actions_t akcje;
  posix_spawn_file_actions_init(&akcje);
  posix_spawn_file_actions_adddup2(&akcje, rura[1], 1);
  posix_spawn_file_actions_addclose(&akcje, rura[0]);
  posix_spawn_file_actions_addopen(&akcje, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const bool ruszyl = ::posix_spawn(&pid, a[0], &akcje, nullptr, a.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&akcje);
  ::close(rura[1]);
  std::string w;
  char bufor[4096];
  for (ssize_t n; ruszyl && (n = ::read(rura[0], bufor, sizeof bufor)) > 0;) w.append(bufor, std::size_t(n));
  ::close(rura[0]);
  if (ruszyl) ::waitpid(pid, nullptr, 0);
  return w;
}

// A private X server on a display number it picks itself.
class Xvfb {
 public:
  Xvfb() {
    int rura[2];
    if (::pipe(rura) != 0) return;
    std::string fd = std::to_string(rura[1]);
    std::vector<std::string> argv = {"/usr/bin/Xvfb", "-displayfd", fd,   "-screen", "0",
                                     "1024x768x24",   "-nolisten",  "tcp"};
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    posix_spawn_file_actions_t akcje;
    posix_spawn_file_actions_init(&akcje);
    posix_spawn_file_actions_addclose(&akcje, rura[0]);
    posix_spawn_file_actions_addopen(&akcje, 2, "/dev/null", O_WRONLY, 0);
    if (::posix_spawn(&pid_, a[0], &akcje, nullptr, a.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&akcje);
    ::close(rura[1]);
    std::string numer;
    char c;
    while (pid_ > 0 && ::read(rura[0], &c, 1) == 1 && c != '\n') numer += c;
    ::close(rura[0]);
    if (!numer.empty()) ekran_ = ":" + numer;
  }
  ~Xvfb() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  const std::string& ekran() const { return ekran_; }

 private:
  pid_t pid_ = -1;
  std::string ekran_;
};

struct OknoNaEkranie {
  std::string podpis;
  int x = 0, y = 0;
};

// The top-level window of the program as the X server knows it: its name and place.
std::optional<OknoNaEkranie> znajdzOkno(const std::string& ekran) {
  const std::string drzewo = wyjscie({"/usr/bin/xwininfo", "-display", ekran, "-root", "-children"});
  static const std::regex wiersz(
      R"re(0x[0-9a-f]+ "(Velkord[^"]*)": \([^)]*\)\s+800x602\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))re");
  std::smatch m;
  if (!std::regex_search(drzewo, m, wiersz)) return std::nullopt;
  return OknoNaEkranie{m[1], std::stoi(m[2]), std::stoi(m[3])};
}

QImage zrzutEkranu(const std::string& ekran, const fs::path& plik) {
  wyjscie({"/usr/bin/import", "-display", ekran, "-window", "root", plik.string()});
  return QImage(QString::fromStdString(plik.string())).convertToFormat(QImage::Format_RGB32);
}

// The share of sampled pixels of bitmap row `wiersz` found at screen row `y`, from screen x `x0`.
double zgodnoscWiersza(const QImage& ekran, int x0, int y, const QImage& obraz, int wiersz) {
  int zgodne = 0, wszystkie = 0;
  for (int x = 0; x < obraz.width(); x += 5, ++wszystkie)
    if (ekran.pixel(x0 + x, y) == obraz.pixel(x, wiersz)) ++zgodne;
  return double(zgodne) / wszystkie;
}

TEST(OknoNaEkranie, PodpisRamkaIPasekSkorki) {
  for (const char* p : {"/usr/bin/Xvfb", "/usr/bin/xwininfo", "/usr/bin/import"})
    if (!fs::exists(p)) GTEST_SKIP() << p << " is not installed";
  test::FolderRoboczy f;
  f.przygotujProgram();
  f.ustawMaszyne("5.1", true);
  Xvfb x;
  ASSERT_FALSE(x.ekran().empty());
  Potomek program(
      {VELKORD_PROGRAM},
      {"DISPLAY=" + x.ekran(), "QT_QPA_PLATFORM=xcb", "VELKORD_MACHINE=" + (f / "machine").string()},
      f / "program.log");
  // A window just made may still carry the application's name for a moment, until its own
  // caption reaches the server: wait for the caption it keeps.
  const std::string kPodpis = "Velkord ver. 0.5.0.0";
  std::optional<OknoNaEkranie> okno;
  for (auto koniec = std::chrono::steady_clock::now() + 60s;
       !(okno && okno->podpis == kPodpis) && std::chrono::steady_clock::now() < koniec;) {
    ASSERT_TRUE(program.dziala()) << f.czytaj("program.log");
    std::this_thread::sleep_for(100ms);
    okno = znajdzOkno(x.ekran());
  }
  ASSERT_TRUE(okno);
  EXPECT_EQ(okno->podpis, kPodpis);

  const QImage gora = QImage(QString::fromStdString((f / "Skins/Standart/Top.bmp").string()))
                          .convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(gora.isNull());
  const fs::path zrzuty = fs::path(VELKORD_TEST_ARTIFACTS) / "ekran";
  fs::create_directories(zrzuty);
  // The first paints may still be on their way: look again until the chrome is there.
  const auto czarny = qRgb(0, 0, 0);
  QImage e;
  bool ramka = false;
  for (int i = 0; i < 50 && !ramka; ++i) {
    std::this_thread::sleep_for(100ms);
    e = zrzutEkranu(x.ekran(), zrzuty / "okno.png");
    ramka = !e.isNull() && e.pixel(okno->x, okno->y + 300) == czarny &&
            e.pixel(okno->x + 799, okno->y + 300) == czarny &&
            e.pixel(okno->x + 400, okno->y + 599) == czarny && e.pixel(okno->x + 400, okno->y) == czarny;
  }
  ASSERT_FALSE(e.isNull());
  EXPECT_TRUE(ramka) << "the black frame around 800 x 600";
  // The title shows the bitmap from its top row, and the strip goes on below it from row 70.
  for (int wiersz : {0, 35, 70})
    EXPECT_GT(zgodnoscWiersza(e, okno->x + 1, okno->y + 1 + wiersz, gora, wiersz), 0.9)
        << "title row " << wiersz;
  for (int k = 0; k + 70 < gora.height(); ++k)
    EXPECT_GT(zgodnoscWiersza(e, okno->x + 1, okno->y + 72 + k, gora, 70 + k), 0.9) << "strip row " << 70 + k;
}

}  // namespace

/*
 * Builds the drive list from the mount table. Each line is split into source, point and type, and
 * octal escapes are undone. The mount holding drive_c becomes C:. Device-backed, network and
 * optical mounts follow as D: onwards, in table order. Each drive gets a type from rodzaj, sizes
 * from statvfs and a label found by matching /dev/disk/by-label links against its device.
 */
#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <set>
#include <sstream>

#include "platform/fs/Pliki.h"
#include "platform/host/Host.h"

namespace platform::host {

namespace {

// The first three fields of one mount-table line; zrodlo and punkt are unescaped, typ is kept as
// read.
struct Montowanie {
  std::string zrodlo;
  fs::path punkt;
  std::string typ;
};

// Octal escapes of the mount table (\040 for a blank) and udev's \xNN in label names.
std::string bezUcieczek(std::string_view s) {
  std::string w;
  auto cyfra = [](char c, int baza) {
    // The test `c - '0' < baza` rejects 8 and 9 as octal digits.
    if (c >= '0' && c <= '9' && c - '0' < baza) return c - '0';
    if (baza == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (baza == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    // An escape needs four characters, the backslash at i through i+3, so a backslash near the end
    // is copied as is. For example, "my\040disk" gives 0*64+4*8+0 = 32, a blank.
    if (s[i] == '\\' && i + 3 < s.size()) {
      if (s[i + 1] == 'x' && cyfra(s[i + 2], 16) >= 0 && cyfra(s[i + 3], 16) >= 0) {
        w += char(cyfra(s[i + 2], 16) * 16 + cyfra(s[i + 3], 16));
        i += 3;
        continue;
      }
      if (cyfra(s[i + 1], 8) >= 0 && cyfra(s[i + 2], 8) >= 0 && cyfra(s[i + 3], 8) >= 0) {
        w += char(cyfra(s[i + 1], 8) * 64 + cyfra(s[i + 2], 8) * 8 + cyfra(s[i + 3], 8));
        i += 3;
        continue;
      }
    }
    w += s[i];
  }
  return w;
}

std::vector<Montowanie> czytajMontowania(const fs::path& plik) {
  std::vector<Montowanie> w;
  // An unreadable table reads as empty, which leaves only C:.
  std::istringstream we(czytajPlik(plik).value_or(""));
  std::string linia;
  while (std::getline(we, linia)) {
    std::istringstream l(linia);
    std::string zrodlo, punkt, typ;
    // Lines with fewer than three fields are skipped.
    if (l >> zrodlo >> punkt >> typ) w.push_back({bezUcieczek(zrodlo), bezUcieczek(punkt), typ});
  }
  return w;
}

constexpr std::array kSieciowe = {"nfs", "nfs4",       "cifs", "smb3", "smbfs",
                                  "9p",  "fuse.sshfs", "afs",  "ceph", "glusterfs"};
constexpr std::array kOptyczne = {"iso9660", "udf"};
constexpr std::array kPamieciowe = {"tmpfs", "ramfs"};

template <std::size_t N>
bool jest(const std::array<const char*, N>& lista, std::string_view typ) {
  return std::find(lista.begin(), lista.end(), typ) != lista.end();
}

// Compares whole path components, so "/mediax/a" is not under "/media". For folder "/" every
// absolute path qualifies.
bool podFolderem(const fs::path& p, const fs::path& folder) {
  auto a = p.begin(), b = folder.begin();
  for (; b != folder.end(); ++a, ++b) {
    if (b->empty()) continue;  // the trailing "" of "/x/"
    if (a == p.end() || *a != *b) return false;
  }
  return true;
}

int rodzaj(const Montowanie& m) {
  if (jest(kOptyczne, m.typ)) return DRIVE_CDROM;
  if (jest(kSieciowe, m.typ)) return DRIVE_REMOTE;
  if (jest(kPamieciowe, m.typ)) return DRIVE_RAMDISK;
  // Type tests come before location, so an iso9660 mount under /media is still DRIVE_CDROM.
  if (podFolderem(m.punkt, "/media") || podFolderem(m.punkt, "/run/media")) return DRIVE_REMOVABLE;
  return DRIVE_FIXED;
}

std::string etykieta(const std::string& zrodlo, const fs::path& folder) {
  std::error_code ec;
  // Only /dev/ sources can have a label. Both the source and each by-label entry are resolved
  // through links, so entries that name the same device node match.
  if (zrodlo.rfind("/dev/", 0) != 0) return "";
  const fs::path urzadzenie = fs::canonical(zrodlo, ec);
  if (ec) return "";
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ec2;
    if (fs::canonical(it->path(), ec2) == urzadzenie && !ec2)
      return bezUcieczek(it->path().filename().string());
  }
  return "";
}

Dysk dysk(char litera, const Montowanie& m, const fs::path& punkt, const ZrodlaDyskow& zrodla) {
  Dysk d;
  d.litera = litera;
  d.rodzaj = rodzaj(m);
  d.punkt = punkt;
  d.zrodlo = m.zrodlo;
  d.systemPlikow = m.typ;
  struct statvfs s {};
  if (::statvfs(punkt.c_str(), &s) == 0) {
    d.odczytany = true;
    d.rozmiar = std::uint64_t(s.f_blocks) * s.f_frsize;
    d.wolne = std::uint64_t(s.f_bavail) * s.f_frsize;
    // The reserved blocks count as free in f_bfree but not in f_bavail, so they fall in neither
    // number. For example, with 1000 blocks, 100 free, 50 available and 4096 bytes each: rozmiar
    // is 4096000, wolne is 204800, zajete is 900*4096 = 3686400. The min keeps the subtraction
    // from wrapping.
    d.zajete = std::uint64_t(s.f_blocks - std::min(s.f_bfree, s.f_blocks)) * s.f_frsize;
    // The label is looked up only when statvfs succeeded.
    d.etykieta = etykieta(m.zrodlo, zrodla.etykiety);
  }
  return d;
}

}  // namespace

std::vector<Dysk> czytajDyski(const fs::path& dyskC, const ZrodlaDyskow& zrodla) {
  std::error_code ec;
  // Resolving links first lets the prefix test below compare real paths with the mount points.
  const fs::path c = fs::weakly_canonical(fs::absolute(dyskC, ec), ec);
  const auto montowania = czytajMontowania(zrodla.mounts);

  // The filesystem of C: is the mount whose point is the longest prefix of drive_c.
  const Montowanie* mc = nullptr;
  // The deepest mount point containing drive_c wins. With "/" (1 component) and "/home" (2), a
  // drive_c under /home picks /home. The >= lets a later mount of equal depth, which hides the
  // earlier one, win.
  for (const auto& m : montowania)
    if (podFolderem(c, m.punkt) && (!mc || std::distance(m.punkt.begin(), m.punkt.end()) >=
                                               std::distance(mc->punkt.begin(), mc->punkt.end())))
      mc = &m;
  std::vector<Dysk> dyski;
  // With no mount found, C: has an empty source and type, so rodzaj gives DRIVE_FIXED unless the
  // path is under a media folder.
  dyski.push_back(dysk('C', mc ? *mc : Montowanie{"", c, ""}, c, zrodla));

  // Seeding with C:'s source keeps a second mount of that filesystem from becoming D:.
  std::set<std::string> zrodlaWidziane{dyski.front().zrodlo};
  char litera = 'D';
  for (const auto& m : montowania) {
    // At most 23 further drives, D: to Z:.
    if (litera > 'Z') break;
    // Mounts whose source is not under /dev/ and whose type is neither network nor optical are
    // pseudo filesystems and are skipped.
    if (m.zrodlo.rfind("/dev/", 0) != 0 && !jest(kSieciowe, m.typ) && !jest(kOptyczne, m.typ)) continue;
    // Bind mounts of single files (/etc/hosts in a container) and repeats of one
    // filesystem are no drives of their own.
    if (!fs::is_directory(m.punkt, ec) || !zrodlaWidziane.insert(m.zrodlo).second) continue;
    // The letter advances only when a drive is added, so skipped mounts leave no gaps.
    dyski.push_back(dysk(litera++, m, m.punkt, zrodla));
  }
  return dyski;
}

}  // namespace platform::host

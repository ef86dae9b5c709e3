#!/usr/bin/env python3
"""Compiler launcher for the fuzz build: clang has no -fexec-charset=CP1250, so the source
is preprocessed as usual, every non-ASCII character inside a plain string or character
literal becomes the \\xNN escape of its CP1250 byte, and the result is compiled. The
objects then hold the same bytes as the main build's.

Called as: cp1250_clang.py <compiler> <arguments...> -o <object> -c <source>
"""
import os
import subprocess
import sys
import tempfile


def na_cp1250(tekst: str) -> str:
    wynik = []
    i, n = 0, len(tekst)
    while i < n:
        c = tekst[i]
        if c not in "\"'":
            wynik.append(c)
            i += 1
            continue
        # A prefix (u8, u, U, L) or a digit separator: the literal is not plain bytes.
        poprzedni = tekst[i - 1] if i else " "
        zwykly = not (poprzedni.isalnum() or poprzedni == "_")
        koniec = i + 1
        while koniec < n and tekst[koniec] != c:
            koniec += 2 if tekst[koniec] == "\\" else 1
            if c == "'" and not zwykly:
                break
        if c == "'" and not zwykly:
            wynik.append(c)
            i += 1
            continue
        srodek = tekst[i + 1:koniec]
        if zwykly and any(ord(z) > 127 for z in srodek):
            czesci = []
            j = 0
            while j < len(srodek):
                z = srodek[j]
                if z == "\\":
                    czesci.append(srodek[j:j + 2])
                    j += 2
                    continue
                if ord(z) > 127:
                    czesci.append("\\x%02x" % z.encode("cp1250")[0])
                    nastepny = srodek[j + 1] if j + 1 < len(srodek) else ""
                    # "\xb3a" would read as one escape: split the literal there.
                    if c == '"' and nastepny and nastepny in "0123456789abcdefABCDEF":
                        czesci.append('" "')
                else:
                    czesci.append(z)
                j += 1
            srodek = "".join(czesci)
        wynik.append(c + srodek + (c if koniec < n else ""))
        i = koniec + 1
    return "".join(wynik)


def main() -> int:
    polecenie = sys.argv[1:]
    if "-c" not in polecenie or "-o" not in polecenie:
        return subprocess.call(polecenie)
    zrodlo = polecenie[polecenie.index("-c") + 1]
    with tempfile.TemporaryDirectory(prefix="velkord-cp1250-") as tmp:
        ii = os.path.join(tmp, os.path.basename(zrodlo) + ".ii")
        wstepne = []
        i = 0
        while i < len(polecenie):
            a = polecenie[i]
            if a == "-c":
                i += 2
                continue
            if a == "-o":
                wstepne += ["-o", ii]
                i += 2
                continue
            wstepne.append(a)
            i += 1
        kod = subprocess.call(wstepne + ["-E", zrodlo])
        if kod:
            return kod
        with open(ii, encoding="utf-8", newline="") as f:
            tekst = f.read()
        with open(ii, "w", encoding="utf-8", newline="") as f:
            f.write(na_cp1250(tekst))
        kompilacja = []
        i = 0
        while i < len(polecenie):
            a = polecenie[i]
            if a in ("-MT", "-MF"):
                i += 2
                continue
            if a in ("-MD", "-MMD"):
                i += 1
                continue
            kompilacja.append(ii if (a == zrodlo and polecenie[i - 1] == "-c") else a)
            i += 1
        return subprocess.call(kompilacja + ["-Wno-unused-command-line-argument"])


if __name__ == "__main__":
    sys.exit(main())

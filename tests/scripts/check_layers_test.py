#!/usr/bin/env python3
"""The layer check: the tree as it is passes, and each kind of offence is caught."""
import importlib.util
import os
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
spec = importlib.util.spec_from_file_location("check_layers", os.path.join(ROOT, "scripts", "check-layers.py"))
check = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check)


class Layers(unittest.TestCase):
    def test_tree_passes(self):
        offences = []
        check.check_sources(ROOT, offences)
        check.check_cmake(ROOT, offences)
        self.assertEqual(offences, [])

    def test_includes(self):
        cases = [  # path, text, the offence expected (None: allowed)
            ("platform/text/Utf8.cpp", '#include "platform/fs/Pliki.h"', "platform/text may not include platform/fs"),
            ("platform/machine/Rejestr.cpp", '#include "app/core/Start.h"', "may not include app/core"),
            ("app/core/Database.cpp", '#include "app/tools/Procesy.h"', "app/core may not include app/tools"),
            ("app/tools/Procesy.cpp", '#include "app/shell/Okno1.h"', "app/tools may not include app/shell"),
            ("app/tools/Procesy.cpp", '#include "app/core/Database.h"', None),
            ("net/mail/Zolvmsg.cpp", "#include <QString>", "Qt in a GUI-free layer (net/mail): <QString>"),
            ("platform/fs/Ini.cpp", '#include "ui_Form1.h"', "Qt in a GUI-free layer"),
            ("app/core/Start.cpp", "#include <QtCore/QString>", "Qt in a GUI-free layer (app/core)"),
            ("app/shell/Okno1.cpp", '#include <QWidget>\n#include "ui_Form1.h"', None),
            ("platform/dialogi/Dialogi.cpp", "#include <queue>", None),
            ("platform/nowy/Nowy.cpp", "", "has no row in ALLOWED"),
            ("tests/app/shell/Okno1_test.cpp", '#include "app/shell/Okno1.h"\n#include <QWidget>', None),
        ]
        for path, text, expected in cases:
            offences = []
            check.check_file(path, text, offences)
            if expected is None:
                self.assertEqual(offences, [], path)
            else:
                self.assertEqual(len(offences), 1, (path, offences))
                self.assertIn(expected, offences[0])

    def test_link_lines(self):
        cases = [
            ("target_link_libraries(velkord_text PUBLIC Qt6::Core)", "velkord_text links Qt"),
            ("target_link_libraries(velkord_core PUBLIC SQLite::SQLite3\n  velkord_gui)", "links velkord_gui"),
            ("target_link_libraries(velkord_gui PUBLIC velkord_text Qt6::Widgets)", None),
            ("velkord_test(t SOURCES a.cpp LIBS velkord_core Qt6::Widgets LABELS unit)", "test t links Qt"),
            ("velkord_test(t GUI SOURCES a.cpp LIBS velkord_tools LABELS gui)", "built as GUI"),
            ("velkord_test(t SOURCES a.cpp LIBS velkord_test_support Qt6::Gui LABELS gui)", None),
            ("velkord_test(t GUI SOURCES a.cpp LIBS velkord_shell LABELS gui)", None),
        ]
        for text, expected in cases:
            offences = []
            check.check_links("CMakeLists.txt", text, offences)
            if expected is None:
                self.assertEqual(offences, [], text)
            else:
                self.assertEqual(len(offences), 1, (text, offences))
                self.assertIn(expected, offences[0])


if __name__ == "__main__":
    unittest.main()

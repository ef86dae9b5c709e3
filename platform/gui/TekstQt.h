#pragma once
// The Qt boundary of program text: CP1250 in std::string one side, QString the other. The
// only place text crosses into Qt; the code page itself is platform/text's.
#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

namespace platform {

QString naQString(std::string_view cp1250);
std::string zQString(QStringView tekst);  // characters CP1250 lacks become '?'

}  // namespace platform

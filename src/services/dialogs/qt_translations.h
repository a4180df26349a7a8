#pragma once
// Qt's own texts (dialog buttons, the file dialog) in the user's Chinese.

#include <QLocale>

class QCoreApplication;

namespace vx {

// Installs Qt's translations for `locale` when it is a Chinese one, otherwise for
// Simplified Chinese: every text of the program is Chinese, and some of them name Qt's
// buttons ("确定"). False when no translation was found.
bool install_qt_translations(QCoreApplication& app, const QLocale& locale = QLocale::system());

} // namespace vx

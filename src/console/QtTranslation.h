#pragma once
// Qt's own texts (context menus, dialog buttons) in Russian, like the rest of the console.

class QCoreApplication;

namespace dln7w {

// Loads Qt's Russian translation from Qt's translations folder and installs it; false when
// it is not installed (Qt then shows its English texts).
bool InstallQtRussianTranslation(QCoreApplication& app);

}  // namespace dln7w

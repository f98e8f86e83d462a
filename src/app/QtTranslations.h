#pragma once

// Qt's own texts (the file dialog, standard dialog buttons, text field menus) in the interface's
// language: while the interface is Japanese, Qt's Japanese translations are loaded from Qt's
// translations folder. Where they are not installed, Qt's English texts show as before.

class QObject;

namespace zb {

// Loads the translations now if the interface is Japanese, and follows later changes of the
// language choice for as long as `owner` lives. Call once, on the main thread, after the
// application object exists.
void followLanguageInQtTexts(QObject& owner);

} // namespace zb

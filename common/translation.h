#pragma once
// Qt's own texts (standard buttons of message boxes, the print, file and folder
// dialogs, the print preview's tool bar) in Chinese: Qt's zh_CN translation
// from the system's translations folder (Debian qt6-translations-l10n).
namespace common {

// Installs the translation into the running application once per process (a
// second call, also from another copy of this code such as the report
// library's, does nothing). False when there is no application yet or the
// translation cannot be loaded; Qt then keeps its English texts.
bool install_chinese_translation();

}  // namespace common

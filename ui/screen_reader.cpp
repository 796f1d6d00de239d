/*
 * Installs the accessible-interface factories for boxes and menu items once per process, then the
 * speech-event handler and the late-Alt menu handling into the running QApplication.
 */
#include "ui/screen_reader.h"

#include <QAccessible>
#include <QApplication>

#include "ui/accessible_boxes.h"
#include "ui/accessible_menu_items.h"
#include "ui/menu_keys.h"
#include "ui/speech_events.h"

namespace ui {

void install_screen_reader_fixes() {
    // Without a widget application nothing is installed.
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (application == nullptr) return;
    static bool factory_installed = false;  // the factory and the handler outlive an application
    if (!factory_installed) {
        QAccessible::installFactory(accessible_box);
        QAccessible::installFactory(accessible_menu_item);
    }
    factory_installed = true;
    // Has its own installed flag, so repeated calls add no second handler.
    install_speech_events();
    keep_menus_open_on_late_alt(application);
}

}  // namespace ui

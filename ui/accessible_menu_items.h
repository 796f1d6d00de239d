#pragma once
// A menu item that opens a submenu says so. Qt 6.4's AT-SPI bridge passes on
// no "has a submenu" state: Orca read such an item as any other, and a
// physician learnt of the submenu only by trying Right. The item is now
// collapsed while its submenu is closed, and Orca says its name and
// "collapsed" ("已收起"). While the submenu is open the item is not
// expandable, so that Orca does not say "expanded" before each item of the
// submenu. Back from the submenu (Left, Esc), the item is read again.
//
// (A checkable item keeps Qt's interface: Orca says "checked" of a checked
// one; that an unchecked one can be checked the bridge cannot tell, as it has
// no "checkable" state, and a check-box role would take the item out of its
// menu for Qt, and for Orca, which then reads nothing.)
class QAccessibleInterface;
class QObject;
class QString;

namespace ui {

// The accessible-interface factory for those items (QAccessible::installFactory).
QAccessibleInterface* accessible_menu_item(const QString& class_name, QObject* object);

}  // namespace ui

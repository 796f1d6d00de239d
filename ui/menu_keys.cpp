#include "ui/menu_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

namespace ui {

namespace {

bool is_alt(const QEvent* event) {
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Alt || key == Qt::Key_Meta;
}

class LateAltPress : public QObject {
public:
    explicit LateAltPress(QApplication* application) : QObject(application) {
        setObjectName(QStringLiteral("ui_late_alt_press"));
        application->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Sent as the key goes down, before the press itself is delivered
            // (or held by the bridge).
            if (event->spontaneous() && is_alt(event)) press_pending_ = true;
            break;
        case QEvent::KeyPress:
            if (is_alt(event)) {
                const bool late = press_before_menu_ && qobject_cast<QMenu*>(QApplication::activePopupWidget());
                press_pending_ = press_before_menu_ = false;
                if (late) return true;
            }
            break;
        case QEvent::Show:
            if (auto* menu = qobject_cast<QMenu*>(watched); menu && menu->isWindow())
                press_before_menu_ = press_pending_;
            break;
        default: break;
        }
        return false;
    }

private:
    bool press_pending_ = false;      // Alt went down, its press is not delivered yet
    bool press_before_menu_ = false;  // and a menu opened meanwhile
};

}  // namespace

void keep_menus_open_on_late_alt(QApplication* application) {
    if (application == nullptr ||
        application->findChild<LateAltPress*>(QStringLiteral("ui_late_alt_press"), Qt::FindDirectChildrenOnly))
        return;
    new LateAltPress(application);
}

}  // namespace ui

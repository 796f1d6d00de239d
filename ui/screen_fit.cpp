#include "ui/screen_fit.h"

#include <QApplication>
#include <QBoxLayout>
#include <QMainWindow>
#include <QMargins>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWindow>
#include <algorithm>

namespace ui {

namespace {

constexpr char kAreaName[] = "rt_screen_fit_area";
constexpr char kFittedProperty[] = "rt_screen_fitted";

// The screen's area that windows may take (without panels and docks).
QRect available_area(const QWidget* window) {
    const QScreen* screen = window->screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

// The window manager's frame around a window. It is known only once a window
// has been framed: the frame of a framed window of the program, else room for
// a title bar and borders.
QMargins frame_margins(const QWidget* window) {
    if (const QWindow* handle = window->windowHandle(); handle != nullptr && handle->isVisible())
        return handle->frameMargins();
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        const QWindow* handle = other->windowHandle();
        if (other == window || handle == nullptr || !handle->isVisible()) continue;
        if (other->windowType() != Qt::Window && other->windowType() != Qt::Dialog) continue;
        const QMargins margins = handle->frameMargins();
        if (!margins.isNull()) return margins;
    }
    return QMargins(4, 32, 4, 4);
}

// Places a window of this size so that its frame lies in the available area,
// moving it no more than needed (a window the window manager places itself,
// never moved by the program, is left to it).
void keep_inside(QWidget* window, const QRect& area, const QMargins& frame) {
    if (!window->testAttribute(Qt::WA_Moved)) return;
    const int width = window->width() + frame.left() + frame.right();
    const int height = window->height() + frame.top() + frame.bottom();
    int left = window->x();  // the frame's left edge
    int top = window->y();
    left = std::clamp(left, area.left(), std::max(area.left(), area.right() + 1 - width));
    top = std::clamp(top, area.top(), std::max(area.top(), area.bottom() + 1 - height));
    window->move(left, top);
}

// The room that the window's own area (inside its frame) has on the screen.
QSize room_for(const QRect& area, const QMargins& frame) {
    return QSize(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
}

// The window's size limited to the room, with scroll bars where the content
// needs them.
QSize limited_size(const QWidget* window, const QSize& content, const QSize& room) {
    const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window);
    int width = std::min(content.width(), room.width());
    int height = std::min(content.height() + (width < content.width() ? bar : 0), room.height());
    if (height < content.height()) width = std::min(content.width() + bar, room.width());
    return QSize(width, height);
}

// Scrolls the whole control into view where it fits, else its top left
// corner (not only the text cursor, as QScrollArea::ensureWidgetVisible does
// for a text box).
void show_whole(QScrollArea* area, QWidget* control) {
    const QRect place(control->mapTo(area->widget(), QPoint(0, 0)), control->size());
    // A margin around it where there is room for one.
    const QSize view = area->viewport()->size();
    const int x_margin = std::clamp((view.width() - place.width()) / 2, 0, 8);
    const int y_margin = std::clamp((view.height() - place.height()) / 2, 0, 8);
    area->ensureVisible(place.right(), place.bottom(), x_margin, y_margin);
    area->ensureVisible(place.left(), place.top(), x_margin, y_margin);
}

// A scroll area that follows the keyboard. It stops following as its own
// destruction begins: deleting its controls moves the keyboard, and QObject's
// destructor, which would end the connection, runs only after that.
class FollowingArea : public QScrollArea {
public:
    explicit FollowingArea(QWidget* parent) : QScrollArea(parent) {
        // Whichever way a control takes the keyboard (Tab, a mnemonic, the
        // program's code), it is scrolled into view.
        following_ = QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now != nullptr && widget() != nullptr && widget()->isAncestorOf(now)) show_whole(this, now);
        });
    }
    ~FollowingArea() override { QObject::disconnect(following_); }

private:
    QMetaObject::Connection following_;
};

QScrollArea* make_area(QWidget* parent) {
    auto* area = new FollowingArea(parent);
    area->setObjectName(QString::fromLatin1(kAreaName));
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus);  // no stop of its own in the tab order
    return area;
}

bool first_fit(QWidget* window) {
    if (window->property(kFittedProperty).toBool()) return false;
    window->setProperty(kFittedProperty, true);
    return true;
}

}  // namespace

void fit_to_screen(QWidget* window) {
    if (window == nullptr || !first_fit(window)) return;
    const QRect area = available_area(window);
    if (area.isEmpty()) return;
    const QMargins frame = frame_margins(window);
    const QSize room = room_for(area, frame);
    const QSize design = window->size();
    if (design.width() > room.width() || design.height() > room.height()) {
        // The controls move, with their places, into a content widget of the
        // design's size inside the scroll area. Both are made inside the
        // window first, so that the tab order stays as it is.
        QScrollArea* scroll = make_area(window);
        auto* content = new QWidget(window);
        content->setObjectName(QStringLiteral("rt_screen_fit_content"));
        content->resize(design);
        const QObjectList children = window->children();
        for (QObject* object : children) {
            auto* child = qobject_cast<QWidget*>(object);
            if (child == nullptr || child == scroll || child == content || child->isWindow()) continue;
            const QRect place = child->geometry();
            const bool hidden = child->isHidden() && child->testAttribute(Qt::WA_WState_ExplicitShowHide);
            child->setParent(content);
            child->setGeometry(place);
            child->setVisible(!hidden);
        }
        scroll->setWidget(content);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(scroll);
        window->resize(limited_size(window, design, room));
    }
    keep_inside(window, area, frame);
}

void fit_to_screen(QMainWindow* window, const QSize& minimum_client) {
    if (window == nullptr || !first_fit(window)) return;
    const QRect area = available_area(window);
    if (area.isEmpty()) return;
    const QMargins frame = frame_margins(window);
    const QSize room = room_for(area, frame);
    const QSize design = window->size();
    if (design.width() > room.width() || design.height() > room.height()) {
        QWidget* client = window->takeCentralWidget();
        QScrollArea* scroll = make_area(window);
        scroll->setWidgetResizable(true);  // the client stretches with the window ...
        if (client != nullptr) {
            client->setMinimumSize(minimum_client);  // ... down to its least size
            scroll->setWidget(client);
            client->show();
        }
        window->setCentralWidget(scroll);
        window->resize(design.boundedTo(room));
    }
    keep_inside(window, area, frame);
}

QWidget* screen_fit_area(const QWidget* window) {
    return window != nullptr ? window->findChild<QScrollArea*>(QString::fromLatin1(kAreaName)) : nullptr;
}

}  // namespace ui

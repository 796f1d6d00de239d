#include "ui/screen_fit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QBoxLayout>
#include <QMainWindow>
#include <QMargins>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <optional>

namespace ui {

namespace {

constexpr char kAreaName[] = "rt_screen_fit_area";
constexpr char kFitterName[] = "rt_screen_fitter";

QScreen* screen_of(const QWidget* window) {
    QScreen* screen = window->screen();
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

// True for a window that the window manager frames: not a pop-up, a tool
// tip, a frameless window or one kept from the window manager (such as the
// tray icon's window, docked into the tray).
bool framed_by_window_manager(const QWidget* window) {
    const Qt::WindowType type = window->windowType();
    if (type != Qt::Window && type != Qt::Dialog) return false;
    return !(window->windowFlags() &
             (Qt::FramelessWindowHint | Qt::BypassWindowManagerHint | Qt::X11BypassWindowManagerHint));
}

// The window manager's frame around a window, once it has framed it; null
// before that.
QMargins known_frame(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    return handle != nullptr && handle->isVisible() ? handle->frameMargins() : QMargins();
}

// The frame a window will get: its own once known, else that of another
// framed window of the program (the window manager frames them alike), else
// room for a title bar and borders.
QMargins expected_frame(const QWidget* window) {
    if (const QMargins own = known_frame(window); !own.isNull()) return own;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == window || !framed_by_window_manager(other)) continue;
        if (const QMargins margins = known_frame(other); !margins.isNull()) return margins;
    }
    return QMargins(4, 32, 4, 4);
}

// Qt gives places and lengths in device-independent pixels, rounded from the
// screen's own pixels; at a fractional scale (fonts at 150 per cent) a
// rounded length stands for a pixel more or less on the screen. The fit is
// reckoned in screen pixels, taking each rounded length at its worst.
struct Scale {
    qreal ratio = 1;
    bool exact() const { return ratio == 1; }
    // The fewest and the most screen pixels that Qt rounds to `length`.
    int least(int length) const {
        return exact() ? length : static_cast<int>(std::ceil((length - 0.5) * ratio - 1e-6));
    }
    int most(int length) const {
        return exact() ? length : static_cast<int>(std::ceil((length + 0.5) * ratio - 1e-6)) - 1;
    }
    // The screen pixels of a place (from the screen's origin) or a length, as Qt rounds it.
    int screen(int logical) const { return exact() ? logical : qRound(logical * ratio); }
    // The most device-independent pixels that take no more than `pixels` on the screen.
    int fitting(int pixels) const {
        int logical = static_cast<int>(std::floor(pixels / ratio));
        while (logical > 0 && screen(logical) > pixels) --logical;
        return std::max(0, logical);
    }
};

// One axis of the available area and of the frame, from the screen's origin.
struct Axis {
    int area_start, area_length, frame_before, frame_after;
};

struct Span {
    int start, length;
};

// Where the window's own area (inside its frame) may start and how long it
// may be, so that the frame lies inside the area: as near the wanted start
// and as long as the wanted length as the area allows.
Span fit_axis(const Axis& axis, const Scale& scale, int wanted_start, int wanted_length) {
    const int low = scale.most(axis.area_start) + scale.most(axis.frame_before);
    const int high = scale.least(axis.area_start) + scale.least(axis.area_length) - scale.most(axis.frame_after);
    int first = scale.fitting(low);
    while (scale.screen(first) < low) ++first;
    const int length = std::min(wanted_length, scale.fitting(high - scale.screen(first)));
    int last = scale.fitting(std::max(0, high - scale.screen(length)));
    while (last > first && scale.screen(last) + scale.screen(length) > high) --last;
    return Span{std::clamp(wanted_start, first, std::max(first, last)), length};
}

// The screen's available area (without panels and docks) and the window's
// frame, from the screen's origin.
class Fit {
public:
    Fit(const QWidget* window, const QMargins& frame) : frame_(frame) {
        if (const QScreen* screen = screen_of(window)) {
            origin_ = screen->geometry().topLeft();
            area_ = screen->availableGeometry().translated(-origin_);
            scale_.ratio = screen->devicePixelRatio();
        }
    }
    bool valid() const { return !area_.isEmpty(); }

    // The window's own area for a wanted place (global) and size: inside the
    // available area with its frame, as near to the wanted as it allows.
    QRect place(const QPoint& wanted, const QSize& size) const {
        const QPoint at = wanted - origin_;
        const Span x = fit_axis(Axis{area_.x(), area_.width(), frame_.left(), frame_.right()}, scale_, at.x(),
                                size.width());
        const Span y = fit_axis(Axis{area_.y(), area_.height(), frame_.top(), frame_.bottom()}, scale_, at.y(),
                                size.height());
        return QRect(x.start, y.start, x.length, y.length).translated(origin_);
    }
    // The largest size of the window's own area whose frame fits.
    QSize room() const { return place(origin_, QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)).size(); }
    const QMargins& frame() const { return frame_; }

private:
    QMargins frame_;
    QPoint origin_;
    QRect area_;
    Scale scale_;
};

// The window's size limited to the room, with scroll bars where the content
// needs them.
QSize limited_size(const QWidget* window, const QSize& content, const QSize& room) {
    const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window);
    int width = std::min(content.width(), room.width());
    int height = std::min(content.height() + (width < content.width() ? bar : 0), room.height());
    if (height < content.height()) width = std::min(content.width() + bar, room.width());
    return QSize(width, height);
}

// The caption that a control carries on its left (its buddy label), when it
// lies in the same scrolled content.
QWidget* caption_of(QWidget* content, const QWidget* control) {
    for (QLabel* label : content->findChildren<QLabel*>())
        if (label->buddy() == control && label->isVisibleTo(content)) return label;
    return nullptr;
}

// The scroll bar's value that brings [start, start + length) into a view of
// `view` pixels starting at `value`, scrolling no more than needed: a place
// longer than the view shows its start (the caption, the control's left or
// top edge) and from there as much of it as the view holds, unless its start
// already lies in the view's first half.
int scrolled_to(int value, int view, int start, int length) {
    if (length > view) return start >= value && start - value <= view / 2 ? value : start;
    const int margin = std::min(8, (view - length) / 2);  // a little room around it where there is some
    if (start < value) return start - margin;
    if (start + length > value + view) return start + length - view + margin;
    return value;
}

// Scrolls a control, with its caption where both fit, into view, moving the
// view no more than needed (not only the text cursor, as
// QScrollArea::ensureWidgetVisible does for a text box, and never centring a
// control wider than the view, as it does for that).
void show_whole(QScrollArea* area, QWidget* control) {
    QWidget* content = area->widget();
    const QSize view = area->viewport()->size();
    QRect place(control->mapTo(content, QPoint(0, 0)), control->size());
    if (const QWidget* caption = caption_of(content, control)) {
        const QRect with_caption = place.united(QRect(caption->mapTo(content, QPoint(0, 0)), caption->size()));
        if (with_caption.width() <= view.width() && with_caption.height() <= view.height()) place = with_caption;
    }
    QScrollBar* across = area->horizontalScrollBar();
    QScrollBar* down = area->verticalScrollBar();
    across->setValue(scrolled_to(across->value(), view.width(), place.x(), place.width()));
    down->setValue(scrolled_to(down->value(), view.height(), place.y(), place.height()));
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

protected:
    // The keys that a control leaves unused (an arrow at the end of a list)
    // pass on to the window; they never scroll the area: it scrolls only to
    // keep the control with the keyboard in view.
    void keyPressEvent(QKeyEvent* event) override { QWidget::keyPressEvent(event); }
    // Tab moves the keyboard; following it is the focus handler's job
    // (QScrollArea's own would centre a control wider than the view).
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }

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

// Fits one window to its screen: before it is first shown with the frame it
// is expected to get, and once more as soon as the window manager has framed
// it, with its own frame (a frame larger than expected would push the window
// over the area's edge).
class Fitter : public QObject {
public:
    // minimum_client: for a main window, the least size of its stretching
    // client area; null for a window whose controls are placed by position.
    Fitter(QWidget* window, std::optional<QSize> minimum_client)
        : QObject(window), window_(window), main_(minimum_client), design_(window->size()) {
        setObjectName(QString::fromLatin1(kFitterName));
        window->installEventFilter(this);
    }

    void fit(const QMargins& frame, bool shown) {
        const Fit fit(window_, frame);
        if (!fit.valid()) return;
        const QSize room = fit.room();
        if (screen_fit_area(window_) == nullptr && (design_.width() > room.width() || design_.height() > room.height()))
            wrap();
        QSize size = window_->size();
        if (screen_fit_area(window_) != nullptr)
            size = main_ ? design_.boundedTo(room) : limited_size(window_, design_, room);
        // The program's windows place themselves by their frame's corner.
        if (shown) {
            const QRect placed = fit.place(window_->geometry().topLeft(), size);
            if (placed != window_->geometry()) window_->setGeometry(placed);
        } else if (window_->testAttribute(Qt::WA_Moved)) {
            window_->setGeometry(fit.place(window_->pos() + QPoint(frame.left(), frame.top()), size));
        } else {
            window_->resize(size);  // the window manager places it
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show && window_->windowHandle() != nullptr &&
            handle_ == nullptr) {
            handle_ = window_->windowHandle();
            handle_->installEventFilter(this);
        } else if (watched == handle_ && (event->type() == QEvent::Expose || event->type() == QEvent::Move)) {
            if (const QMargins frame = known_frame(window_); !frame.isNull()) {
                handle_->removeEventFilter(this);
                window_->removeEventFilter(this);
                // After the event: the window system's own handling of it comes first.
                QMetaObject::invokeMethod(this, [this, frame] { fit(frame, true); }, Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Puts the window's controls into a scroll area.
    void wrap() {
        QPointer<QWidget> focus = window_->isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget()
                                                                                      : nullptr;
        if (main_)
            wrap_main(static_cast<QMainWindow*>(window_.data()));
        else
            wrap_controls();
        if (focus != nullptr && window_->isActiveWindow()) focus->setFocus(Qt::OtherFocusReason);
    }

    // The controls move, with their places, into a content widget of the
    // design's size inside the scroll area. Both are made inside the window
    // first, so that the tab order stays as it is.
    void wrap_controls() {
        QScrollArea* scroll = make_area(window_);
        auto* content = new QWidget(window_);
        content->setObjectName(QStringLiteral("rt_screen_fit_content"));
        content->resize(design_);
        const QObjectList children = window_->children();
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
        auto* layout = new QVBoxLayout(window_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(scroll);
        scroll->setVisible(true);
    }

    void wrap_main(QMainWindow* window) {
        QWidget* client = window->takeCentralWidget();
        QScrollArea* scroll = make_area(window);
        scroll->setWidgetResizable(true);  // the client stretches with the window ...
        if (client != nullptr) {
            client->setMinimumSize(*main_);  // ... down to its least size
            scroll->setWidget(client);
            client->show();
        }
        window->setCentralWidget(scroll);
    }

    QPointer<QWidget> window_;
    std::optional<QSize> main_;
    QSize design_;
    QPointer<QWindow> handle_;
};

void fit(QWidget* window, std::optional<QSize> minimum_client) {
    if (window == nullptr || window->findChild<Fitter*>(QString::fromLatin1(kFitterName), Qt::FindDirectChildrenOnly) != nullptr) return;
    auto* fitter = new Fitter(window, minimum_client);
    fitter->fit(expected_frame(window), window->isVisible());
}

}  // namespace

void fit_to_screen(QWidget* window) { fit(window, std::nullopt); }

void fit_to_screen(QMainWindow* window, const QSize& minimum_client) { fit(window, minimum_client); }

QWidget* screen_fit_area(const QWidget* window) {
    return window != nullptr ? window->findChild<QScrollArea*>(QString::fromLatin1(kAreaName), Qt::FindDirectChildrenOnly) : nullptr;
}

}  // namespace ui

/*
 * Places child controls relative to their parent's client area and rescales windows for a screen
 * DPI. relayout compares the parent's current client rectangle with the one recorded by
 * set_parent, feeds each entry's registration rectangle and that growth through anchored_rect, and
 * moves the control with place_window. The DPI path walks child widgets depth-first before scaling
 * the window itself: a top-level window keeps its frame thickness and centre, and a child has its
 * place and size scaled through mul_div. g_screen_dpi is shared state, read when
 * scale_window_for_dpi gets -1; read_screen_dpi only computes a value and does not store it.
 */
#include "main/frame/anchor_layout.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Read by screen_dpi and written only by set_screen_dpi.
int g_screen_dpi = 96;

// Turns x, y, width, height into exclusive right and bottom edges: a 10x20 rectangle at (5,5)
// becomes {5,5,15,25}.
Rect to_rect(const QRect& r) { return Rect{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }

// Moves a window so that its window rectangle becomes `r`.
void place_window(QWidget* window, const Rect& r) {
    // A rectangle with right < left clamps to 0, so resize and setGeometry never get a negative
    // size.
    const int width = std::max(0, AnchorLayout::rect_width(r));
    const int height = std::max(0, AnchorLayout::rect_height(r));
    if (window->isWindow()) {
        // The frame goes to r; the client area gets what the frame leaves.
        const Rect frame = window_rect_of(window);
        const Rect client = client_rect_of(window);
        // The frame's extra size is subtracted because resize sets the client size. Example: frame
        // 816x639 and client 800x600 give extra 16x39, so r of 1000x700 resizes the client to
        // 984x661.
        const int extra_w = AnchorLayout::rect_width(frame) - AnchorLayout::rect_width(client);
        const int extra_h = AnchorLayout::rect_height(frame) - AnchorLayout::rect_height(client);
        window->move(r.left, r.top);
        window->resize(std::max(0, width - extra_w), std::max(0, height - extra_h));
    } else {
        // A child's window rectangle and client rectangle are both its geometry(), so r is applied
        // directly.
        window->setGeometry(r.left, r.top, width, height);
    }
    window->update();
}

}  // namespace

Rect client_rect_of(const QWidget* window) {
    // A null window gives the all-zero Rect.
    if (window == nullptr) return {};
    return to_rect(window->geometry());
}

Rect window_rect_of(const QWidget* window) {
    if (window == nullptr) return {};
    return to_rect(window->isWindow() ? window->frameGeometry() : window->geometry());
}

// ---- AnchorLayout ----

void AnchorLayout::attach(QWidget* parent, bool set) {
    // Without set, the old parent and its recorded rectangle stay; the entries are dropped in both
    // cases.
    if (set) set_parent(parent);
    clear();
}

void AnchorLayout::set_parent(QWidget* parent) {
    parent_ = parent;
    // parent_ keeps the raw pointer, while the QPointer lets get_parent return null once the
    // parent is destroyed.
    parent_alive_ = parent;
    // This is the only place the baseline for relayout's dw and dh is recorded, so controls must
    // be registered while the parent still has this client size.
    parent_rect_ = client_rect_of(parent);
}

QWidget* AnchorLayout::get_parent() const { return parent_alive_.data(); }

void AnchorLayout::put_entry(QWidget* control, const Anchors& anchors) {
    AnchorEntry entry{control, control, anchors, control_rect(control)};
    const int index = index_of_control(control);
    // index_of_control is 1-based with 0 for absent, hence the test > 0 and the index - 1.
    if (index > 0) {
        entries_[static_cast<std::size_t>(index - 1)] = std::move(entry);
    } else {
        entries_.push_back(std::move(entry));
    }
}

void AnchorLayout::add_control(QWidget* control, int anchor_left, int anchor_top, int anchor_right,
                               int anchor_bottom, int min_width, int min_height) {
    put_entry(control, Anchors{anchor_left, anchor_top, anchor_right, anchor_bottom, min_width, min_height});
}

void AnchorLayout::clear() { entries_.clear(); }

bool AnchorLayout::relayout() {
    QWidget* parent = get_parent();
    if (parent == nullptr) return false;
    const Rect now = client_rect_of(parent);
    // Example: a parent recorded at 400x300 and now 500x320 gives dw = 100 and dh = 20.
    const int dw = rect_width(now) - rect_width(parent_rect_);
    const int dh = rect_height(now) - rect_height(parent_rect_);
    // Copy first: moving a control may run code that changes the list.
    const std::vector<AnchorEntry> entries = entries_;
    for (const AnchorEntry& entry : entries) {
        // Entries of destroyed controls stay in the list and are only skipped.
        if (entry.alive.isNull()) continue;
        place_window(entry.alive.data(), anchored_rect(entry.rect, entry.anchors, dw, dh));
    }
    return true;
}

Rect AnchorLayout::control_rect(QWidget* control) const { return window_rect_of(control); }

std::pair<int, int> AnchorLayout::least_client_size() const {
    const int width = rect_width(parent_rect_), height = rect_height(parent_rect_);
    if (entries_.empty()) return {width, height};
    // How far the client may shrink before a stretching control reaches its minimum.
    int shrink_w = 0, shrink_h = 0;
    bool stretches_w = false, stretches_h = false;
    int margin_left = std::numeric_limits<int>::max(), margin_top = std::numeric_limits<int>::max();
    for (const AnchorEntry& e : entries_) {
        const Anchors& a = e.anchors;
        // The smallest left and top offset among the entries, clamped at 0, is reused below as the
        // right and bottom margin.
        margin_left = std::min(margin_left, std::max(0, e.rect.left));
        margin_top = std::min(margin_top, std::max(0, e.rect.top));
        if (a.anchor_left == 1 && a.anchor_right == 1) {
            const int can = std::max(0, rect_width(e.rect) - a.min_width);
            // The least spare size among the stretching controls limits the shrink. Example:
            // widths 200 (minimum 150) and 120 (minimum 100) give 50 and 20, so shrink_w = 20, and
            // a 400-wide client may go down to 380.
            shrink_w = stretches_w ? std::min(shrink_w, can) : can;
            stretches_w = true;
        }
        if (a.anchor_top == 1 && a.anchor_bottom == 1) {
            const int can = std::max(0, rect_height(e.rect) - a.min_height);
            shrink_h = stretches_h ? std::min(shrink_h, can) : can;
            stretches_h = true;
        }
    }
    int least_w = width - shrink_w, least_h = height - shrink_h;
    // Controls that do not follow the right or bottom edge keep their places.
    for (const AnchorEntry& e : entries_) {
        // Example: a control not anchored right, with right edge 390 and margin_left 10, raises
        // the least width to 400.
        if (e.anchors.anchor_right == 0) least_w = std::max(least_w, e.rect.right + margin_left);
        if (e.anchors.anchor_bottom == 0) least_h = std::max(least_h, e.rect.bottom + margin_top);
    }
    // The result never exceeds the client size recorded by set_parent.
    return {std::min(least_w, width), std::min(least_h, height)};
}

int AnchorLayout::index_of_control(QWidget* control) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].control == control) return static_cast<int>(i + 1);
    }
    return 0;
}

// ---- arithmetic ----

Rect anchored_rect(const Rect& registered, const Anchors& a, int dw, int dh) {
    Rect r = registered;
    const int w = AnchorLayout::rect_width(registered);
    const int h = AnchorLayout::rect_height(registered);
    // An anchored right edge moves by dw, and an unanchored left edge follows it at the same
    // width; with neither edge anchored the control keeps its horizontal place. Example:
    // {10,10,110,40} with dw 50 becomes {60,...,160} when only the right edge is anchored, and
    // {10,...,160} when both are.
    if (a.anchor_left == 1 || a.anchor_right == 1) {
        if (a.anchor_right == 1) r.right += dw;
        if (a.anchor_left == 0) r.left = r.right - w;
    }
    if (a.anchor_top == 1 || a.anchor_bottom == 1) {
        if (a.anchor_bottom == 1) r.bottom += dh;
        if (a.anchor_top == 0) r.top = r.bottom - h;
    }
    // Minimums are applied after the move by pushing right or bottom out from left or top: with
    // both edges anchored and dw = -80, {10,...,30} is 20 wide, and a minimum of 50 makes right
    // 60.
    if (AnchorLayout::rect_width(r) < a.min_width) r.right = r.left + a.min_width;
    if (AnchorLayout::rect_height(r) < a.min_height) r.bottom = r.top + a.min_height;
    return r;
}

int mul_div(int a, int b, int c) {
    if (c == 0) return -1;
    const int64_t product = static_cast<int64_t>(a) * b;
    // Division truncates toward zero, and the remainder decides the rounding. Example: 21/2 gives
    // 10 with remainder 1, and twice 2 >= 2 gives 11; -21/2 gives -10 with remainder -1, and the
    // signs differ, so the result is -11.
    int64_t quotient = product / c;
    const int64_t remainder = product % c;
    // |remainder| < |c| <= 2^31, so doubling it cannot overflow.
    const int64_t twice = 2 * (remainder < 0 ? -remainder : remainder);
    const int64_t magnitude = c < 0 ? -static_cast<int64_t>(c) : c;
    if (twice >= magnitude) quotient += ((product < 0) != (c < 0)) ? -1 : 1;
    if (quotient > std::numeric_limits<int>::max() || quotient < std::numeric_limits<int>::min()) return -1;
    return static_cast<int>(quotient);
}

Rect scaled_top_level_rect(const Rect& window, int client_width, int client_height, int dpi, int base) {
    const int w = AnchorLayout::rect_width(window);
    const int h = AnchorLayout::rect_height(window);
    // Example: an 816x639 window with an 800x600 client at dpi 144 and base 96 gives new_w = 16 +
    // 1200 = 1216 and new_h = 39 + 900 = 939.
    const int new_w = (w - client_width) + mul_div(client_width, dpi, base);
    const int new_h = (h - client_height) + mul_div(client_height, dpi, base);
    // left - (new_w - w) / 2 computed exactly, then truncated toward zero.
    const int64_t left2 = 2 * static_cast<int64_t>(window.left) - (static_cast<int64_t>(new_w) - w);
    const int64_t top2 = 2 * static_cast<int64_t>(window.top) - (static_cast<int64_t>(new_h) - h);
    const int left = static_cast<int>(left2 / 2);
    const int top = static_cast<int>(top2 / 2);
    return Rect{left, top, left + new_w, top + new_h};
}

Rect scaled_child_rect(const Rect& rect, int dpi, int base) {
    // Each edge and size is scaled on its own: {10,10,110,40} at 144/96 becomes left 15, top 15,
    // width 150, height 45, that is {15,15,165,60}.
    const int left = mul_div(rect.left, dpi, base);
    const int top = mul_div(rect.top, dpi, base);
    return Rect{left, top, left + mul_div(AnchorLayout::rect_width(rect), dpi, base),
                top + mul_div(AnchorLayout::rect_height(rect), dpi, base)};
}

void scale_window_for_dpi(QWidget* window, int base, int dpi) {
    if (window == nullptr) return;
    // -1 is resolved once here, so every recursive call scales by the same dpi.
    if (dpi == -1) dpi = screen_dpi();
    // Children first, in child order. Windows of their own (dialogs owned by
    // this window) are not children in the window hierarchy.
    const QObjectList children = window->children();
    for (QObject* object : children) {
        auto* child = qobject_cast<QWidget*>(object);
        // Children are scaled before their parent, and widgets that are windows of their own are
        // left alone.
        if (child != nullptr && !child->isWindow()) scale_window_for_dpi(child, base, dpi);
    }
    const Rect r = window_rect_of(window);
    if (window->isWindow()) {
        const Rect client = client_rect_of(window);
        place_window(window, scaled_top_level_rect(r, AnchorLayout::rect_width(client),
                                                   AnchorLayout::rect_height(client), dpi, base));
    } else {
        place_window(window, scaled_child_rect(r, dpi, base));
    }
}

int screen_dpi() { return g_screen_dpi; }

void set_screen_dpi(int dpi) { g_screen_dpi = dpi; }

int read_screen_dpi() {
    if (QGuiApplication::instance() == nullptr) return 96;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return 96;
    // The smaller of the two logical DPIs is rounded to the nearest integer, so 95.6 gives 96.
    const double dpi = std::min(screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY());
    return static_cast<int>(std::lround(dpi));
}

#pragma once
// Keeping controls attached to edges of their parent window, and scaling
// windows by the screen DPI.
//
// AnchorLayout records the parent's client rectangle and each registered
// control's rectangle when they are registered; every relayout places each
// control at its registration rectangle, shifted or stretched by how much the
// parent's client area has grown since the parent was set (not since the last
// relayout). It does not watch the parent: the parent's resize handler calls
// relayout().
//
// Rectangles follow the Windows convention: right and bottom are exclusive,
// width = right - left.
#include <QPointer>
#include <utility>
#include <vector>

class QWidget;

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Anchors {
    int anchor_left = 1, anchor_top = 1, anchor_right = 1, anchor_bottom = 1;  // flags, 0 or 1
    int min_width = 0, min_height = 0;  // pixels; 0 = no minimum
    friend bool operator==(const Anchors&, const Anchors&) = default;
};

struct AnchorEntry {
    QWidget* control = nullptr;   // identity of the registered control
    QPointer<QWidget> alive;      // null once the control has been destroyed
    Anchors anchors;
    Rect rect;                    // in the parent's client coordinates at registration
};

class AnchorLayout {
public:
    AnchorLayout() = default;
    AnchorLayout(const AnchorLayout&) = default;             // deep copy of parent, rectangle, entries
    AnchorLayout& operator=(const AnchorLayout&) = default;

    // With set: set_parent(parent); then always clear().
    void attach(QWidget* parent, bool set);
    // Stores the parent and records its current client rectangle.
    void set_parent(QWidget* parent);
    // The parent, or nullptr when none was set or it has been destroyed.
    QWidget* get_parent() const;
    // Registers the control with its current rectangle (control_rect); a control
    // registered before keeps its place in the list with the new entry.
    void put_entry(QWidget* control, const Anchors& anchors);
    void add_control(QWidget* control, int anchor_left = 1, int anchor_top = 1, int anchor_right = 1,
                     int anchor_bottom = 1, int min_width = 0, int min_height = 0);
    void clear();
    // False (moving nothing) without a parent; otherwise places every
    // registered control and returns true. Destroyed controls are skipped.
    bool relayout();
    // The control's window rectangle in its parent's client coordinates.
    Rect control_rect(QWidget* control) const;
    static int rect_width(const Rect& rect) { return rect.right - rect.left; }
    static int rect_height(const Rect& rect) { return rect.bottom - rect.top; }
    // 1-based place of the control's entry; 0 when it is not registered.
    int index_of_control(QWidget* control) const;
    // The least client size (width, height) at which every registered control
    // keeps its least size and stays inside the client area: the controls that
    // stretch with both edges shrink to their minimums, the others keep their
    // places, with the margin the registered controls keep on the left and top
    // kept on the right and bottom too. The recorded client size without
    // entries.
    std::pair<int, int> least_client_size() const;

private:
    QWidget* parent_ = nullptr;
    QPointer<QWidget> parent_alive_;
    Rect parent_rect_;
    std::vector<AnchorEntry> entries_;
};

// The rectangle that relayout gives a control registered at `registered`
// when the parent's client area has grown by dw, dh since registration.
Rect anchored_rect(const Rect& registered, const Anchors& anchors, int dw, int dh);

// The client rectangle of a window: for a top-level window its client area on
// the screen, for a child its geometry in the parent's client coordinates.
Rect client_rect_of(const QWidget* window);
// The window rectangle: for a top-level window its frame on the screen, for a
// child its geometry in the parent's client coordinates.
Rect window_rect_of(const QWidget* window);

// Windows' MulDiv: a * b / c with a 64-bit product, rounded to the nearest
// integer with halves away from zero; -1 when c is 0 or the result does not fit.
int mul_div(int a, int b, int c);

// New frame rectangle of a top-level window scaled by dpi/base: the frame
// (window size minus client size) is kept, the client area scaled, and the
// centre kept, each half-difference truncated toward zero.
Rect scaled_top_level_rect(const Rect& window, int client_width, int client_height, int dpi, int base);
// New rectangle of a child window: place and size scaled by dpi/base.
Rect scaled_child_rect(const Rect& rect, int dpi, int base);

// Scales the window and all its descendant child widgets (children first, in
// child order) by dpi/base. dpi -1 uses screen_dpi().
void scale_window_for_dpi(QWidget* window, int base, int dpi = -1);

// The program-wide screen DPI (96 until set).
int screen_dpi();
void set_screen_dpi(int dpi);
// The smaller of the primary screen's logical horizontal and vertical DPI,
// rounded; 96 when there is no screen.
int read_screen_dpi();

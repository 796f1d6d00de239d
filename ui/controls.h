#pragma once
// Making the controls of a window at their design rectangles, named by their
// control names (the object names).
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QString>

#include "ui/window_base.h"

namespace ui {

template <typename T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

// What a plain press of Enter does on a button made by make_button.
enum class EnterKey {
    clicks,   // clicks the button (enter_as_click)
    ignored,  // nothing of the button's own (make_plain_button)
};

// A push button; never autoDefault or default.
inline QPushButton* make_button(QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h,
                                EnterKey enter = EnterKey::clicks) {
    auto* button = named(new QPushButton(caption, parent), name);
    button->setGeometry(x, y, w, h);
    if (enter == EnterKey::clicks)
        enter_as_click(button);
    else
        make_plain_button(button);
    return button;
}

// A transparent label: a caption beside or above an input.
inline QLabel* make_label(QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h) {
    auto* label = named(new QLabel(caption, parent), name);
    label->setGeometry(x, y, w, h);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

inline QGroupBox* make_group_box(QWidget* parent, const char* name, const QString& title, int x, int y, int w, int h) {
    auto* box = named(new QGroupBox(title, parent), name);
    box->setGeometry(x, y, w, h);
    return box;
}

// The small group box that lies wholly behind the input whose top left
// corner is (x, y), naming its field. Make it before the input so the input
// covers it.
inline QGroupBox* make_group_behind(QWidget* parent, const char* name, const QString& title, int x, int y) {
    return make_group_box(parent, name, title, x + 8, y + 8, 24, 24);
}

// A drop-down list (combo box).
inline QComboBox* make_list(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* combo = named(new QComboBox(parent), name);
    combo->setGeometry(x, y, w, h);
    return combo;
}

}  // namespace ui

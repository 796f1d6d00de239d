#pragma once
// Making the controls of the physician and settings windows at their design
// rectangles, named by their control names.
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QString>

namespace shell::form {

template <typename T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

// A caption beside or above an input.
inline QLabel* label(QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h) {
    auto* made = named(new QLabel(caption, parent), name);
    made->setGeometry(x, y, w, h);
    made->setAttribute(Qt::WA_TranslucentBackground);
    return made;
}

// The small group box that lies wholly behind the input whose top left
// corner is (x, y), naming its field. Make it before the input so the input
// covers it.
inline QGroupBox* group_behind(QWidget* parent, const char* name, const QString& title, int x, int y) {
    auto* made = named(new QGroupBox(title, parent), name);
    made->setGeometry(x + 8, y + 8, 24, 24);
    return made;
}

inline QPushButton* button(QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h) {
    auto* made = named(new QPushButton(caption, parent), name);
    made->setGeometry(x, y, w, h);
    return made;
}

}  // namespace shell::form

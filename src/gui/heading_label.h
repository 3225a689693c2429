#pragma once

#include <QLabel>

namespace kw {

// A label that a screen reader reads as a heading (a plain label is static text). Its accessible
// name is its accessible name where it has one, otherwise its text.
class HeadingLabel : public QLabel {
    Q_OBJECT
public:
    // Built without a text: a text given to QLabel's constructor would make Qt describe the label
    // to a screen reader before it is a heading.
    explicit HeadingLabel(QWidget* parent = nullptr);
};

} // namespace kw

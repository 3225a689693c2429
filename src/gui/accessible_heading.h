#pragma once

class QLabel;

namespace kw {

// Tells a screen reader the label is a heading (a label alone is static text). Its name is the
// label's accessible name where it has one, otherwise its text.
void exposeAsHeading(QLabel* label);

} // namespace kw

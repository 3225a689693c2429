#pragma once

#include <QFont>
#include <QPalette>

namespace kw {

// A missing file's text as the palette would draw it: in the disabled text colour where that
// differs enough from the text colour of each state, otherwise halfway from the text to the
// background. Some styles (the Adwaita ones) draw an unfocused list's entries in the disabled
// colour already.
QPalette missingFilePalette(const QPalette& palette);

// Italics mark a missing file whatever colours the style draws with.
QFont missingFileFont(QFont font);

} // namespace kw

#include "missing_look.h"

#include <cstdlib>

namespace kw {
namespace {

// The least difference of lightness (of 255) that tells a missing file from a present one at a glance.
constexpr int kLeastLightnessDifference = 40;

QColor halfway(const QColor& from, const QColor& to)
{
    return QColor((from.red() + to.red()) / 2, (from.green() + to.green()) / 2, (from.blue() + to.blue()) / 2);
}

} // namespace

QPalette missingFilePalette(const QPalette& palette)
{
    QPalette missing = palette;
    const QColor disabled = palette.color(QPalette::Disabled, QPalette::Text);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QColor text = palette.color(group, QPalette::Text);
        const bool apart = std::abs(disabled.lightness() - text.lightness()) >= kLeastLightnessDifference;
        missing.setColor(group, QPalette::Text, apart ? disabled : halfway(text, palette.color(group, QPalette::Base)));
    }
    return missing;
}

QFont missingFileFont(QFont font)
{
    font.setItalic(true);
    return font;
}

} // namespace kw

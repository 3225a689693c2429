/*
 * Has Qt's accessibility layer present each HeadingLabel as a heading, through a factory that the
 * first label built installs.
 */
#include "heading_label.h"

#include <QAccessibleWidget>

namespace kw {
namespace {

class AccessibleHeading : public QAccessibleWidget {
public:
    explicit AccessibleHeading(QLabel* label) : QAccessibleWidget(label, QAccessible::Heading) {}

    QString text(QAccessible::Text kind) const override
    {
        const QString text = QAccessibleWidget::text(kind);
        // Only an empty name falls back to the label's text; an empty description stays empty.
        if (kind == QAccessible::Name && text.isEmpty())
            return static_cast<const QLabel*>(widget())->text();
        return text;
    }
};

QAccessibleInterface* headingFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(HeadingLabel::staticMetaObject.className()))
        return new AccessibleHeading(static_cast<HeadingLabel*>(object));
    // Null lets Qt go on to its other factories for this object.
    return nullptr;
}

} // namespace

HeadingLabel::HeadingLabel(QWidget* parent) : QLabel(parent)
{
    // Static, so later labels don't install the factory again.
    static const bool installed = (QAccessible::installFactory(headingFactory), true);
    (void)installed;
}

} // namespace kw

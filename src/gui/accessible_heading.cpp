/*
 * Marks a label with a dynamic property, and a factory registered with QAccessible gives labels so
 * marked an interface with the Heading role.
 */
#include "accessible_heading.h"

#include <QAccessibleWidget>
#include <QLabel>

namespace kw {
namespace {

constexpr const char* kHeadingProperty = "kwHeading";

class AccessibleHeading : public QAccessibleWidget {
public:
    explicit AccessibleHeading(QLabel* label) : QAccessibleWidget(label, QAccessible::Heading) {}

    QString text(QAccessible::Text kind) const override
    {
        const QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty())
            return static_cast<const QLabel*>(widget())->text();
        return text;
    }
};

QAccessibleInterface* headingFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("QLabel") && object->property(kHeadingProperty).toBool())
        return new AccessibleHeading(static_cast<QLabel*>(object));
    // Null leaves the object to the other factories.
    return nullptr;
}

} // namespace

void exposeAsHeading(QLabel* label)
{
    // The static's initializer runs once, so the factory is installed a single time however many
    // labels are marked.
    static const bool installed = (QAccessible::installFactory(headingFactory), true);
    (void)installed;
    label->setProperty(kHeadingProperty, true);
}

} // namespace kw

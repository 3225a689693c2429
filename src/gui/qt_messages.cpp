/*
 * Installs a message handler for the whole process that has Qt format each message, then passes
 * the text in the local 8-bit encoding to writeOwnLine.
 */
#include "qt_messages.h"

#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "platform/own_lines.h"

namespace kw {

namespace {

void writeQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit();
    writeOwnLine(STDERR_FILENO, {line.constData(), static_cast<size_t>(line.size())});
}

} // namespace

void routeQtMessages()
{
    qInstallMessageHandler(writeQtMessage);
}

} // namespace kw

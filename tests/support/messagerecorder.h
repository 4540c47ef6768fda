#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

// Keeps every warning and error Qt reports (debug and info lines pass), with
// its category, for tests that must see a clean run of the real window.
namespace TestSupport {

inline QMutex &recordedMessagesLock()
{
    static QMutex lock;
    return lock;
}

inline QStringList &recordedMessagesUnlocked()
{
    static QStringList messages;
    return messages;
}

inline QtMessageHandler &previousMessageHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtDebugMsg && type != QtInfoMsg) {
        QMutexLocker lock(&recordedMessagesLock());
        recordedMessagesUnlocked()
            << QStringLiteral("[%1] %2").arg(QString::fromLatin1(context.category ? context.category : ""), text);
    }
    if (previousMessageHandler())
        previousMessageHandler()(type, context, text);
}

inline void startRecordingMessages()
{
    previousMessageHandler() = qInstallMessageHandler(recordMessage);
}

inline QStringList recordedMessages()
{
    QMutexLocker lock(&recordedMessagesLock());
    return recordedMessagesUnlocked();
}

} // namespace TestSupport

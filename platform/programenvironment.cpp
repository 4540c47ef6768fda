/*
 * Records which variables setOwn puts into this process, so that forPrograms can strip them from
 * the environment handed to started programs.
 */
#include "platform/programenvironment.h"

#include <QByteArrayList>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct OwnNames
{
    QMutex mutex;
    QByteArrayList names;
};

OwnNames &ownNames()
{
    static OwnNames own;
    return own;
}

} // namespace

void ProgramEnvironment::setOwn(const char *name, const QByteArray &value)
{
    OwnNames &own = ownNames();
    const QMutexLocker lock(&own.mutex);
    qputenv(name, value);
    if (!own.names.contains(name))
        own.names.append(name);
}

QProcessEnvironment ProgramEnvironment::forPrograms()
{
    // Copied before the names are read: a variable already in the copy has its name listed once
    // the lock is gained.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    OwnNames &own = ownNames();
    const QMutexLocker lock(&own.mutex);
    for (const QByteArray &name : std::as_const(own.names))
        environment.remove(QString::fromLatin1(name));
    return environment;
}

// The node editor's sealed offline command queue file. The input is the
// queue's plain JSON ("@now", "@soon" and "@past" stand for times); the
// target seals it as the server does, lets the server load it, and checks
// that what was kept survives a save and a second load. The raw input also
// goes to the unsealing itself.
#include "nodeeditorsession.h"

#include "controller/sessionprotection.h"
#include "platform/dataprotection.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

using Probe = NodeEditorLocalServerProbe;

void fuzzNodeEditorOfflineQueue(const QByteArray &input)
{
    // Nothing the fuzzer makes can pass for a blob sealed with this user's key.
    FUZZ_CHECK(unprotectSessionData(input).isEmpty());
    const DataProtectionResult raw = DataProtection().unprotect(input);
    FUZZ_CHECK(raw.ok() || raw.data.isEmpty());

    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/NodeEditor");
    QDir(folder).removeRecursively();
    {
        NodeEditorLocalServer server;
        Probe::setUserScope(server, NodeEditorFuzz::userScope());
        const QString path = server.offlineQueueFilePath();
        FUZZ_CHECK(!path.isEmpty());
        const QByteArray plain = NodeEditorFuzz::withTimes(input);
        const QByteArray sealed = protectSessionData(plain);
        FUZZ_CHECK(plain.isEmpty() || !sealed.isEmpty());
        FUZZ_CHECK(FuzzSupport::writeScratchFile(path, sealed));

        Probe::load(server);
        const QHash<QString, QJsonObject> loaded = Probe::offlineQueue(server);
        FUZZ_CHECK(loaded.size() <= NodeEditorLocalServer::kMaxOfflineCommands);
        for (auto it = loaded.cbegin(); it != loaded.cend(); ++it) {
            FUZZ_CHECK(it.key() == NodeEditorLocalServer::commandContextKey(it.value()));
            FUZZ_CHECK(NodeEditorLocalServer::validateDeviceCommand(it.value(), nullptr, nullptr));
        }

        QString error;
        FUZZ_CHECK(Probe::save(server, &error));
        NodeEditorLocalServer second;
        Probe::setUserScope(second, NodeEditorFuzz::userScope());
        Probe::load(second);
        FUZZ_CHECK(Probe::offlineQueue(second) == loaded);
        FUZZ_CHECK(!QFileInfo::exists(path + QStringLiteral(".previous")));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TARSENN_FUZZ_TARGET("nodeeditorofflinequeue", fuzzNodeEditorOfflineQueue)

// The creator page's and creator application dialog's members of the fake
// controller. Each call is recorded; its scripted effect ("on<Call>" in the
// state, merged before the signals) and result ("<call>Returns") let a test
// play the controller's synchronous replies.
#include "fakelauncher.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QUrl>

// The launcher owns this service as its QObject parent and receives its recorded calls, so it must
// outlive each call made here.
FakeCreatorApplicationService::FakeCreatorApplicationService(FakeLauncher *launcher)
    : QObject(launcher)
    , m_launcher(launcher)
{
}

void FakeCreatorApplicationService::uploadImage(const QUrl &fileUrl)
{
    m_launcher->record(QStringLiteral("creatorApplication.uploadImage:%1").arg(fileUrl.toString()));
}

void FakeCreatorApplicationService::removeImage(int index)
{
    m_launcher->record(QStringLiteral("creatorApplication.removeImage:%1").arg(index));
}

void FakeCreatorApplicationService::submit(const QVariantMap &fields)
{
    // The fields are kept whole in m_submissions while the log gets just the call name, so a test
    // reads the log for order and this list for content. The append comes first, so the data is
    // there once the call is logged.
    m_submissions.append(fields);
    m_launcher->record(QStringLiteral("creatorApplication.submit"));
}

void FakeCreatorApplicationService::script(const QVariantMap &state)
{
    // Merges over the existing state and signals once at the end, when all the new values can be
    // read together.
    for (auto it = state.cbegin(); it != state.cend(); ++it)
        m_state.insert(it.key(), it.value());
    emit changed();
}

QObject *FakeLauncher::creatorApplication() const
{
    // While the flag is off the page gets null, but a test can still reach and script the object
    // through creatorApplicationService().
    return m_creatorApplicationPresent ? creatorApplicationService() : nullptr;
}

FakeCreatorApplicationService *FakeLauncher::creatorApplicationService() const
{
    // Built on first use. The getter is const but the new object needs a non-const parent, hence
    // the cast; later calls return the same instance.
    if (!m_creatorApplicationService)
        m_creatorApplicationService = new FakeCreatorApplicationService(const_cast<FakeLauncher *>(this));
    return m_creatorApplicationService;
}

void FakeLauncher::scriptCreatorPage(const QVariantMap &state)
{
    for (auto it = state.cbegin(); it != state.cend(); ++it) {
        // This key sets the flag behind creatorApplication() and is not stored in m_creatorPage;
        // the rest is merged as page state, including the "on<Call>" effects and "<call>Returns"
        // results.
        if (it.key() == QLatin1String("creatorApplicationPresent"))
            m_creatorApplicationPresent = it.value().toBool();
        else
            m_creatorPage.insert(it.key(), it.value());
    }
    // All three signals are emitted whichever keys were given, after the whole map has been
    // merged.
    emit creatorImportChanged();
    emit workshopChanged();
    emit stateChanged();
}

void FakeLauncher::resetCreatorPage()
{
    // Scripted effects and results live in this map too, so after a reset the calls that return a
    // bool give false until they are scripted again. None of the page signals is emitted here.
    m_creatorPage.clear();
    m_creatorSaves.clear();
    m_creatorApplicationPresent = true;
    // The service is reset only if it was already created; a reset does not bring it into being.
    if (m_creatorApplicationService)
        m_creatorApplicationService->reset();
}

void FakeLauncher::applyCreatorEffect(const QString &call)
{
    // Upper-cases the first letter and adds "on": "closeCreatorWorkspace" looks up
    // "onCloseCreatorWorkspace".
    const QString key = QStringLiteral("on") + call.left(1).toUpper() + call.mid(1);
    const QVariantMap effect = m_creatorPage.value(key).toMap();
    // With no effect scripted, or an empty one, neither the state nor the signals are touched.
    if (effect.isEmpty())
        return;
    // The effect overwrites page state key by key but stays stored itself, so it is applied again
    // on each later call. It may also contain a "<call>Returns" key and so change the result of
    // the call in progress.
    for (auto it = effect.cbegin(); it != effect.cend(); ++it)
        m_creatorPage.insert(it.key(), it.value());
    emit creatorImportChanged();
    emit workshopChanged();
}

bool FakeLauncher::createCreatorWorkspace(const QString &modId, const QString &displayName,
                                          const QString &description, const QString &version,
                                          const QString &deviceKind, const QString &categoryId)
{
    // The order matters: the call is logged first, then its effect is merged and signalled, and
    // the result is read last. A handler run by those signals thus finds the call in the log.
    m_calls.append(QStringLiteral("createCreatorWorkspace:%1|%2|%3|%4|%5|%6")
                       .arg(modId, displayName, description, version, deviceKind, categoryId));
    applyCreatorEffect(QStringLiteral("createCreatorWorkspace"));
    // An unscripted result converts to false, so a test that wants success must set
    // createCreatorWorkspaceReturns to true.
    return m_creatorPage.value(QStringLiteral("createCreatorWorkspaceReturns")).toBool();
}

void FakeLauncher::closeCreatorWorkspace()
{
    m_calls.append(QStringLiteral("closeCreatorWorkspace"));
    applyCreatorEffect(QStringLiteral("closeCreatorWorkspace"));
}

// Recorded only: no effect is looked up, so scripting "onOpenCreatorWorkspace" would change
// nothing.
void FakeLauncher::openCreatorWorkspace()
{
    m_calls.append(QStringLiteral("openCreatorWorkspace"));
}

void FakeLauncher::importCreatorModel(const QUrl &fileUrl)
{
    m_calls.append(QStringLiteral("importCreatorModel:%1").arg(fileUrl.toString()));
    applyCreatorEffect(QStringLiteral("importCreatorModel"));
}

void FakeLauncher::importCreatorIcon(const QUrl &fileUrl)
{
    m_calls.append(QStringLiteral("importCreatorIcon:%1").arg(fileUrl.toString()));
}

bool FakeLauncher::beginCreatorRuntimePreviewLoad(qulonglong modelRevision, const QUrl &source)
{
    m_calls.append(QStringLiteral("beginCreatorRuntimePreviewLoad:%1|%2").arg(modelRevision).arg(source.toString()));
    return m_creatorPage.value(QStringLiteral("beginCreatorRuntimePreviewLoadReturns")).toBool();
}

bool FakeLauncher::confirmCreatorRuntimePreviewLoaded(qulonglong modelRevision, const QUrl &source)
{
    m_calls.append(QStringLiteral("confirmCreatorRuntimePreviewLoaded:%1|%2").arg(modelRevision).arg(source.toString()));
    return m_creatorPage.value(QStringLiteral("confirmCreatorRuntimePreviewLoadedReturns")).toBool();
}

bool FakeLauncher::saveCreatorDeviceConfiguration(int footprintWidth, int footprintDepth, double modelScale,
                                                  double collisionCenterX, double collisionCenterY,
                                                  double collisionCenterZ, double collisionSizeX,
                                                  double collisionSizeY, double collisionSizeZ,
                                                  const QVariantList &ports, const QVariantList &simulation,
                                                  const QVariantList &sceneNodeOverrides,
                                                  const QVariantMap &collisionConfiguration)
{
    // Only the name is logged; the arguments go into m_creatorSaves, one map per call, where
    // numbers and lists keep their types.
    m_calls.append(QStringLiteral("saveCreatorDeviceConfiguration"));
    // The six loose collision numbers are folded into one list, centre x, y, z first and then size
    // x, y, z, so index 3 is the width along x. The entry is added before any signal, so handlers
    // can already see it.
    m_creatorSaves.append(QVariantMap{
        {QStringLiteral("footprintWidth"), footprintWidth},
        {QStringLiteral("footprintDepth"), footprintDepth},
        {QStringLiteral("modelScale"), modelScale},
        {QStringLiteral("legacyBox"), QVariantList{collisionCenterX, collisionCenterY, collisionCenterZ,
                                                   collisionSizeX, collisionSizeY, collisionSizeZ}},
        {QStringLiteral("ports"), ports},
        {QStringLiteral("simulation"), simulation},
        {QStringLiteral("sceneNodeOverrides"), sceneNodeOverrides},
        {QStringLiteral("collisionConfiguration"), collisionConfiguration},
    });
    // A scripted effect emits workshopChanged() itself, so handlers then run twice for one save;
    // without an effect they run once.
    applyCreatorEffect(QStringLiteral("saveCreatorDeviceConfiguration"));
    // Like the controller, announce the attempt before returning.
    emit workshopChanged();
    return m_creatorPage.value(QStringLiteral("saveCreatorDeviceConfigurationReturns")).toBool();
}

// From here on the calls only leave their name in the log; packaging, local test and submission
// results have to be scripted as page state.
void FakeLauncher::buildCreatorSourcePackage()
{
    m_calls.append(QStringLiteral("buildCreatorSourcePackage"));
}

void FakeLauncher::installCreatorLocalTest()
{
    m_calls.append(QStringLiteral("installCreatorLocalTest"));
}

void FakeLauncher::openCreatorLocalTestFolder()
{
    m_calls.append(QStringLiteral("openCreatorLocalTestFolder"));
}

void FakeLauncher::disableCreatorLocalTest()
{
    m_calls.append(QStringLiteral("disableCreatorLocalTest"));
}

void FakeLauncher::submitCreatorSourcePackage()
{
    m_calls.append(QStringLiteral("submitCreatorSourcePackage"));
}

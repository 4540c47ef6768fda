#include "fakelauncher.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

int nearestFontScale(int percent)
{
    int result = 100;
    for (int step : {100, 115, 130}) {
        if (std::abs(step - percent) < std::abs(result - percent))
            result = step;
    }
    return result;
}

} // namespace

FakeLauncher::FakeLauncher(QObject *parent)
    : QObject(parent)
{
}

int FakeLauncher::minimumWindowWidth() const
{
    return m_fontScale == 100 ? 900 : m_fontScale * 1024 / 100;
}

int FakeLauncher::minimumWindowHeight() const
{
    return m_fontScale == 100 ? 640 : m_fontScale * 768 / 100;
}

QVariantList FakeLauncher::windowSizePresets() const
{
    if (m_presetOverride)
        return m_presets;
    static constexpr std::array<std::pair<int, int>, 8> sizes{{
        {1024, 768}, {1280, 720}, {1280, 800}, {1366, 768},
        {1440, 900}, {1600, 900}, {1680, 1050}, {1920, 1080}}};
    QVariantList presets;
    for (const auto &[width, height] : sizes) {
        if (width < minimumWindowWidth() || height < minimumWindowHeight())
            continue;
        presets.append(QVariantMap{
            {QStringLiteral("width"), width},
            {QStringLiteral("height"), height},
            {QStringLiteral("label"), QStringLiteral("%1 × %2").arg(width).arg(height)}});
    }
    return presets;
}

void FakeLauncher::setTheme(const QString &theme)
{
    m_calls.append(QStringLiteral("setTheme:%1").arg(theme));
    static const QStringList ids{QStringLiteral("grid"), QStringLiteral("graphite"), QStringLiteral("phase")};
    if (!ids.contains(theme) || theme == m_theme)
        return;
    m_theme = theme;
    emit themeChanged();
}

void FakeLauncher::setFontScalePercent(int percent)
{
    m_calls.append(QStringLiteral("setFontScalePercent:%1").arg(percent));
    const int step = nearestFontScale(percent);
    if (step == m_fontScale)
        return;
    m_fontScale = step;
    emit fontScaleChanged();
    if (m_windowWidth < minimumWindowWidth() || m_windowHeight < minimumWindowHeight())
        applyWindowSize(std::max(m_windowWidth, minimumWindowWidth()), std::max(m_windowHeight, minimumWindowHeight()));
}

bool FakeLauncher::storeWindowSize(int width, int height)
{
    width = std::max(std::min(width, 7680), minimumWindowWidth());
    height = std::max(std::min(height, 4320), minimumWindowHeight());
    if (width == m_windowWidth && height == m_windowHeight)
        return false;
    m_windowWidth = width;
    m_windowHeight = height;
    emit windowSizeChanged();
    return true;
}

void FakeLauncher::applyWindowSize(int width, int height)
{
    m_calls.append(QStringLiteral("applyWindowSize:%1x%2").arg(width).arg(height));
    storeWindowSize(width, height);
    emit windowSizeRequested(m_windowWidth, m_windowHeight);
    m_statusText = QStringLiteral("启动器窗口分辨率已设置为 %1 × %2").arg(m_windowWidth).arg(m_windowHeight);
    emit stateChanged();
}

void FakeLauncher::rememberCurrentWindowSize(int width, int height)
{
    m_calls.append(QStringLiteral("rememberCurrentWindowSize:%1x%2").arg(width).arg(height));
    if (m_rememberWindowSize)
        storeWindowSize(width, height);
}

void FakeLauncher::resetWindowSize()
{
    m_calls.append(QStringLiteral("resetWindowSize"));
    applyWindowSize(1024, 768);
}

void FakeLauncher::openExternalUrl(const QString &url)
{
    m_calls.append(QStringLiteral("openExternalUrl:%1").arg(url));
    const QUrl parsed = QUrl::fromUserInput(url.trimmed());
    if (!parsed.isValid() || (parsed.scheme() != QLatin1String("http") && parsed.scheme() != QLatin1String("https"))) {
        m_errorText = QStringLiteral("内容链接无效，仅支持 HTTP 或 HTTPS 地址");
        emit stateChanged();
    }
}

void FakeLauncher::overridePresets(const QVariantList &presets)
{
    m_presetOverride = true;
    m_presets = presets;
}

void FakeLauncher::clearPresetOverride()
{
    m_presetOverride = false;
    m_presets.clear();
}

// --- Home page ---------------------------------------------------------------

void FakeLauncher::copyText(const QString &text)
{
    m_calls.append(QStringLiteral("copyText:%1").arg(text));
    if (text.trimmed().isEmpty())
        return;
    m_statusText = QStringLiteral("内容已复制");
    emit stateChanged();
}

void FakeLauncher::primaryAction()
{
    m_calls.append(QStringLiteral("primaryAction"));
}

void FakeLauncher::reinstallGame()
{
    m_calls.append(QStringLiteral("reinstallGame"));
}

void FakeLauncher::openNodeEditor()
{
    m_calls.append(QStringLiteral("openNodeEditor"));
}

void FakeLauncher::openRechargePage()
{
    m_calls.append(QStringLiteral("openRechargePage"));
}

void FakeLauncher::openEarningsPage()
{
    m_calls.append(QStringLiteral("openEarningsPage"));
}

void FakeLauncher::openRankingWebsite(bool authors)
{
    m_calls.append(QStringLiteral("openRankingWebsite:%1").arg(authors ? QStringLiteral("true") : QStringLiteral("false")));
}

void FakeLauncher::openCommunityWebsite()
{
    m_calls.append(QStringLiteral("openCommunityWebsite"));
}

void FakeLauncher::refreshComplaintRankings()
{
    m_calls.append(QStringLiteral("refreshComplaintRankings"));
}

void FakeLauncher::refreshDebtRankings()
{
    m_calls.append(QStringLiteral("refreshDebtRankings"));
}

void FakeLauncher::refreshPlayerTesters(int limit)
{
    m_calls.append(QStringLiteral("refreshPlayerTesters:%1").arg(limit));
}

void FakeLauncher::refreshQuizLeaderboard(int limit)
{
    m_calls.append(QStringLiteral("refreshQuizLeaderboard:%1").arg(limit));
}

bool FakeLauncher::setHomeValue(const QString &name, const QVariant &value)
{
    const int index = metaObject()->indexOfProperty(name.toLatin1().constData());
    if (index < 0)
        return false;
    const QMetaProperty property = metaObject()->property(index);
    if (name == QLatin1String("errorText"))
        m_errorText = value.toString();
    else if (name == QLatin1String("statusText"))
        m_statusText = value.toString();
    else
        m_homeValues.insert(name, value);
    if (property.hasNotifySignal())
        property.notifySignal().invoke(this);
    return true;
}

void FakeLauncher::resetHomeValues()
{
    m_homeValues.clear();
    m_errorText.clear();
    m_statusText.clear();
    for (const char *signal : {"stateChanged()", "nodeEditorChanged()", "onlineDataChanged()", "playerTestersChanged()",
                               "quizChanged()", "feedbackChanged()"})
        metaObject()->method(metaObject()->indexOfSignal(signal)).invoke(this);
}

// --- Update and version dialogs, creator-tools window

void FakeLauncher::scriptLauncherUpdate(const QVariantMap &state)
{
    m_update = state;
    emit launcherUpdateChanged();
}

void FakeLauncher::scriptVersions(const QVariantList &versions)
{
    m_versions = versions;
    emit onlineDataChanged();
}

void FakeLauncher::scriptSession(const QVariantMap &state)
{
    // Kept with the home page's values, so either way of scripting sees them.
    m_homeValues.insert(QStringLiteral("loggedIn"), state.value(QStringLiteral("loggedIn")).toBool());
    m_homeValues.insert(QStringLiteral("busy"), state.value(QStringLiteral("busy")).toBool());
    m_statusText = state.value(QStringLiteral("statusText")).toString();
    m_errorText = state.value(QStringLiteral("errorText")).toString();
    emit stateChanged();
}

void FakeLauncher::scriptCreatorAccess(bool studioVisible, const QString &status)
{
    m_creatorStudioVisible = studioVisible;
    m_workshopCreatorStatus = status;
    emit workshopChanged();
}

/*
 * Builds the JSON text of a launch record piece by piece, since a QJsonObject would sort its keys
 * and lose the fixed order. Each of the two builders opens a brace, passes its pairs in order to
 * appendLaunchPair and closes the text with finish. The builder owns the buffer and the `first`
 * flag, and both are shared by its pairs. The result is plain JSON; no Base64 encoding happens
 * here.
 */
#include "install/launchconfiguration.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QByteArray compactValue(const QJsonValue &value)
{
    // Serialising a one-element array and dropping its brackets gives the
    // value alone, with exactly the escapes JSON requires.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // The text a becomes ["a"], five bytes, and mid(1, 3) leaves "a" with its quotes.
    return text.mid(1, text.size() - 2);
}

QByteArray finish(QByteArray text)
{
    text.append('}');
    return text;
}

} // namespace

void appendLaunchPair(QByteArray &out, QByteArrayView key, const QJsonValue &value, bool &first)
{
    // The comma goes before a pair, not after it, so an optional last pair can be left out without
    // a dangling comma.
    if (!first)
        out.append(',');
    first = false;
    out.append('"');
    // The key is copied unescaped and its spaces are not replaced, so it must hold no quote,
    // backslash, control character or space.
    out.append(key);
    out.append("\":");
    // The started programs expect a text without a space byte. Compact JSON
    // has spaces only inside strings, so each is written as its escape and
    // every value (a folder such as "C:\\Program Files\\..." included)
    // arrives intact. Carriage returns are already escaped by the serialiser.
    out.append(compactValue(value).replace(" ", "\\u0020"));
}

QByteArray gameLaunchConfigurationText(const GameLaunchConfiguration &c)
{
    QByteArray out("{");
    bool first = true;
    // Captures by reference, so the order of the calls below is the key order of the text.
    const auto pair = [&](const char *key, const QJsonValue &value) { appendLaunchPair(out, key, value, first); };
    pair("ChineseName", QStringLiteral("Kestrafen"));
    pair("EnglishName", QStringLiteral("PowerKestrafen"));
    pair("Appid", c.appId);
    pair("Version", c.version);
    pair("Description", c.description);
    pair("IsEnabled", c.isEnabled);
    pair("Key", c.key);
    pair("RootPath", c.rootPath);
    pair("CategoryTable", QStringLiteral("application"));
    pair("AppTarsennName", c.appTarsennName);
    pair("Username", c.username);
    pair("UserId", c.userId);
    // A null QString is written as "", not as null, so the key keeps a text value.
    pair("Password", QString());
    pair("DisplayName", c.displayName);
    pair("Nickname", c.displayName);
    pair("Balance", c.balance);
    pair("Logo", c.logo);
    pair("Alreadyloggedin", c.alreadyLoggedIn);
    pair("UserAvatarUrl", c.userAvatarUrl);
    pair("UserAvatarCachePath", QString());
    pair("SpaceUrl", c.spaceUrl);
    pair("SpaceToken", c.spaceToken);
    pair("ModsRootPath", c.modsRootPath);
    pair("NodeEditorBridgeUrl", c.nodeEditorBridgeUrl);
    pair("NodeEditorBridgeTicket", c.nodeEditorBridgeTicket);
    pair("NodeEditorAccessGrant", c.nodeEditorAccessGrant);
    pair("NodeEditorAccessExpiresAt", c.nodeEditorAccessExpiresAt);
    // An empty list is written as [], so the key is present either way.
    pair("NodeEditorAccessModes", QJsonArray::fromStringList(c.nodeEditorAccessModes));
    pair("NodeEditorEnabled", c.nodeEditorEnabled);
    // With one of the three missing, the record ends at NodeEditorEnabled.
    if (!c.creatorLocalTestModId.isEmpty() && !c.creatorLocalTestSha256.isEmpty()
        && !c.creatorLocalTestCreatorId.isEmpty()) {
        pair("CreatorLocalTestModId", c.creatorLocalTestModId);
        pair("CreatorLocalTestSha256", c.creatorLocalTestSha256);
        pair("CreatorLocalTestCreatorId", c.creatorLocalTestCreatorId);
    }
    return finish(out);
}

// Writes the same keys in the same order as the game's record up to SpaceToken, so a change to the
// shared part belongs in both builders.
QByteArray appLaunchConfigurationText(const AppLaunchConfiguration &c)
{
    QByteArray out("{");
    bool first = true;
    const auto pair = [&](const char *key, const QJsonValue &value) { appendLaunchPair(out, key, value, first); };
    pair("ChineseName", c.chineseName);
    pair("EnglishName", c.englishName);
    pair("Appid", c.appid);
    pair("Version", c.version);
    pair("Description", c.description);
    pair("IsEnabled", c.isEnabled);
    pair("Key", c.key);
    pair("RootPath", c.rootPath);
    pair("CategoryTable", c.categoryTable);
    pair("AppTarsennName", c.appTarsennName);
    pair("Username", c.username);
    // A number here but a text in the game's record: 42 gives "UserId":42 here and "UserId":"42"
    // there.
    pair("UserId", c.userId);
    pair("Password", c.password);
    pair("DisplayName", c.displayName);
    pair("Nickname", c.displayName);
    pair("Balance", c.balance);
    pair("Logo", c.logo);
    pair("Alreadyloggedin", c.alreadyLoggedIn);
    pair("UserAvatarUrl", c.userAvatarUrl);
    pair("UserAvatarCachePath", c.userAvatarCachePath);
    pair("SpaceUrl", c.spaceUrl);
    pair("SpaceToken", c.spaceToken);
    return finish(out);
}

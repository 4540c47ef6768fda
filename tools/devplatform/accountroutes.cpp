// Account routes of the development server: sign-in with one launcher session
// per account (a second device gets a conflict and may take the session
// over), session validation and sign-out, the player name, registration with
// an e-mail code printed on the console, and the player data reset.
#include "tools/devplatform/devplatform.h"
#include "tools/devplatform/routegroups.h"

#include <QDateTime>
#include <QHash>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cstdio>
#include <memory>

namespace {

using Status = QHttpServerResponse::StatusCode;

// A fixed id, so repeated use of the second-device route binds one device per account, not a new
// one each time.
const QString kSecondDeviceId = QStringLiteral("devplatform-second-device");

struct DevDevice
{
    QString deviceId;
    QString name;
    QString displayId;
    QDateTime firstSeen;
    QDateTime lastSeen;
};

// What the server remembers about an account beyond the seed data. There is one session slot, so
// opening a session overwrites the previous token and thereby signs the other device out. An empty
// sessionToken means signed out, whatever sessionExpires says.
struct AccountState
{
    QString sessionToken;
    QString sessionDeviceId;
    QDateTime sessionExpires;
    QList<DevDevice> devices;
    int uses = 0;
    QDateTime firstUsed;
    QDateTime lastUsed;
    QString playerName;
    // While true, the next name change applies at once; later ones become requests. stateFor sets
    // it from the seed's display name.
    bool firstChangeAvailable = true;
    QString requestStatus;
    QString requested;
    QString submittedAt;
    QString adminNote;
};

// A registration code waiting to be used. A new request for the same e-mail replaces it, so only
// the latest code works.
struct PendingCode
{
    QString code;
    QDateTime expires;
};

// Held in memory and used by all the account routes together, through the shared pointer made in
// addAccountRoutes, so it starts empty with each call of that function.
struct State
{
    QHash<QString, AccountState> accounts; // by user id
    QHash<QString, PendingCode> codes;     // by e-mail, lower case
    int nextUserId = 2001;
};

// Formats in UTC without a zone mark, and gives an empty string for a time that was never set,
// such as firstUsed before the first sign-in.
QString serverTime(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// bytes must be a multiple of 4, since the buffer is filled in 32-bit words and a remainder would
// stay zero. 32 bytes are eight words and give 64 hex digits.
QString randomHex(int bytes)
{
    QByteArray data(bytes, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(data.data()), bytes / 4);
    return QString::fromLatin1(data.toHex());
}

// Lets a client send a field as a string or a number: "1" and 1 both give "1", and 2.7 gives "2".
// Missing fields, true, false and null give an empty string, which callers treat as absent.
QString text(const QJsonObject &body, const char *key)
{
    const QJsonValue value = body.value(QLatin1StringView(key));
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(qint64(value.toDouble()));
    return {};
}

QHttpServerResponse reply(const QJsonObject &body, Status status = Status::Ok)
{
    return DevPlatform::json(body, status);
}

// success and message are inserted last, so they override fields of the same name in extra.
QHttpServerResponse failure(const QString &message, Status status, QJsonObject extra = {})
{
    extra.insert(QStringLiteral("success"), false);
    extra.insert(QStringLiteral("message"), message);
    return reply(extra, status);
}

// Points into the seed's own list, so the pointer must not be kept across an append such as the
// one in registration. An unknown id gives nullptr.
DevAccount *accountById(DevPlatform &platform, const QString &userId)
{
    for (DevAccount &account : platform.seed().accounts()) {
        if (account.userId == userId)
            return &account;
    }
    return nullptr;
}

// Creates the record on first use. The reference points into the hash and may dangle once another
// account is inserted, so take it anew after such a call.
AccountState &stateFor(State &state, const DevAccount &account)
{
    auto it = state.accounts.find(account.userId);
    if (it == state.accounts.end()) {
        AccountState fresh;
        fresh.playerName = account.displayName;
        // An account seeded with a display name counts as having used its free change; one without
        // a name may still set it at once.
        fresh.firstChangeAvailable = account.displayName.isEmpty();
        it = state.accounts.insert(account.userId, fresh);
    }
    return *it;
}

// The token test covers a sign-out, which clears the token but leaves the expiry in place. A
// session whose expiry equals the current time is already closed.
bool sessionOpen(const AccountState &s)
{
    return !s.sessionToken.isEmpty() && s.sessionExpires > QDateTime::currentDateTimeUtc();
}

QJsonObject playerNameFields(const AccountState &s)
{
    return QJsonObject{{QStringLiteral("player_name"), s.playerName},
                       {QStringLiteral("player_name_first_change_available"), s.firstChangeAvailable},
                       {QStringLiteral("player_name_prompt_required"), s.playerName.trimmed().isEmpty()},
                       {QStringLiteral("player_name_request_status"), s.requestStatus},
                       {QStringLiteral("player_name_requested"), s.requested},
                       {QStringLiteral("player_name_request_submitted_at"), s.submittedAt},
                       {QStringLiteral("player_name_request_admin_note"), s.adminNote}};
}

// deviceId marks the current device in the list and selects its display id; if that device is not
// bound, user_DeviceID stays empty.
QJsonObject profileFields(const DevAccount &account, const AccountState &s, const QString &deviceId)
{
    QJsonArray devices;
    for (const DevDevice &device : s.devices) {
        devices.append(QJsonObject{{QStringLiteral("name"), device.name},
                                   {QStringLiteral("display_id"), device.displayId},
                                   {QStringLiteral("first_seen"), serverTime(device.firstSeen)},
                                   {QStringLiteral("last_seen"), serverTime(device.lastSeen)},
                                   {QStringLiteral("current"), device.deviceId == deviceId}});
    }
    QString displayId;
    for (const DevDevice &device : s.devices) {
        if (device.deviceId == deviceId)
            displayId = device.displayId;
    }
    // The device limit of 3 reported here must match the number checked in login.
    QJsonObject fields{{QStringLiteral("user_logo"), QStringLiteral("OstrelTarsenn")},
                       {QStringLiteral("user_ApplicationSwitch"), account.enabled},
                       {QStringLiteral("user_DeviceID"), displayId},
                       {QStringLiteral("user_LimitingDevice"), 3},
                       {QStringLiteral("user_BoundDeviceCount"), int(s.devices.size())},
                       {QStringLiteral("user_BoundDevices"), devices},
                       {QStringLiteral("user_Numberofuses"), s.uses},
                       {QStringLiteral("user_Firstusedate"), serverTime(s.firstUsed)},
                       {QStringLiteral("user_Latestusagedate"), serverTime(s.lastUsed)}};
    const QJsonObject names = playerNameFields(s);
    for (auto it = names.begin(); it != names.end(); ++it)
        fields.insert(it.key(), it.value());
    return fields;
}

// Opens a session for the device, binding it when new.
void openSession(AccountState &s, const QString &deviceId, const QString &deviceName)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    bool known = false;
    for (DevDevice &device : s.devices) {
        if (device.deviceId == deviceId) {
            device.lastSeen = now;
            if (!deviceName.isEmpty())
                device.name = deviceName;
            known = true;
        }
    }
    // The label is the new position padded to three digits: with two devices bound, the next is
    // D003. The device limit is checked in login, not here.
    if (!known)
        s.devices.append(DevDevice{deviceId, deviceName, QStringLiteral("D%1").arg(s.devices.size() + 1, 3, 10, QChar(u'0')),
                                   now, now});
    // A fresh token on each sign-in makes the previous one useless, even on the same device.
    s.sessionToken = randomHex(32);
    s.sessionDeviceId = deviceId;
    s.sessionExpires = now.addDays(30);
    ++s.uses;
    if (!s.firstUsed.isValid())
        s.firstUsed = now;
    s.lastUsed = now;
}

// The account behind the account API's auth fields, when its session is the
// open one.
const DevAccount *authenticated(DevPlatform &platform, State &state, const QJsonObject &body)
{
    DevAccount *account = accountById(platform, text(body, "user_id"));
    if (!account)
        return nullptr;
    const AccountState &s = stateFor(state, *account);
    // sessionOpen comes first, so a missing token in the body cannot match the empty token of a
    // signed-out account.
    if (!sessionOpen(s) || s.sessionToken != text(body, "launcher_session_token"))
        return nullptr;
    return account;
}

// The checks run in order: body, app token, password, disabled switch, device id, session
// conflict, device limit. The session and the device list do not change until openSession, so a
// refused sign-in leaves the current session open.
QHttpServerResponse login(DevPlatform &platform, State &state, const QHttpServerRequest &request)
{
    const auto body = DevPlatform::jsonBody(request);
    if (!body)
        return failure(QStringLiteral("请求格式无效"), Status::BadRequest);
    if (text(*body, "token").isEmpty())
        return failure(QStringLiteral("应用令牌无效"), Status::Forbidden);
    const DevAccount *found = platform.seed().findAccount(text(*body, "user_name").trimmed());
    if (!found || !found->verifyPassword(text(*body, "user_password")))
        return failure(QStringLiteral("用户名或密码错误"), Status::Forbidden);
    const DevAccount &account = *found;
    AccountState &s = stateFor(state, account);
    if (!account.enabled) {
        // The launcher reads a disabled account from the switch.
        return reply(QJsonObject{{QStringLiteral("success"), true},
                                 {QStringLiteral("message"), QStringLiteral("该用户已被禁用，请联系管理员")},
                                 {QStringLiteral("user_login"), account.username},
                                 {QStringLiteral("user_id"), account.userId},
                                 {QStringLiteral("user_ApplicationSwitch"), false}});
    }

    const QString deviceId = text(*body, "launcher_device_id");
    if (deviceId.isEmpty())
        return failure(QStringLiteral("缺少设备标识"), Status::BadRequest);
    // Both "1" and 1 work, but JSON true becomes an empty string in text and does not take over.
    const bool takeOver = text(*body, "force_takeover") == QLatin1String("1");
    // A sign-in from the device that already holds the session needs no takeover, and an expired
    // session never conflicts.
    if (sessionOpen(s) && s.sessionDeviceId != deviceId && !takeOver) {
        return failure(QStringLiteral("该账号已在其他设备登录，确认后可下线旧设备"), Status::Conflict,
                       QJsonObject{{QStringLiteral("launcher_session_conflict"), true}});
    }
    bool bound = false;
    for (const DevDevice &device : std::as_const(s.devices))
        bound = bound || device.deviceId == deviceId;
    // A bound device may return when all three places are taken; a fourth device is refused, even
    // with force_takeover.
    if (!bound && s.devices.size() >= 3)
        return failure(QStringLiteral("该账号绑定的设备已达上限"), Status::Forbidden);

    openSession(s, deviceId, text(*body, "launcher_device_name"));
    // Built after openSession so that the answer includes the newly bound device and the raised
    // use count.
    QJsonObject answer = profileFields(account, s, deviceId);
    answer.insert(QStringLiteral("success"), true);
    answer.insert(QStringLiteral("message"), QStringLiteral("登录成功"));
    answer.insert(QStringLiteral("user_login"), account.username);
    answer.insert(QStringLiteral("user_id"), account.userId);
    answer.insert(QStringLiteral("nickname"), s.playerName);
    answer.insert(QStringLiteral("user_email"), account.email);
    answer.insert(QStringLiteral("balance"), account.balance);
    answer.insert(QStringLiteral("avatar_url"), QString());
    answer.insert(QStringLiteral("space_sort"), QString());
    answer.insert(QStringLiteral("launcher_session_token"), s.sessionToken);
    answer.insert(QStringLiteral("launcher_session_expires"), serverTime(s.sessionExpires));
    return reply(answer);
}

// Tells the launcher whether its session still stands. The disabled test runs before the session
// test, so a disabled account gets that message even if its token is also stale. Success updates
// lastUsed but does not extend the expiry.
QHttpServerResponse validate(DevPlatform &platform, State &state, const QHttpServerRequest &request)
{
    const auto body = DevPlatform::jsonBody(request);
    if (!body)
        return failure(QStringLiteral("请求格式无效"), Status::BadRequest);
    DevAccount *account = accountById(platform, text(*body, "user_id"));
    if (account && !account->enabled)
        return failure(QStringLiteral("该用户已被禁用，请联系管理员"), Status::Forbidden,
                       QJsonObject{{QStringLiteral("session_valid"), false},
                                   {QStringLiteral("user_ApplicationSwitch"), false}});
    if (!authenticated(platform, state, *body))
        return failure(QStringLiteral("账号已在其他设备登录，请重新登录"), Status::Unauthorized,
                       QJsonObject{{QStringLiteral("session_valid"), false}});
    // account is not null here: authenticated looks up the same user_id and fails when there is no
    // such account.
    AccountState &s = stateFor(state, *account);
    s.lastUsed = QDateTime::currentDateTimeUtc();
    // The body's device id is not read; the device that opened the session is reported as current.
    QJsonObject answer = profileFields(*account, s, s.sessionDeviceId);
    answer.insert(QStringLiteral("success"), true);
    answer.insert(QStringLiteral("session_valid"), true);
    return reply(answer);
}

// Answers success even when the session is unknown or already replaced, but only a body with the
// open session's token clears it. The device stays bound.
QHttpServerResponse logout(DevPlatform &platform, State &state, const QHttpServerRequest &request)
{
    const auto body = DevPlatform::jsonBody(request);
    if (!body)
        return failure(QStringLiteral("请求格式无效"), Status::BadRequest);
    if (const DevAccount *account = authenticated(platform, state, *body)) {
        AccountState &s = stateFor(state, *account);
        s.sessionToken.clear();
        s.sessionDeviceId.clear();
    }
    return reply(QJsonObject{{QStringLiteral("success"), true}});
}

QHttpServerResponse playerNameStatus(DevPlatform &platform, State &state, const QHttpServerRequest &request)
{
    const auto body = DevPlatform::jsonBody(request);
    const DevAccount *account = body ? authenticated(platform, state, *body) : nullptr;
    if (!account)
        return failure(QStringLiteral("启动器会话已失效，请重新登录"), Status::Unauthorized);
    QJsonObject answer = playerNameFields(stateFor(state, *account));
    answer.insert(QStringLiteral("success"), true);
    return reply(answer);
}

// The first change takes effect at once; after that a change is stored as a pending request and
// playerName keeps its value. applied_immediately tells the launcher which of the two happened.
QHttpServerResponse playerNameChange(DevPlatform &platform, State &state, const QHttpServerRequest &request)
{
    const auto body = DevPlatform::jsonBody(request);
    const DevAccount *account = body ? authenticated(platform, state, *body) : nullptr;
    if (!account)
        return failure(QStringLiteral("启动器会话已失效，请重新登录"), Status::Unauthorized);
    AccountState &s = stateFor(state, *account);
    // simplified trims the ends and joins inner runs of white space, so "  Ab   Cd " is checked
    // and kept as "Ab Cd", 5 characters. size counts UTF-16 units, so a character beyond U+FFFF
    // counts as 2.
    const QString name = text(*body, "player_name").simplified();
    if (name.size() < 2 || name.size() > 20)
        return failure(QStringLiteral("玩家名字需为 2–20 个字符"), Status::BadRequest);
    if (s.firstChangeAvailable) {
        s.playerName = name;
        s.firstChangeAvailable = false;
        QJsonObject answer = playerNameFields(s);
        answer.insert(QStringLiteral("success"), true);
        answer.insert(QStringLiteral("applied_immediately"), true);
        answer.insert(QStringLiteral("message"), QStringLiteral("玩家名字已修改"));
        return reply(answer);
    }
    s.requestStatus = QStringLiteral("pending");
    s.requested = name;
    s.submittedAt = serverTime(QDateTime::currentDateTimeUtc());
    s.adminNote.clear();
    QJsonObject answer = playerNameFields(s);
    answer.insert(QStringLiteral("success"), true);
    answer.insert(QStringLiteral("applied_immediately"), false);
    answer.insert(QStringLiteral("message"), QStringLiteral("修改申请已提交，等待管理员审核"));
    return reply(answer);
}

// Runs in two calls that differ in action: verification stores a code for the e-mail, reg checks
// the code and creates the account. Both pass the token and e-mail checks first, and the e-mail in
// lower case links them.
QHttpServerResponse registration(DevPlatform &platform, State &state, const QHttpServerRequest &request)
{
    const auto body = DevPlatform::jsonBody(request);
    if (!body)
        return failure(QStringLiteral("请求格式无效"), Status::BadRequest);
    if (text(*body, "token").isEmpty())
        return failure(QStringLiteral("应用令牌无效"), Status::Forbidden);
    static const QRegularExpression emailPattern(QStringLiteral("\\A[^\\s@]+@[^\\s@]+\\.[^\\s@]+\\z"));
    const QString email = text(*body, "email").trimmed();
    if (!emailPattern.match(email).hasMatch())
        return failure(QStringLiteral("请输入有效的邮箱地址"), Status::BadRequest);
    const QString action = text(*body, "action");

    if (action == QLatin1String("verification")) {
        if (platform.seed().findAccount(email))
            return failure(QStringLiteral("该邮箱已注册"), Status::Conflict);
        // Padding keeps six digits: 42 becomes 000042, which the client must send back as a
        // string, because the JSON number 42 would be compared as "42".
        const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QChar(u'0'));
        state.codes.insert(email.toLower(), PendingCode{code, QDateTime::currentDateTimeUtc().addSecs(600)});
        // The development stand-in for the e-mail.
        std::fprintf(stderr, "devplatform: verification code for %s: %s\n", qPrintable(email), qPrintable(code));
        return reply(QJsonObject{{QStringLiteral("success"), true},
                                 {QStringLiteral("message"), QStringLiteral("验证码已发送，请检查邮箱")}});
    }
    if (action != QLatin1String("reg"))
        return failure(QStringLiteral("未知操作"), Status::BadRequest);

    static const QRegularExpression userPattern(QStringLiteral("\\A[A-Za-z0-9._-]{3,32}\\z"));
    const QString username = text(*body, "user_name").trimmed();
    const QString password = text(*body, "password");
    if (!userPattern.match(username).hasMatch())
        return failure(QStringLiteral("用户名格式无效"), Status::BadRequest);
    if (password.size() < 6 || password.size() > 128)
        return failure(QStringLiteral("密码格式无效"), Status::BadRequest);
    const auto pending = state.codes.constFind(email.toLower());
    if (pending == state.codes.cend() || pending->expires < QDateTime::currentDateTimeUtc()
        || pending->code != text(*body, "verification_code").trimmed())
        return failure(QStringLiteral("验证码错误或已过期"), Status::BadRequest);
    // Tested before the code is removed, so after a name conflict the user can try another name
    // with the same code. The e-mail is tested again because it may have been registered since the
    // code was sent.
    if (platform.seed().findAccount(username) || platform.seed().findAccount(email))
        return failure(QStringLiteral("用户名或邮箱已被使用"), Status::Conflict);

    state.codes.remove(email.toLower());
    DevAccount account;
    account.userId = QString::number(state.nextUserId++);
    account.username = username;
    account.email = email;
    account.balance = QStringLiteral("0");
    account.setPassword(password);
    platform.seed().accounts().append(account);
    return reply(QJsonObject{{QStringLiteral("success"), true},
                             {QStringLiteral("message"), QStringLiteral("账号注册成功，请使用新账号登录")}});
}

// Unlike the launcher session routes above, this one takes the session token from the
// Authorization header and the user id from launcherUserId, and it reports errors through
// DevPlatform::error. The session stays open afterwards.
QHttpServerResponse playerDataReset(DevPlatform &platform, State &state, const QHttpServerRequest &request)
{
    const auto body = DevPlatform::jsonBody(request);
    if (!body)
        return DevPlatform::error(QStringLiteral("rest_invalid_json"), QStringLiteral("请求格式无效"),
                                  Status::BadRequest);
    const QByteArray authorization = request.value("Authorization");
    const QString bearer = authorization.startsWith("Bearer ") ? QString::fromLatin1(authorization.mid(7)) : QString();
    DevAccount *account = accountById(platform, text(*body, "launcherUserId"));
    if (!account || bearer.isEmpty() || !sessionOpen(stateFor(state, *account))
        || stateFor(state, *account).sessionToken != bearer)
        return DevPlatform::error(QStringLiteral("rest_forbidden"), QStringLiteral("启动器会话已失效，请重新登录"),
                                  Status::Unauthorized);
    // All three confirmations must hold: the fixed word, a real JSON true (1 or "true" is
    // refused), and the account's own user name, in which letter case and outer spaces do not
    // matter.
    if (text(*body, "confirmation") != QLatin1String("RESET_PLAYER_DATA")
        || body->value(QStringLiteral("acknowledgeIrreversible")) != QJsonValue(true)
        || text(*body, "confirmationAccount").trimmed().compare(account->username, Qt::CaseInsensitive) != 0)
        return DevPlatform::error(QStringLiteral("rest_invalid_param"), QStringLiteral("确认信息与当前账号不一致"),
                                  Status::BadRequest);
    AccountState &s = stateFor(state, *account);
    s.playerName = account->displayName;
    return reply(QJsonObject{
        {QStringLiteral("code"), 0},
        {QStringLiteral("message"), QStringLiteral("游戏数据已永久清除")},
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("summary"), QStringLiteral("已删除云存档和经营数据")},
                                             {QStringLiteral("partial"), false},
                                             {QStringLiteral("cleanupWarnings"), QJsonArray()}}}});
}

// Development only: opens the account's session on a second device, so that
// the launcher's next sign-in meets a conflict it can take over.
QHttpServerResponse secondDevice(DevPlatform &platform, State &state, const QHttpServerRequest &request)
{
    const auto body = DevPlatform::jsonBody(request);
    const DevAccount *account = body ? platform.seed().findAccount(text(*body, "user_name").trimmed()) : nullptr;
    if (!account)
        return failure(QStringLiteral("没有这个账号"), Status::NotFound);
    AccountState &s = stateFor(state, *account);
    // openSession overwrites the single session slot, so a token the launcher already holds fails
    // validation from now on.
    openSession(s, kSecondDeviceId, QStringLiteral("Second device · devplatform"));
    std::fprintf(stderr, "devplatform: %s is now signed in on a second device\n", qPrintable(account->username));
    return reply(QJsonObject{{QStringLiteral("success"), true}});
}

} // namespace

void addAccountRoutes(DevPlatform &platform)
{
    // Each handler holds a copy of this pointer, so the state lives as long as the routes do.
    // platform is captured by reference and must outlive them.
    auto state = std::make_shared<State>();
    using Method = QHttpServerRequest::Method;
    const auto route = [&platform, state](const QString &path, auto handler) {
        platform.http().route(path, Method::Post, [&platform, state, handler](const QHttpServerRequest &request) {
            return handler(platform, *state, request);
        });
    };
    route(QStringLiteral("/wp-json/tarsenn/api/user_login"), login);
    route(QStringLiteral("/wp-json/tarsenn/api/launcher_session_validate"), validate);
    route(QStringLiteral("/wp-json/tarsenn/api/launcher_logout"), logout);
    route(QStringLiteral("/wp-json/tarsenn/api/player_name_status"), playerNameStatus);
    route(QStringLiteral("/wp-json/tarsenn/api/player_name_change"), playerNameChange);
    route(QStringLiteral("/wp-json/tarsenn/api/tarsenn_user_return"), registration);
    route(QStringLiteral("/wp-json/calder/v1/launcher/player-data/reset"), playerDataReset);
    route(QStringLiteral("/wp-json/tarsenn-dev/v1/second-device"), secondDevice);
    // Lets other users of the platform test a session by the same rule as these routes: the two
    // values are packed under the names that authenticated reads.
    platform.setSessionCheck([&platform, state](const QString &userId, const QString &sessionToken) {
        QJsonObject fields{{QStringLiteral("user_id"), userId}, {QStringLiteral("launcher_session_token"), sessionToken}};
        return authenticated(platform, *state, fields) != nullptr;
    });
}
